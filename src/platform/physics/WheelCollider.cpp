/*
 * Exposes the wheel's settings, commands and last-step state to the type registry, and turns them
 * into world-space sizes and a pose. Nothing here simulates: the wheel solver writes state_, and
 * GetWorldPose combines it with the object's current transform and steerAngle.
 */
#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace qv {

QV_DEFINE_COMPONENT(WheelCollider, Collider)
void WheelCollider::reflect(ClassBuilder<WheelCollider>& r) {
  // The settings live in their own base; the registry sees them as the
  // wheel's own fields, under the names content uses.
  using F = float WheelCollider::*;
  // A pointer to a member declared in WheelSettings has that base as its class, so F{} converts it
  // to one of WheelCollider. Torques and steering go through their setters, which turns a negative
  // brakeTorque into 0; rpm and suspensionForce pass nullptr in the setter's place.
  r.field("radius", F{&WheelCollider::radius}, unit("m"), min(0))
      .field("suspensionDistance", F{&WheelCollider::suspensionDistance}, unit("m"), min(0))
      .field("spring", F{&WheelCollider::spring}, unit("N/m"), min(0))
      .field("damper", F{&WheelCollider::damper}, unit("N*s/m"), min(0))
      .field("mass", F{&WheelCollider::mass}, unit("kg"), min(0))
      .field("wheelDampingRate", F{&WheelCollider::wheelDampingRate}, min(0))
      .field("forceAppPointDistance", F{&WheelCollider::forceAppPointDistance}, unit("m"))
      .field("forwardFriction", F{&WheelCollider::forwardFriction}, min(0))
      .field("sidewaysFriction", F{&WheelCollider::sidewaysFriction}, min(0))
      .field("forwardExtremumSlip", F{&WheelCollider::forwardExtremumSlip}, min(0))
      .field("sidewaysExtremumSlip", F{&WheelCollider::sidewaysExtremumSlip}, min(0))
      .field("slideFriction", F{&WheelCollider::slideFriction}, min(0))
      .property("motorTorque", &WheelCollider::getMotorTorque, &WheelCollider::setMotorTorque, unit("N*m"))
      .property("brakeTorque", &WheelCollider::getBrakeTorque, &WheelCollider::setBrakeTorque, unit("N*m"),
                min(0))
      .property("steerAngle", &WheelCollider::getSteerAngle, &WheelCollider::setSteerAngle, unit("deg"))
      .property("rpm", &WheelCollider::rpm, nullptr, unit("rpm"))
      .property("isGrounded", &WheelCollider::isGrounded)
      .property("suspensionForce", &WheelCollider::getSuspensionForce, nullptr, unit("N"))
      .property("forwardSlip", &WheelCollider::getForwardSlip)
      .property("sidewaysSlip", &WheelCollider::getSidewaysSlip);
}

// The absolute value keeps the radius positive on a mirrored object: 0.35 at a y scale of -2 gives
// 0.7. Without an object the scale counts as 1.
float WheelCollider::worldRadius() const {
  GameObject* o = gameObject();
  return radius * (o ? std::fabs(o->lossyScale().y) : 1.0f);
}

float WheelCollider::worldSuspensionDistance() const {
  GameObject* o = gameObject();
  return suspensionDistance * (o ? std::fabs(o->lossyScale().y) : 1.0f);
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  GameObject* o = gameObject();
  if (!o) {
    position = Vec3{};
    rotation = Quat{};
    return;
  }
  Quat q = o->rotation();
  // Before the first step the wheel hangs at full droop.
  float t = state_.travel >= 0 ? state_.travel : worldSuspensionDistance();
  // The drop is turned by q but not scaled, because worldSuspensionDistance() has already applied
  // the object's scale.
  position = o->transformPoint(center) - (q * Vec3::up()) * t;
  // Order matters: spin applies first, about the wheel's own right axis, then steering, then the
  // object's rotation, so the axle turns with the steering.
  rotation = (q * Quat::angleAxis(steerAngle, Vec3::up()) * Quat::angleAxis(state_.spinAngle, Vec3::right()))
                 .normalized();
}

}  // namespace qv
