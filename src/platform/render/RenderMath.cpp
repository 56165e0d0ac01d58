/*
 * Does the longer matrix and culling work for drawing: general inverses, normal matrices, boxes
 * carried through a transform, and the test of a box against a clip volume. Bounds::transformed
 * can bring a local box into world space, which is where Frustum::mayShow expects it when the
 * planes come from a world-to-clip matrix. Nothing here keeps shared state, and an empty box stays
 * empty and is reported as not visible.
 */
#include "platform/render/RenderMath.h"

namespace qv {

// Fills inv with the adjugate, the transposed cofactors, then divides it by the determinant. No
// affine shortcut is taken, so projection matrices invert too.
Mat4 Mat4::inverse() const {
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // a[0] to a[3] are the first column, and their cofactors already sit in inv[0], inv[4], inv[8]
  // and inv[12], so the determinant costs four products.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // r is still the identity here. The threshold is absolute, so tiny scales count as singular: a
  // uniform 1e-7 has determinant 1e-21 and yields the identity, while 1e-6 gives 1e-18 and is
  // inverted.
  if (std::fabs(det) < 1e-20f) return r;
  float k = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * k;
  return r;
}

void Mat4::normalMatrix(float out[9]) const {
  // Cofactors of the upper 3x3 equal the inverse transpose times the determinant;
  // the shader normalises, so the determinant can be dropped.
  float a = at(0, 0), b = at(0, 1), c = at(0, 2);
  float d = at(1, 0), e = at(1, 1), f = at(1, 2);
  float g = at(2, 0), h = at(2, 1), i = at(2, 2);
  float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // Only the determinant's size may be dropped, not its sign, or mirrored meshes would get
  // reversed normals. Scale (-1, 1, 1) has cofactors (1, -1, -1) on the diagonal and determinant
  // -1; times s they become (-1, 1, 1), the true inverse transpose.
  float s = det < 0 ? -1.0f : 1.0f;
  // Column-major 3x3 of the cofactor matrix.
  out[0] = s * (e * i - f * h);
  // Row 1, column 0: the cofactor of d, with the minus of the checkerboard sign pattern.
  out[1] = s * -(b * i - c * h);
  out[2] = s * (b * f - c * e);
  out[3] = s * -(d * i - f * g);
  out[4] = s * (a * i - c * g);
  out[5] = s * -(a * f - c * d);
  out[6] = s * (d * h - e * g);
  out[7] = s * -(a * h - b * g);
  out[8] = s * (a * e - b * d);
}

Bounds Bounds::transformed(const Mat4& m) const {
  // Keeps the inverted limits intact so points can still be added; a zero scale would otherwise
  // shrink them to a single point that counts as filled.
  if (empty()) return *this;
  // Centre and half extents: the new half extent on each axis is the sum of
  // the old ones weighted by the matrix's absolute entries.
  Vec3 c = (min + max) * 0.5f, e = (max - min) * 0.5f;
  Vec3 wc = m.transformPoint(c);
  // Half extents of 1 turned 45 degrees about y give 0.707 + 0.707 = 1.414 on x. The bottom row is
  // ignored here, so m must be affine.
  Vec3 we{std::fabs(m.at(0, 0)) * e.x + std::fabs(m.at(0, 1)) * e.y + std::fabs(m.at(0, 2)) * e.z,
          std::fabs(m.at(1, 0)) * e.x + std::fabs(m.at(1, 1)) * e.y + std::fabs(m.at(1, 2)) * e.z,
          std::fabs(m.at(2, 0)) * e.x + std::fabs(m.at(2, 1)) * e.y + std::fabs(m.at(2, 2)) * e.z};
  Bounds b;
  b.min = wc - we;
  b.max = wc + we;
  return b;
}

Frustum::Frustum(const Mat4& vp) {
  // Each plane is the last row of the matrix plus or minus one of the others
  // (clip space: -w <= x, y, z <= w).
  for (int i = 0; i < 6; ++i) {
    // Planes come in pairs per axis: i = 3 gives row 1 and sign -1, which is w - y >= 0, the upper
    // y limit. They are not normalised, so only the sign of a plane's result has meaning, not its
    // size as a distance.
    int row = i / 2;
    float sign = (i % 2 == 0) ? 1.0f : -1.0f;
    for (int c = 0; c < 4; ++c) planes[i][c] = vp.at(3, c) + sign * vp.at(row, c);
  }
}

// Errs towards drawing: a box near a corner of the volume can lie outside it and still pass,
// because no single plane has it wholly behind.
bool Frustum::mayShow(const Bounds& box) const {
  if (box.empty()) return false;
  for (const auto& p : planes) {
    // The box's corner farthest along the plane's normal.
    float x = p[0] >= 0 ? box.max.x : box.min.x;
    float y = p[1] >= 0 ? box.max.y : box.min.y;
    float z = p[2] >= 0 ? box.max.z : box.min.z;
    // If even this corner is behind the plane, the whole box is. For plane (1, 0, 0, 5), max.x =
    // -6 gives -1 and is rejected; max.x = -5 gives 0, and a touching box is kept.
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
  }
  return true;
}

}  // namespace qv
