/*
 * Finds ray hits in two stages: Bullet's broadphase picks objects whose bounds a ray may meet,
 * then RayTester tests their shapes and keeps the nearest hit. castRay walks the broadphase along
 * one ray, while castRays gathers candidates once for a box around all its rays and runs each ray
 * over that list. Boxes end in testBox, other simple shapes in Bullet's rayTestSingle. Fractions
 * run from 0 at the start to 1 at the end, so hits on different objects compare directly.
 */
#include "platform/physics/RayCast.h"

#include <cmath>
#include <vector>

namespace qv {

namespace {

/// One ray's closest hit so far and the exact tests against shapes.
struct RayTester {
  btVector3 from, to;
  RayHit best;

  RayTester(const btVector3& f, const btVector3& t) : from(f), to(t) {}

  void take(const btCollisionObject* obj, int child, btScalar fraction, const btVector3& normal) {
    // A tie keeps the object taken first, and since best.fraction starts at 1, a hit exactly at
    // the ray's end does not count.
    if (fraction >= best.fraction) return;
    best.object = obj;
    best.child = child;
    best.fraction = fraction;
    best.normal = normal;
  }

  /// `inv` is the inverse of the box's pose `T`, `h` its half extents with margin.
  void testBox(const btCollisionObject* obj, const btVector3& h, const btTransform& T, const btTransform& inv,
               int child) {
    // In the box's own frame each pair of faces bounds one axis, and a fraction found there is the
    // same along the world ray.
    const btVector3 o = inv * from;
    const btVector3 d = inv.getBasis() * (to - from);
    btScalar tmin = -BT_LARGE_FLOAT, tmax = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar sign = 1;
    for (int i = 0; i < 3; ++i) {
      // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
      // them, otherwise the other axes decide. This also keeps the division below away from zero.
      if (std::fabs(d[i]) < btScalar(1e-12)) {
        if (std::fabs(o[i]) > h[i]) return;
        continue;
      }
      // With h = 1, o = -3 and d = 4 on x, t1 is 0.5 and t2 is 1: the ray enters at half its
      // length, and sign is -1 because it meets the -x face.
      btScalar t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
      btScalar lo = std::min(t1, t2), hi = std::max(t1, t2);
      if (lo > tmin) {
        tmin = lo;
        axis = i;
        sign = d[i] > 0 ? -1 : 1;
      }
      tmax = std::min(tmax, hi);
    }
    // tmin is the last entry and tmax the first exit, so a miss leaves tmin above tmax. A negative
    // tmin means the ray starts inside or past the box; axis stays -1 when the ray has practically
    // no length.
    if (axis < 0 || tmin > tmax || tmin < 0 || tmin > 1) return;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    take(obj, child, tmin, T.getBasis() * n);
  }

  void testShape(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& T,
                 int child) {
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      testBox(obj, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), T, T.inverse(), child);
      return;
    }
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      // The outermost compound sets the child index and nested ones keep it, so a hit deep inside
      // child 2 still reports 2.
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        testShape(obj, compound->getChildShape(i), T * compound->getChildTransform(i),
                  child >= 0 ? child : i);
      return;
    }
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    // Starting from the best fraction so far lets Bullet drop farther hits early.
    cb.m_closestHitFraction = best.fraction;
    btTransform rayFrom(btQuaternion::getIdentity(), from), rayTo(btQuaternion::getIdentity(), to);
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, const_cast<btCollisionObject*>(obj), shape, T, cb);
    if (cb.hasHit()) take(obj, child, cb.m_closestHitFraction, cb.m_hitNormalWorld.normalized());
  }
};

/// One ray through the broadphase's own ray walk.
struct RayQuery : btBroadphaseRayCallback {
  RayTester ray;
  int group, mask;
  const btCollisionObject* exclude;

  RayQuery(const btVector3& f, const btVector3& t, int g, int m, const btCollisionObject* ex)
      : ray(f, t), group(g), mask(m), exclude(ex) {
    btVector3 d = (t - f).normalized();
    // A huge number stands in for the inverse of a zero component. As d has length 1, m_lambda_max
    // below is the ray's length in world units.
    for (int i = 0; i < 3; ++i) m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
    m_signs[0] = m_rayDirectionInverse[0] < 0;
    m_signs[1] = m_rayDirectionInverse[1] < 0;
    m_signs[2] = m_rayDirectionInverse[2] < 0;
    m_lambda_max = d.dot(t - f);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (ray.best.fraction <= 0) return false;
    if (!(proxy->m_collisionFilterGroup & mask) || !(group & proxy->m_collisionFilterMask)) return true;
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj == exclude) return true;
    ray.testShape(obj, obj->getCollisionShape(), obj->getWorldTransform(), -1);
    return true;
  }
};

/// A candidate of castRays with what every ray would work out of it again:
/// a box's inverse pose and half extents.
struct Candidate {
  const btBroadphaseProxy* proxy;
  const btCollisionObject* obj;
  bool box;
  btVector3 half;
  btTransform inv;
};

/// Everything whose bounds meet a box, through the group filter.
struct BoxQuery : btBroadphaseAabbCallback {
  int group, mask;
  const btCollisionObject* exclude;
  std::vector<const btBroadphaseProxy*>& found;
  BoxQuery(int g, int m, const btCollisionObject* ex, std::vector<const btBroadphaseProxy*>& out)
      : group(g), mask(m), exclude(ex), found(out) {}
  bool process(const btBroadphaseProxy* proxy) override {
    if (!(proxy->m_collisionFilterGroup & mask) || !(group & proxy->m_collisionFilterMask)) return true;
    if (proxy->m_clientObject == exclude) return true;
    found.push_back(proxy);
    return true;
  }
};

}  // namespace

bool castRay(btCollisionWorld& world, const btVector3& from, const btVector3& to, int group, int mask,
             const btCollisionObject* exclude, RayHit& hit) {
  RayQuery q(from, to, group, mask, exclude);
  world.getBroadphase()->rayTest(from, to, q);
  hit = q.ray.best;
  return hit.object != nullptr;
}

void castRays(btCollisionWorld& world, const btVector3* from, const btVector3* to, int count, int group,
              int mask, const btCollisionObject* exclude, RayHit* hits) {
  // Leaves hits untouched; from[0] below needs at least one ray.
  if (count <= 0) return;
  btVector3 lo = from[0], hi = from[0];
  for (int i = 0; i < count; ++i) {
    lo.setMin(from[i]);
    lo.setMin(to[i]);
    hi.setMax(from[i]);
    hi.setMax(to[i]);
  }
  // Keeps its capacity between calls on a thread; the clear matters because the old pointers
  // belong to an earlier query.
  static thread_local std::vector<const btBroadphaseProxy*> candidates;
  candidates.clear();
  BoxQuery box(group, mask, exclude, candidates);
  world.getBroadphase()->aabbTest(lo, hi, box);
  // The rays are short and close together: most meet the same one or two
  // boxes, whose inverse poses are worked out once here rather than per ray.
  static thread_local std::vector<Candidate> prepared;
  prepared.clear();
  for (const btBroadphaseProxy* p : candidates) {
    auto* obj = static_cast<const btCollisionObject*>(p->m_clientObject);
    // half and inv are filled in, and later read, only when box is true.
    Candidate c{p, obj, false, {}, {}};
    if (const btCollisionShape* shape = obj->getCollisionShape();
        shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      c.box = true;
      c.half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      c.inv = obj->getWorldTransform().inverse();
    }
    prepared.push_back(c);
  }
  for (int i = 0; i < count; ++i) {
    RayTester q(from[i], to[i]);
    btVector3 rlo = from[i], rhi = from[i];
    rlo.setMin(to[i]);
    rhi.setMax(to[i]);
    for (const Candidate& c : prepared) {
      // The shared box can hold objects that are nowhere near this ray, so its own bounds are
      // checked first.
      if (!TestAabbAgainstAabb2(rlo, rhi, c.proxy->m_aabbMin, c.proxy->m_aabbMax)) continue;
      if (c.box)
        q.testBox(c.obj, c.half, c.obj->getWorldTransform(), c.inv, -1);
      else
        q.testShape(c.obj, c.obj->getCollisionShape(), c.obj->getWorldTransform(), -1);
    }
    // A ray that met nothing still overwrites its slot, with a null object and fraction 1.
    hits[i] = q.best;
  }
}

}  // namespace qv
