/*
 * Turns a collider and its absolute scale into a Bullet shape plus a volume used as a mass weight.
 * buildColliderShape picks the shape by the collider's dynamic type; mesh colliders go on to
 * meshColliderShape, which takes a triangle mesh from the cache, a Bullet primitive or a convex
 * hull. Triangle meshes and hulls draw on the same procedural vertices, so both follow one
 * outline. The mesh builders take half extents and centre their result on the origin.
 */
#include "platform/physics/BulletShapes.h"

#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/physics/WheelCollider.h"

namespace qv {

namespace {

// Hull shapes grow by their margin; keep it small so props sit where they look.
constexpr float kHullMargin = 0.01f;

struct Mesh {
  std::vector<btVector3> verts;
  std::vector<int> tris;  ///< three indices per triangle
  void tri(int a, int b, int c) {
    tris.push_back(a);
    tris.push_back(b);
    tris.push_back(c);
  }
  // Corners must run around the rim, as the split is along a-c: quad(0, 1, 3, 2) gives triangles
  // 0-1-3 and 0-3-2.
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
};

Mesh boxMesh(btVector3 h) {
  Mesh m;
  // The bits of i choose the signs of x, y and z: vertex 5 (binary 101) is (+x, -y, +z). The index
  // lists below rely on this numbering.
  for (int i = 0; i < 8; ++i)
    m.verts.emplace_back((i & 1) ? h.x() : -h.x(), (i & 2) ? h.y() : -h.y(), (i & 4) ? h.z() : -h.z());
  m.quad(0, 1, 3, 2);  // -z
  m.quad(4, 6, 7, 5);  // +z
  m.quad(0, 4, 5, 1);  // -y
  m.quad(2, 3, 7, 6);  // +y
  m.quad(0, 2, 6, 4);  // -x
  m.quad(1, 5, 7, 3);  // +x
  return m;
}

/// A ramp rising along +z: floor at -y, full height at the +z end.
Mesh wedgeMesh(btVector3 h) {
  Mesh m;
  m.verts = {{-h.x(), -h.y(), -h.z()}, {h.x(), -h.y(), -h.z()}, {-h.x(), -h.y(), h.z()},
             {h.x(), -h.y(), h.z()},   {-h.x(), h.y(), h.z()},  {h.x(), h.y(), h.z()}};
  m.quad(0, 1, 3, 2);  // floor
  m.quad(2, 3, 5, 4);  // back wall at +z
  m.quad(0, 4, 5, 1);  // slope
  m.tri(0, 2, 4);      // -x side
  m.tri(1, 5, 3);      // +x side
  return m;
}

// Stands along y, with x and z radii of their own, so an uneven scale gives an ellipse. Rim
// vertices come in pairs: 2i at the bottom, 2i + 1 at the top.
Mesh cylinderMesh(btVector3 h, int segments = 16) {
  Mesh m;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * kPi * i / segments;
    float x = h.x() * std::cos(a), z = h.z() * std::sin(a);
    m.verts.emplace_back(x, -h.y(), z);
    m.verts.emplace_back(x, h.y(), z);
  }
  for (int i = 0; i < segments; ++i) {
    // The modulo joins the last side to the first: with 16 segments, i = 15 pairs with j = 0.
    int j = (i + 1) % segments;
    m.quad(2 * i, 2 * i + 1, 2 * j + 1, 2 * j);
  }
  // The caps as fans from the first rim vertex: no centre point, which would
  // sit inside a face of the hull.
  for (int i = 1; i + 1 < segments; ++i) {
    m.tri(0, 2 * i, 2 * (i + 1));
    m.tri(1, 2 * (i + 1) + 1, 2 * i + 1);
  }
  return m;
}

Mesh sphereMesh(btVector3 h, int rings = 8, int segments = 12) {
  Mesh m;
  m.verts.emplace_back(0, -h.y(), 0);
  for (int r = 1; r < rings; ++r) {
    // Latitude from the south pole: with 8 rings, r = 4 is the equator. The poles are left out of
    // this loop because each is a single vertex.
    float phi = kPi * r / rings - kPi / 2;
    for (int s = 0; s < segments; ++s) {
      float th = 2 * kPi * s / segments;
      m.verts.emplace_back(h.x() * std::cos(phi) * std::cos(th), h.y() * std::sin(phi),
                           h.z() * std::cos(phi) * std::sin(th));
    }
  }
  int top = static_cast<int>(m.verts.size());
  m.verts.emplace_back(0, h.y(), 0);
  // Index of a ring vertex, after the south pole at 0. Rings count from 1, and s wraps, so with 12
  // segments at(2, 12) is at(2, 0) = 13.
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) {
    m.tri(0, at(1, s), at(1, s + 1));
    m.tri(top, at(rings - 1, s + 1), at(rings - 1, s));
    for (int r = 1; r < rings - 1; ++r) m.quad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
  }
  return m;
}

/// A flat quad facing +y.
Mesh planeMesh(btVector3 h) {
  Mesh m;
  m.verts = {{-h.x(), 0, -h.z()}, {h.x(), 0, -h.z()}, {h.x(), 0, h.z()}, {-h.x(), 0, h.z()}};
  m.quad(0, 3, 2, 1);
  return m;
}

// A capsule becomes an ellipsoid here, and a name not listed becomes a box, so the result is never
// empty.
Mesh proceduralMesh(const std::string& shape, btVector3 h) {
  if (shape == "wedge") return wedgeMesh(h);
  if (shape == "cylinder") return cylinderMesh(h);
  if (shape == "sphere" || shape == "capsule") return sphereMesh(h);
  if (shape == "plane") return planeMesh(h);
  return boxMesh(h);
}

// Volume of the bounding box, not of the solid: a sphere of radius 0.5 counts as 1, not about
// 0.52. The lower limit keeps the weight above zero for flat shapes.
float aabbVolume(const btCollisionShape& s) {
  btVector3 lo, hi;
  s.getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 d = hi - lo;
  return std::max(1e-6f, static_cast<float>(d.x() * d.y() * d.z()));
}

std::shared_ptr<btCollisionShape> hullOf(const Mesh& m) {
  auto hull = std::make_shared<btConvexHullShape>();
  // Passing false puts off the bounds update, which then runs once after the last point instead of
  // at each one. The triangles are not used.
  for (const btVector3& v : m.verts) hull->addPoint(v, false);
  hull->recalcLocalAabb();
  hull->setMargin(kHullMargin);
  return hull;
}

btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}

std::shared_ptr<btCollisionShape> meshColliderShape(const MeshCollider& mc, Vec3 s, bool allowTriangleMesh,
                                                    MeshShapeCache& cache) {
  Vec3 size = scale(mc.size, s);
  btVector3 h = bt(size) * 0.5f;
  // Only a non-convex collider on a body that allows it gets real triangles; the rest fall through
  // to the convex shapes below.
  if (!mc.convex && allowTriangleMesh) return cache.triangleMesh(mc.shape, size);
  // Convex: the primitives where Bullet has them, else the hull of the mesh.
  if (mc.shape == "box") return std::make_shared<btBoxShape>(h);
  if (mc.shape == "plane") {
    // A hull needs thickness: a thin slab whose top is the plane.
    auto compound = std::make_shared<btCompoundShape>(false, 1);
    // Half a thickness of 0.05, lowered by 0.05, spans y from -0.1 to 0. The compound stores only
    // a raw pointer to the slab, so something else must own it.
    auto slab = std::make_shared<btBoxShape>(btVector3(h.x(), 0.05f, h.z()));
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.05f, 0)), slab.get());
    // The compound keeps its child alive through the deleter.
    return std::shared_ptr<btCollisionShape>(compound.get(), [compound, slab](btCollisionShape*) {});
  }
  // Bullet's sphere has one radius, so the half extents must agree within 1e-4. A size of (1, 1,
  // 1) gives radius 0.5, while (1, 2, 1) goes on to the hull.
  if (mc.shape == "sphere" && std::fabs(h.x() - h.z()) < 1e-4f && std::fabs(h.x() - h.y()) < 1e-4f)
    return std::make_shared<btSphereShape>(h.x());
  if (mc.shape == "cylinder" && std::fabs(h.x() - h.z()) < 1e-4f) return std::make_shared<btCylinderShape>(h);
  return hullOf(proceduralMesh(mc.shape, h));
}

}  // namespace

std::shared_ptr<btCollisionShape> MeshShapeCache::triangleMesh(const std::string& shape, Vec3 size) {
  char key[160];
  // Sizes that print alike to five decimals share one mesh. A wedge of 2 by 1 by 4 has the key
  // "wedge|2.00000|1.00000|4.00000".
  std::snprintf(key, sizeof key, "%s|%.5f|%.5f|%.5f", shape.c_str(), size.x, size.y, size.z);
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return it->second;
  Mesh m = proceduralMesh(shape, bt(size) * 0.5f);
  auto data = std::make_shared<btTriangleMesh>(true, false);
  for (size_t i = 0; i + 2 < m.tris.size(); i += 3)
    data->addTriangle(m.verts[m.tris[i]], m.verts[m.tris[i + 1]], m.verts[m.tris[i + 2]], false);
  auto* raw = new btBvhTriangleMeshShape(data.get(), true, true);
  // The Bullet shape refers to the triangle data without owning it, so the deleter holds the data
  // until the shape is gone. Clearing the cache therefore leaves shapes still in use intact.
  std::shared_ptr<btCollisionShape> shapePtr(raw, [data](btCollisionShape* p) { delete p; });
  meshes_.emplace(key, shapePtr);
  return shapePtr;
}

BuiltShape buildColliderShape(const Collider& c, Vec3 s, bool allowTriangleMesh, MeshShapeCache& cache) {
  BuiltShape out;
  float maxScale = std::max({s.x, s.y, s.z});
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    out.shape = std::make_shared<btBoxShape>(bt(scale(b->size, s)) * 0.5f);
  } else if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
    // A sphere can't be stretched, so the largest scale applies to the whole radius. The 1e-3
    // limit here and below prevents zero-sized shapes.
    out.shape = std::make_shared<btSphereShape>(std::max(1e-3f, sp->radius * maxScale));
  } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    int axis = std::clamp(cap->direction, 0, 2);
    // The height follows the scale along the capsule's axis, the radius the larger of the other
    // two. With direction 1, radius 0.5, height 2 and scale (1, 2, 3), r is 1.5 and the full
    // height 4.
    float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
    float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    float r = std::max(1e-3f, cap->radius * across);
    // Bullet wants the length between the cap centres, so both caps come off: 4 - 2 * 1.5 = 1. A
    // capsule shorter than its caps gets 0 and becomes a sphere.
    float straight = std::max(0.0f, cap->height * along - 2 * r);
    if (axis == 0)
      out.shape = std::make_shared<btCapsuleShapeX>(r, straight);
    else if (axis == 2)
      out.shape = std::make_shared<btCapsuleShapeZ>(r, straight);
    else
      out.shape = std::make_shared<btCapsuleShape>(r, straight);
  } else if (auto* cy = dynamic_cast<const CylinderCollider*>(&c)) {
    float r = std::max(1e-3f, cy->radius * std::max(s.x, s.z));
    out.shape = std::make_shared<btCylinderShape>(btVector3(r, std::max(1e-3f, cy->height * s.y * 0.5f), r));
  } else if (auto* mc = dynamic_cast<const MeshCollider*>(&c)) {
    out.shape = meshColliderShape(*mc, s, allowTriangleMesh, cache);
  } else if (auto* w = dynamic_cast<const WheelCollider*>(&c)) {
    // The wheel reports trigger volumes with a sphere of its radius.
    out.shape = std::make_shared<btSphereShape>(std::max(1e-3f, w->radius * std::fabs(s.y)));
  } else {
    // Any other collider type still gets a small sphere, as the volume step below dereferences the
    // shape.
    out.shape = std::make_shared<btSphereShape>(0.05f);
  }
  out.volume = aabbVolume(*out.shape);
  return out;
}

}  // namespace qv
