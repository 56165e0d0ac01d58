// The game's physics world on Bullet.
//
// Install it before the runtime is made:
//   Services s = Services::headless();
//   s.physics = makeBulletPhysics();
//   Runtime rt(s);
//
// What it simulates:
// - A Rigidbody's shape is the compound of the enabled colliders on its object
//   and on descendants that have no body of their own. Colliders with no body
//   above them are static; when game code moves them (lifts, barrier arms,
//   turning platforms) they move with velocity, so they push and carry bodies.
// - Kinematic bodies follow their object with velocity. Dynamic bodies write
//   their pose back to their object after every step; placing the object from
//   outside teleports the body. A dynamic body whose object sits under a
//   moving object is carried by it.
// - Linear drag: each step the velocity shrinks by (1 - dt * drag).
// - Wheel colliders on a body run the wheel model (WheelSolver.h).
// - Touch and trigger events are reported once per pair of colliders, to the
//   behaviours on both colliders' objects and their bodies' objects.
// Everything runs on the fixed step given to step(); the same inputs give the
// same results.
#pragma once

#include <memory>

#include "platform/physics/Physics.h"

namespace qv {

std::shared_ptr<PhysicsWorld> makeBulletPhysics();

/// What a Bullet world holds (tests and benchmarks read it).
struct PhysicsCounts {
  int dynamicBodies = 0;
  int kinematicBodies = 0;
  int sleepingBodies = 0;
  int staticColliders = 0;  ///< solid colliders without a body, moved ones included
  int movedStatics = 0;     ///< static colliders that game code has moved
  int triggers = 0;
  int wheels = 0;
  int manifolds = 0;
};
/// Zero counts for a world that is not a Bullet world.
PhysicsCounts physicsCounts(const PhysicsWorld& world);

}  // namespace qv
