// `_smooth_cam_follow`: moves a rig object part of the way toward the car
// every physics step and turns it toward the car's heading (or its direction
// of travel), with a slowly following roll reference; in reverse gear the
// rig faces the car's rear direction. In the driving scene it follows the
// spawned car, only while `en` is on, starting on its resting pose at the
// car, and stops once the level has ended.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"

namespace qv {

class _smooth_cam_follow : public Component {
  QV_COMPONENT(_smooth_cam_follow)
 public:
  // ---- fields, in declaration order ----
  Ref<GameObject> m_Target;        ///< the followed object
  Ref<Rigidbody> targetRigidbody;  ///< its body: the source of its velocity
  float m_MoveSpeed = 3;           ///< 1/s, rate of the position blend
  float m_TurnSpeed = 1;           ///< 1/s, rate of the rotation blend
  float m_RollSpeed = 0.2f;        ///< 1/s, roll reference toward the target's up; <= 0 pins it to world up
  bool m_FollowVelocity = false;   ///< face the direction of travel instead of the forward axis
  bool m_FollowTilt = true;        ///< false flattens the heading
  float m_SpinTurnLimit = 90;      ///< deg/s of heading spin at which the spin factor reaches 0; <= 0 = off
  float m_TargetVelocityLowerLimit = 4;  ///< units/s above which the direction of travel is used
  float m_SmoothTurnTime = 0.2f;         ///< s, turn-amount smoothing in the direction-of-travel mode
  float m_LastFlatAngle = 0;             ///< degrees, heading of the previous step
  float m_CurrentTurnAmount = 0;         ///< factor of the rotation blend
  float m_TurnSpeedVelocityChange = 0;   ///< rate state of the turn-amount smoothing
  Vec3 m_RollUp = Vec3::up();            ///< up hint of the look rotation
  bool en = false;                       ///< in the driving scene the follower works only while on

  void start() override;
  void fixedUpdate() override;
  /// Only moves the view: an unwatched run leaves it where it stands.
  bool presentsOnly() const override { return true; }

 private:
  /// Puts the rig on the pose it settles in: on the target, facing its heading.
  void restOnTarget();
  /// The target's forward, or its direction of travel when following velocity
  /// above the lower limit; `up` gets the roll reference to aim for.
  Vec3 travelDirection(const GameObject& t, Vec3* up) const;
  /// `fwd` as the rig faces it: flattened unless following tilt, reversed in reverse gear.
  Vec3 facing(Vec3 fwd) const;
};

}  // namespace qv
