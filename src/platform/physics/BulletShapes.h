// Bullet shapes for the runtime's colliders (internal to the physics layer).
#pragma once

#include <btBulletCollisionCommon.h>

#include <map>
#include <memory>
#include <string>

#include "platform/physics/Physics.h"

namespace qv {

struct BuiltShape {
  std::shared_ptr<btCollisionShape> shape;
  float volume = 0;  ///< m^3, weights the automatic centre of mass
};

/// Triangle meshes shared by every collider of the same shape and size.
class MeshShapeCache {
 public:
  std::shared_ptr<btCollisionShape> triangleMesh(const std::string& shape, Vec3 size);
  void clear() { meshes_.clear(); }

 private:
  std::map<std::string, std::shared_ptr<btCollisionShape>> meshes_;
};

/// The shape of `c` at the object's absolute scale, centred on the collider's
/// own origin (the caller applies `center`). Triangle meshes only where
/// `allowTriangleMesh` (static and kinematic colliders); dynamic bodies get
/// the convex hull instead.
BuiltShape buildColliderShape(const Collider& c, Vec3 absScale, bool allowTriangleMesh,
                              MeshShapeCache& cache);

}  // namespace qv
