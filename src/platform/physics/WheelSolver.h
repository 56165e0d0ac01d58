// The wheel model's step (internal to the physics layer).
//
// For each wheel of one body: a suspension ray from the mount along the
// wheel's down axis, a spring and damper on the travel pushing along the
// ground's normal, and tyre impulses in the ground plane. The tyre is solved
// together with the wheel's
// spin: motor torque spins the wheel, the brake holds it, and the tyre moves
// the body toward rolling without slip, within a grip limit that follows the
// slip (full grip up to the extremum slip, falling to the slide share beyond).
// Solving by impulses rather than stiff springs keeps a braked car still on a
// slope and keeps the 0.02 s step stable.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/physics/WheelCollider.h"

namespace qv {

/// The physics world's write access to a wheel's state: the wheel model
/// writes what it found, the world's write-back the spin angle and ground.
struct WheelStateWriter {
  static WheelState& of(WheelCollider& w) { return w.state_; }
};

struct WheelMount {
  WheelCollider* wheel = nullptr;
  btTransform local;  ///< the wheel object's frame (at the mount) in the body's frame
  float scale = 1;    ///< the object's y scale: radius and travel grow with it
  // Written by solveWheels:
  const btCollisionObject* ground = nullptr;
  int groundChild = -1;  ///< compound child index of the ground, -1 if none
};

/// Advances the wheels of `body` by one step of `dt` seconds and applies
/// their impulses to the body (and to dynamic bodies they stand on). The
/// body's velocity must already hold this step's drag and outside forces;
/// gravity is the body's own (Bullet adds it after this).
void solveWheels(btRigidBody& body, WheelMount* wheels, int count, btCollisionWorld& world, btScalar dt,
                 int rayGroup, int rayMask);

}  // namespace qv
