// 4x4 matrices for drawing: column-major, as the GPU reads them. The world
// frame is left-handed (+x right, +y up, +z forward); view space looks along
// +z, and the projection maps depth [near, far] to clip depth [-1, 1].
#pragma once

#include <cmath>

#include "platform/math/Math.h"

namespace qv {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  ///< m[col * 4 + row]

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  static Mat4 identity() { return {}; }
  static Mat4 translation(Vec3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  static Mat4 scaling(Vec3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
  }
  static Mat4 rotation(Quat q) {
    Vec3 x = q * Vec3::right(), y = q * Vec3::up(), z = q * Vec3::forward();
    Mat4 r;
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    return r;
  }
  /// Translation, then rotation, then scale applied to a point: T * R * S.
  static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r = rotation(q);
    for (int c = 0; c < 3; ++c) {
      float k = c == 0 ? s.x : c == 1 ? s.y : s.z;
      for (int row = 0; row < 3; ++row) r.at(row, c) *= k;
    }
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  /// The inverse of a rigid pose (rotation and translation only).
  static Mat4 view(Vec3 eye, Quat q) {
    Quat inv = q.inverse();
    Mat4 r = rotation(inv);
    Vec3 t = inv * (-eye);
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  /// Vertical field of view in degrees.
  static Mat4 perspective(float fovY, float aspect, float zNear, float zFar) {
    float f = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
    Mat4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.at(2, 2) = (zFar + zNear) / (zFar - zNear);
    r.at(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    r.at(3, 2) = 1;
    r.at(3, 3) = 0;
    return r;
  }
  static Mat4 ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Mat4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = 2 / (zFar - zNear);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
  }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }
  Vec3 transformPoint(Vec3 p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    return w != 0 && w != 1 ? Vec3{x / w, y / w, z / w} : Vec3{x, y, z};
  }
  /// General inverse; identity when singular.
  Mat4 inverse() const;
  /// Inverse transpose of the upper 3x3, for normals under non-uniform scale.
  void normalMatrix(float out[9]) const;
};

/// An axis-aligned box; empty until a point is added.
struct Bounds {
  Vec3 min{1e30f, 1e30f, 1e30f};
  Vec3 max{-1e30f, -1e30f, -1e30f};

  bool empty() const { return min.x > max.x; }
  void add(Vec3 p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
  }
  /// The box around this one carried by a transform (still axis-aligned, so
  /// it may be larger than the transformed box itself).
  Bounds transformed(const Mat4& m) const;
};

/// The six planes of a view-projection's clip volume (perspective or
/// orthographic), to skip whatever lies wholly outside before it is drawn.
struct Frustum {
  float planes[6][4];  ///< a*x + b*y + c*z + d >= 0 inside, world space

  explicit Frustum(const Mat4& viewProj);
  /// False only when the box lies wholly outside one of the planes.
  bool mayShow(const Bounds& box) const;
};

}  // namespace qv
