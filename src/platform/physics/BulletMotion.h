// Carried and moved bodies (internal to the physics layer).
//
// Before Bullet steps: kinematic bodies and the static colliders game code
// moved (lifts, barrier arms, turning platforms) follow their objects with
// velocity, so they push and carry what touches them; dynamic bodies take
// their drag, pushes and the motion of a moving parent, and run their
// wheels. After the step: dynamic bodies write their pose back to their
// objects and the wheels their spin angle and ground.
#pragma once

#include "platform/physics/BulletRecords.h"

namespace qv::bullet {

class BodyMotion {
 public:
  BodyMotion(btDiscreteDynamicsWorld& world, BulletRecords& records) : world_(world), records_(records) {}

  /// Moves what game code moved and prepares the dynamic bodies for a step
  /// of `dt` seconds (after BulletRecords::flush).
  void beforeStep(float dt);
  /// Writes the simulated poses and wheel state back after Bullet's step.
  void afterStep(float dt);
  /// Notes which bodies stand on or touch a moving surface, for the next
  /// step: the wheels' grounds here, then each manifold with an awake side
  /// (a moving surface never sleeps) through markManifold.
  void beginMovingSurfaces();
  void markManifold(const btPersistentManifold& m);

 private:
  btDiscreteDynamicsWorld& world_;
  BulletRecords& records_;
  StampCache stamps_;                ///< valid while a step is being prepared
  std::vector<ColliderRec*> moved_;  ///< scratch of beforeStep
  void markMoving(BodyRec& b);
};

}  // namespace qv::bullet
