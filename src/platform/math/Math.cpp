/*
 * Implements the angle, direction, rotation and smoothing functions that are too long to be
 * inline. They work on plain values and share no state; the only thing carried from call to call
 * is the velocity that smoothDamp updates in the caller's variable. Degenerate input, such as a
 * zero direction or parallel axes, takes a separate branch before a division could produce NaN.
 */
#include "platform/math/Math.h"

namespace qv {

float deltaAngle(float from, float to) {
  // fmod keeps the sign of its first operand, hence the two corrections. From 350 to 10 gives
  // -340, then 20; from 10 to 350 gives 340, then -20.
  float d = std::fmod(to - from, 360.0f);
  if (d < 0) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float len = d.length();
  // The zero test matters when maxDelta is negative: equal points would otherwise reach the
  // division by len.
  if (len <= maxDelta || len == 0.0f) return target;
  return current + d / len * maxDelta;
}

Vec3 slerpDirection(Vec3 a, Vec3 b, float t) {
  t = clamp01(t);
  float la = a.length(), lb = b.length();
  // A vector this short has no usable direction, so the blend is a straight line.
  if (la < 1e-6f || lb < 1e-6f) return lerp(a, b, t);
  Vec3 na = a / la, nb = b / lb;
  float c = std::clamp(dot(na, nb), -1.0f, 1.0f);
  float angle = std::acos(c);
  float len = la + (lb - la) * t;
  // Nearly parallel directions give a cross product too small to be an axis; over so small an
  // angle a straight blend is as good.
  if (angle < 1e-5f) return (na + (nb - na) * t).normalized() * len;
  Vec3 axis = cross(na, nb);
  if (axis.sqrLength() < 1e-10f) {
    // Opposite directions: turn about any axis perpendicular to `a`.
    axis = cross(na, std::fabs(na.x) < 0.9f ? Vec3::right() : Vec3::up());
  }
  Quat q = Quat::angleAxis(angle * t * kRad2Deg, axis.normalized());
  return (q * na) * len;
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.normalized();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::euler(Vec3 d) {
  // Applied about z first, then x, then y: q = qy * qx * qz.
  return angleAxis(d.y, Vec3::up()) * angleAxis(d.x, Vec3::right()) * angleAxis(d.z, Vec3::forward());
}

static Quat fromBasis(Vec3 r, Vec3 u, Vec3 f) {
  // Columns r, u, f are the images of +x, +y, +z.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  // Each branch solves first for a component that is large enough, so that s, the divisor of the
  // other three, stays well away from zero. For the identity tr is 3, s is 4 and w is 1.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrLength() < 1e-10f) return identity();
  Vec3 r = cross(up, f);
  if (r.sqrLength() < 1e-10f) {
    // Forward parallel to the up hint: any right axis perpendicular to it will do.
    r = cross(std::fabs(f.z) < 0.9f ? Vec3::forward() : Vec3::right(), f);
  }
  r = r.normalized();
  // Up is rebuilt from the other two axes because the hint need not be perpendicular to forward.
  Vec3 u = cross(f, r);
  return fromBasis(r, u, f);
}

Quat Quat::lerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping b when the dot product is negative picks the shorter
  // arc.
  float s = d < 0 ? -1.0f : 1.0f;
  Quat r{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
         a.w + (s * b.w - a.w) * t};
  return r.normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Close to 1 the angle's sine tends to zero and the weights below would divide by it.
  if (d > 0.9995f) return lerp(a, b, t);
  float th = std::acos(d);
  float sa = std::sin((1 - t) * th) / std::sin(th), sb = std::sin(t * th) / std::sin(th);
  return Quat{a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb}
      .normalized();
}

static float wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // Rounding can leave a tiny negative angle just under 360: -0.0001 becomes 359.9999 and is
  // returned as 0.
  if (r >= 359.9995f) r = 0.0f;
  return r;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of euler(): q = qy * qx * qz.
  Quat q = normalized();
  float sinx = 2.0f * (q.w * q.x - q.y * q.z);
  sinx = std::clamp(sinx, -1.0f, 1.0f);
  float ex, ey, ez;
  // Within about a quarter of a degree of straight up or down, yaw and roll turn about the same
  // axis. Roll is set to 0 and yaw takes the whole turn.
  if (std::fabs(sinx) > 0.99999f) {
    ex = std::asin(sinx);
    ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    ez = 0;
  } else {
    ex = std::asin(sinx);
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  }
  return {wrap360(ex * kRad2Deg), wrap360(ey * kRad2Deg), wrap360(ez * kRad2Deg)};
}

float angleBetween(Quat a, Quat b) {
  // The absolute value treats q and -q as equal, and the min keeps rounding from pushing acos out
  // of its domain.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  float T = std::max(0.0001f, smoothTime);
  float omega = 2.0f / T;
  float x = omega * dt;
  float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * k;
  float result = target + (change + temp) * k;
  // True when the result has passed the target on the far side. Going from 0 to 10, a result of
  // 10.5 is cut to 10 and the motion stops.
  if ((target - current > 0.0f) == (result > target)) {
    result = target;
    velocity = 0.0f;
  }
  return result;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt) {
  float T = std::max(0.0001f, smoothTime);
  float omega = 2.0f / T;
  float x = omega * dt;
  float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vec3 change = current - target;
  Vec3 temp = (velocity + change * omega) * dt;
  velocity = (velocity - temp * omega) * k;
  Vec3 result = target + (change + temp) * k;
  // A positive dot product means the result lies beyond the target as seen from the start.
  if (dot(target - current, result - target) > 0.0f) {
    result = target;
    velocity = Vec3{};
  }
  return result;
}

}  // namespace qv
