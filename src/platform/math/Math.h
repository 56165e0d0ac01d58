// Vector, rotation and colour types of the runtime.
//
// Frame: left-handed, +y up, +z forward, +x right. A positive rotation about
// the up axis turns +z toward +x. Angles in the public API are degrees.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = kPi / 180.0f;

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vec3&) const = default;

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  Vec3 normalized() const {
    float l = length();
    return l > 1e-5f ? *this / l : Vec3{};
  }
};

inline constexpr Vec3 operator*(float s, Vec3 v) {
  return v * s;
}
inline constexpr float dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr Vec3 scale(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float distance(Vec3 a, Vec3 b) {
  return (a - b).length();
}

inline float clamp01(float t) {
  return std::clamp(t, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
  return a + (b - a) * clamp01(t);
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * clamp01(t);
}
/// (v - a) / (b - a) clamped to [0, 1]; 0 when a == b.
inline float inverseLerp(float a, float b, float v) {
  return a != b ? clamp01((v - a) / (b - a)) : 0.0f;
}
/// Shortest signed difference `to - from`, in (-180, 180].
float deltaAngle(float from, float to);
/// Moves `current` toward `target` by at most `maxDelta`, never overshooting.
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
/// Spherical interpolation of two directions (angle and length), t clamped.
Vec3 slerpDirection(Vec3 a, Vec3 b, float t);

/// Unit quaternion. Composition `a * b` applies b first, then a.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {}; }

  /// Rotation of `degrees` about `axis` (positive about +y turns +z toward +x).
  static Quat angleAxis(float degrees, Vec3 axis);
  /// Euler angles in degrees, applied about z, then x, then y.
  static Quat euler(Vec3 degrees);
  static Quat euler(float x, float y, float z) { return euler({x, y, z}); }
  /// Forward axis along `forward`, up axis as close to `up` as possible.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  /// Normalised linear blend along the shorter arc, t clamped to [0, 1].
  static Quat lerp(Quat a, Quat b, float t);
  static Quat slerp(Quat a, Quat b, float t);

  // Defined inline below: cameras, wheels and poses compose rotations many
  // times a step, and a call per product cost more than the product.
  Quat operator*(Quat o) const;
  Vec3 operator*(Vec3 v) const;
  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const;
  /// Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const;
  constexpr bool operator==(const Quat&) const = default;
};

inline Quat Quat::operator*(Quat o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

inline Vec3 Quat::operator*(Vec3 v) const {
  Vec3 q{x, y, z};
  Vec3 t = cross(q, v) * 2.0f;
  return v + t * w + cross(q, t);
}

inline Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-12f) return identity();
  return {x / l, y / l, z / l, w / l};
}

/// Angle between two rotations in degrees.
float angleBetween(Quat a, Quat b);

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  /// 8-bit channels become float channels as channel / 255.
  static constexpr Color from8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
};

/// Critically damped smoothing of `current` toward `target` with smoothing
/// time `smoothTime` over a step of `dt`; `velocity` is the rate state that
/// persists between calls. Never overshoots; no rate limit.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
/// The vector form: one omega for all components, overshoot tested on the
/// whole vector.
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt);

}  // namespace qv
