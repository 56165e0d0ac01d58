// The plain Bullet world the benchmarks measure the game's physics against:
// Bullet's own default pipeline, nothing of ours, stepped as the game steps
// (0.02 s, one substep). Bounds are refreshed only for moving objects, the
// leanest setting Bullet has, so the comparison is a hard one.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace qv::bench {

/// Fixed step of both worlds, seconds.
constexpr float kPlainStep_s = 0.02f;

struct PlainBulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  PlainBulletWorld() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
  }
  ~PlainBulletWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  PlainBulletWorld(const PlainBulletWorld&) = delete;
  PlainBulletWorld& operator=(const PlainBulletWorld&) = delete;

  /// A body of `mass` kg (0: static) at T, owned by the world.
  btRigidBody* add(btCollisionShape* shape, const btTransform& T, float mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = T;
    auto b = std::make_unique<btRigidBody>(ci);
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
    return bodies.back().get();
  }
  btRigidBody* add(btCollisionShape* shape, btVector3 at, float mass) {
    return add(shape, btTransform(btQuaternion::getIdentity(), at), mass);
  }

  void step() { world.stepSimulation(kPlainStep_s, 0, kPlainStep_s); }
};

}  // namespace qv::bench
