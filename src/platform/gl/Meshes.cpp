#include "platform/gl/Meshes.h"

#include <cmath>

namespace qv {

namespace {

struct Builder {
  MeshData m;
  uint32_t add(Vec3 p, Vec3 n) {
    m.vertices.push_back({p, n});
    return static_cast<uint32_t>(m.vertices.size() - 1);
  }
  void tri(uint32_t a, uint32_t b, uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
  /// A flat face; corners in order round the face, winding out along `n`.
  void face(std::initializer_list<Vec3> corners) {
    std::vector<Vec3> c(corners);
    Vec3 n = cross(c[1] - c[0], c[2] - c[0]).normalized();
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (Vec3 p : c) add(p, n);
    for (uint32_t i = 1; i + 1 < c.size(); ++i) tri(first, first + i, first + i + 1);
  }
};

MeshData box() {
  Builder b;
  const float h = 0.5f;
  // Each face listed so that cross(c1 - c0, c2 - c0) points outward.
  b.face({{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}});  // -z
  b.face({{h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}});      // +z
  b.face({{-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}});  // -x
  b.face({{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}});      // +x
  b.face({{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}});      // +y
  b.face({{-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}});  // -y
  return b.m;
}

MeshData wedge() {
  Builder b;
  const float h = 0.5f;
  b.face({{-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}});  // floor
  b.face({{h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}});      // upright back at +z
  b.face({{-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h}});    // slope
  b.face({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}});               // -x side
  b.face({{h, -h, -h}, {h, h, h}, {h, -h, h}});                  // +x side
  return b.m;
}

MeshData plane() {
  Builder b;
  const float h = 0.5f;
  b.face({{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}});
  return b.m;
}

MeshData cylinder(int segments = 24) {
  Builder b;
  const float r = 0.5f, h = 0.5f;
  // Side: smooth normals; the angle runs from +z toward +x.
  uint32_t side = static_cast<uint32_t>(b.m.vertices.size());
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * kPi * i / segments;
    Vec3 n{std::sin(a), 0, std::cos(a)};
    b.add({n.x * r, -h, n.z * r}, n);
    b.add({n.x * r, h, n.z * r}, n);
  }
  for (int i = 0; i < segments; ++i) {
    uint32_t a0 = side + 2 * i, a1 = a0 + 1, b0 = a0 + 2, b1 = a0 + 3;
    b.tri(a0, b0, b1);
    b.tri(a0, b1, a1);
  }
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap ? h : -h;
    Vec3 n{0, cap ? 1.0f : -1.0f, 0};
    uint32_t centre = b.add({0, y, 0}, n);
    uint32_t ring = static_cast<uint32_t>(b.m.vertices.size());
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * kPi * i / segments;
      b.add({std::sin(a) * r, y, std::cos(a) * r}, n);
    }
    for (int i = 0; i < segments; ++i) {
      if (cap)
        b.tri(centre, ring + i, ring + i + 1);
      else
        b.tri(centre, ring + i + 1, ring + i);
    }
  }
  return b.m;
}

/// A sphere of radius r about `centre`, latitudes from `lat0` to `lat1` (radians, -pi/2 south).
void sphereBand(Builder& b, Vec3 centre, float r, float lat0, float lat1, int rings, int segments,
                Vec3 stretch) {
  uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
  for (int j = 0; j <= rings; ++j) {
    float lat = lat0 + (lat1 - lat0) * j / rings;
    for (int i = 0; i <= segments; ++i) {
      float lon = 2 * kPi * i / segments;
      Vec3 n{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
      b.add(centre + scale(n * r, stretch), n);
    }
  }
  const uint32_t row = segments + 1;
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      uint32_t a = first + j * row + i, c = a + row;
      b.tri(a, a + 1, c + 1);
      b.tri(a, c + 1, c);
    }
}

MeshData sphere() {
  Builder b;
  sphereBand(b, {}, 0.5f, -kPi / 2, kPi / 2, 12, 24, Vec3::one());
  return b.m;
}

MeshData capsule(Vec3 size) {
  // In unit space, stretched by 1/size so that after scaling by size the
  // hemispheres are round with the radius of the smaller horizontal extent.
  Builder b;
  float radius = 0.5f * std::min(size.x, size.z);
  float sx = size.x > 0 ? 1.0f / size.x : 1, sy = size.y > 0 ? 1.0f / size.y : 1,
        sz = size.z > 0 ? 1.0f / size.z : 1;
  float straight = std::max(0.0f, size.y - 2 * radius);
  Vec3 stretch{sx, sy, sz};
  float half = straight * 0.5f * sy;
  sphereBand(b, {0, half, 0}, radius, 0, kPi / 2, 6, 24, stretch);
  sphereBand(b, {0, -half, 0}, radius, -kPi / 2, 0, 6, 24, stretch);
  if (straight > 0) {
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int i = 0; i <= 24; ++i) {
      float lon = 2 * kPi * i / 24;
      Vec3 n{std::sin(lon), 0, std::cos(lon)};
      b.add(Vec3{0, -half, 0} + scale(n * radius, stretch), n);
      b.add(Vec3{0, half, 0} + scale(n * radius, stretch), n);
    }
    for (uint32_t i = 0; i < 24; ++i) {
      uint32_t a0 = first + 2 * i, a1 = a0 + 1, b0 = a0 + 2, b1 = a0 + 3;
      b.tri(a0, b0, b1);
      b.tri(a0, b1, a1);
    }
  }
  // Normals were of the round shape; stretched space needs them scaled inversely.
  for (MeshVertex& v : b.m.vertices)
    v.normal = scale(v.normal, {1 / stretch.x, 1 / stretch.y, 1 / stretch.z}).normalized();
  return b.m;
}

}  // namespace

bool meshDependsOnSize(const std::string& shape) {
  return shape == "capsule";
}

MeshData makeMesh(const std::string& shape, Vec3 size) {
  if (shape == "wedge") return wedge();
  if (shape == "cylinder") return cylinder();
  if (shape == "sphere") return sphere();
  if (shape == "plane") return plane();
  if (shape == "capsule") return capsule(size);
  return box();
}

}  // namespace qv
