// The physics wheel: a suspension ray cast from the wheel's mount, a spinning
// wheel driven by motor and brake torque, and tyre forces from the slip
// between the wheel and the ground.
//
// The wheel sits on an object below the car's rigid body. Its object's
// position (plus `center`) is the suspension mount; the wheel hangs along the
// object's down axis, rolls about its right axis and steers about its up
// axis. It is a collider only in that it reports trigger volumes it enters;
// it does not collide as a shape.
#pragma once

#include "platform/physics/Physics.h"

namespace qv {

/// What content sets on a wheel (through the field names below); the wheel
/// model only reads it. Lengths scale with the object's y scale.
struct WheelSettings {
  float radius = 0.35f;             ///< m
  float suspensionDistance = 0.2f;  ///< m of travel below the mount
  float spring = 35000;             ///< N per m of compression
  float damper = 4500;              ///< N per m/s of compression speed
  float mass = 20;                  ///< kg; spin inertia is 0.5 * mass * radius^2
  float wheelDampingRate = 0.25f;   ///< bearing drag, N*m per rad/s of spin
  /// Height above the contact point, along the wheel's up axis, where the
  /// suspension and tyre forces act on the body (m). Higher means less pitch
  /// and roll from driving, braking and cornering.
  float forceAppPointDistance = 0.3f;
  float forwardFriction = 1.2f;       ///< peak grip along the tyre (force / load)
  float sidewaysFriction = 1.1f;      ///< peak grip across the tyre (force / load)
  float forwardExtremumSlip = 0.2f;   ///< slip ratio at which grip along the tyre peaks
  float sidewaysExtremumSlip = 0.1f;  ///< tangent of the slip angle at which side grip peaks
  float slideFriction = 0.75f;        ///< share of the peak grip left when sliding hard
};

/// What the wheel model found at the last step. Only the physics world
/// writes it (through WheelStateWriter); everyone else reads the getters.
struct WheelState {
  float spin = 0;       ///< rad/s, + rolling forward
  float spinAngle = 0;  ///< degrees, for the visible wheel
  float travel = -1;    ///< m of the wheel centre below the mount; < 0 before the first step
  bool grounded = false;
  Vec3 contactPoint, contactNormal;  ///< world; valid while grounded
  float suspensionForce = 0;         ///< N
  float forwardSlip = 0;             ///< slip ratio at the last step
  float sidewaysSlip = 0;            ///< tangent of the slip angle at the last step
  Ref<Collider> groundCollider;      ///< what the wheel stood on at the last step
};

class WheelCollider : public Collider, public WheelSettings {
  QV_COMPONENT(WheelCollider)
 public:
  // ---- commanded by game code ----
  float motorTorque = 0;  ///< N*m, + drives forward
  float brakeTorque = 0;  ///< N*m, never negative
  float steerAngle = 0;   ///< degrees about the up axis, + turns right

  float getMotorTorque() const { return motorTorque; }
  void setMotorTorque(float t) { motorTorque = t; }
  float getBrakeTorque() const { return brakeTorque; }
  void setBrakeTorque(float t) { brakeTorque = t < 0 ? 0 : t; }
  float getSteerAngle() const { return steerAngle; }
  void setSteerAngle(float a) { steerAngle = a; }

  // ---- read: the state at the last step ----
  const WheelSettings& settings() const { return *this; }
  const WheelState& state() const { return state_; }
  float rpm() const { return state_.spin * 60.0f / (2.0f * kPi); }
  float getSpin() const { return state_.spin; }            ///< rad/s
  float getSpinAngle() const { return state_.spinAngle; }  ///< degrees
  float getTravel() const { return state_.travel; }        ///< m; < 0 before the first step
  bool isGrounded() const { return state_.grounded; }
  Vec3 getContactPoint() const { return state_.contactPoint; }
  Vec3 getContactNormal() const { return state_.contactNormal; }
  float getSuspensionForce() const { return state_.suspensionForce; }
  float getForwardSlip() const { return state_.forwardSlip; }
  float getSidewaysSlip() const { return state_.sidewaysSlip; }
  Collider* getGroundCollider() const { return state_.groundCollider.get(); }
  /// Centre of the wheel along its suspension, and its rotation with steering
  /// and spin.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  /// Radius and travel in world units (scaled by the object).
  float worldRadius() const;
  float worldSuspensionDistance() const;

 private:
  friend struct WheelStateWriter;
  WheelState state_;
};

}  // namespace qv
