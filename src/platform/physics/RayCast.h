// Ray queries of the physics layer (internal).
//
// Bullet's convex ray cast loses precision on large boxes (centimetres on a
// few hundred metres of ground), so boxes, the bulk of every level, are
// intersected exactly here; other shapes go through Bullet.
#pragma once

#include <btBulletCollisionCommon.h>

namespace qv {

struct RayHit {
  const btCollisionObject* object = nullptr;
  int child = -1;             ///< compound child index, -1 if not a compound
  btScalar fraction = 1;      ///< along from -> to
  btVector3 normal{0, 1, 0};  ///< world
};

/// The first object hit from `from` to `to` whose group passes `mask` and
/// whose mask accepts `group`, other than `exclude`. Rays starting inside a
/// box do not hit it.
bool castRay(btCollisionWorld& world, const btVector3& from, const btVector3& to, int group, int mask,
             const btCollisionObject* exclude, RayHit& hit);

/// The same for several short rays close together (a car's wheels): one
/// look into the broadphase for all of them.
void castRays(btCollisionWorld& world, const btVector3* from, const btVector3* to, int count, int group,
              int mask, const btCollisionObject* exclude, RayHit* hits);

}  // namespace qv
