// Bullet's dynamics world with two per-step passes made cheaper for the
// game's worlds (internal to the physics layer), with the same results bit
// for bit.
//
// Bullet refreshes the bounds of every active object each step. Many of the
// game's active objects never move: trigger volumes (never put to sleep, so
// that they keep noticing what enters) and movers standing still. For them
// the broadphase, handed the box it already holds, only marks the object as
// refreshed this step. That mark matters (an object the broadphase sees
// unrefreshed for two steps goes to its tree of fixed objects, which changes
// the order in which new touching pairs are found), so it is kept, made here
// directly.
//
// Bullet also looks at every object of the world before a step to find the
// kinematic bodies; in our worlds they are among the bodies it steps.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace qv::bullet {

class BulletStepWorld final : public btDiscreteDynamicsWorld {
 public:
  BulletStepWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), broadphase_(*broadphase) {}

  void updateAabbs() override;

 protected:
  void saveKinematicState(btScalar timeStep) override;

 private:
  /// Bullet's refresh of an object that does not move by itself.
  void refreshStill(btCollisionObject& o);
  /// What the broadphase does with the box it already holds for an object:
  /// it marks the object as refreshed in the current step.
  void markRefreshed(btDbvtProxy& proxy);

  btDbvtBroadphase& broadphase_;
};

}  // namespace qv::bullet
