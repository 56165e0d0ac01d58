// Bullet's dynamics world with some of its per-step passes made cheaper for the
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
// kinematic bodies. Ours are among the bodies it steps, or were kinematic
// when they joined (Bullet counts a kinematic body without mass as static):
// only those are looked at.
//
// A mover standing still hands Bullet the same last and new pose step after
// step, and Bullet works out the same velocities from them each time: the
// last answer is kept and given again while its inputs stay the same to the
// bit. Our bodies have no damping (drag is ours), and Bullet's damping by a
// factor of one changes nothing, so it is skipped. Before colliding, Bullet
// predicts where each awake body goes to sweep it there, but it sweeps only
// convex shapes: for the others (the car's compound) the prediction is not
// worked out.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace qv::bullet {

class BulletStepWorld final : public btDiscreteDynamicsWorld {
 public:
  BulletStepWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), broadphase_(*broadphase) {}

  void updateAabbs() override;
  void addRigidBody(btRigidBody* body) override;
  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;

 protected:
  void saveKinematicState(btScalar timeStep) override;
  void predictUnconstraintMotion(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;

 private:
  /// Bullet's refresh of an object that does not move by itself.
  void refreshStill(btCollisionObject& o);
  /// What the broadphase does with the box it already holds for an object:
  /// it marks the object as refreshed in the current step.
  void markRefreshed(btDbvtProxy& proxy);

  /// The last velocities Bullet worked out for a kinematic body from its last
  /// and new pose, by its place among the bodies Bullet steps.
  struct Answers {
    const btRigidBody* body = nullptr;
    bool saved = false;
    btTransform lastPose = btTransform::getIdentity(), newPose = btTransform::getIdentity();
    btVector3 kinematicLinear{0, 0, 0}, kinematicAngular{0, 0, 0};
    btScalar kinematicDt = 0;
  };
  Answers& answersFor(int index, const btRigidBody* body);
  void save(btRigidBody& body, Answers& a, btScalar timeStep);
  /// Notes a body that joins the world kinematic and counted as static.
  void noteKinematic(btRigidBody* body);

  btDbvtBroadphase& broadphase_;
  std::vector<Answers> answers_;
  /// Bodies that joined kinematic and without mass, in no order: Bullet
  /// leaves them out of the bodies it steps.
  std::vector<btRigidBody*> staticKinematic_;
};

}  // namespace qv::bullet
