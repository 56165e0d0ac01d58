#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace qv {

QV_DEFINE_COMPONENT(WheelCollider, Collider)
void WheelCollider::reflect(ClassBuilder<WheelCollider>& r) {
  // The settings live in their own base; the registry sees them as the
  // wheel's own fields, under the names content uses.
  using F = float WheelCollider::*;
  r.field("radius", F{&WheelCollider::radius})
      .field("suspensionDistance", F{&WheelCollider::suspensionDistance})
      .field("spring", F{&WheelCollider::spring})
      .field("damper", F{&WheelCollider::damper})
      .field("mass", F{&WheelCollider::mass})
      .field("wheelDampingRate", F{&WheelCollider::wheelDampingRate})
      .field("forceAppPointDistance", F{&WheelCollider::forceAppPointDistance})
      .field("forwardFriction", F{&WheelCollider::forwardFriction})
      .field("sidewaysFriction", F{&WheelCollider::sidewaysFriction})
      .field("forwardExtremumSlip", F{&WheelCollider::forwardExtremumSlip})
      .field("sidewaysExtremumSlip", F{&WheelCollider::sidewaysExtremumSlip})
      .field("slideFriction", F{&WheelCollider::slideFriction})
      .property("motorTorque", &WheelCollider::getMotorTorque, &WheelCollider::setMotorTorque)
      .property("brakeTorque", &WheelCollider::getBrakeTorque, &WheelCollider::setBrakeTorque)
      .property("steerAngle", &WheelCollider::getSteerAngle, &WheelCollider::setSteerAngle)
      .property("rpm", &WheelCollider::rpm)
      .property("isGrounded", &WheelCollider::isGrounded)
      .property("suspensionForce", &WheelCollider::getSuspensionForce)
      .property("forwardSlip", &WheelCollider::getForwardSlip)
      .property("sidewaysSlip", &WheelCollider::getSidewaysSlip);
}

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
  position = o->transformPoint(center) - (q * Vec3::up()) * t;
  rotation = (q * Quat::angleAxis(steerAngle, Vec3::up()) * Quat::angleAxis(state_.spinAngle, Vec3::right()))
                 .normalized();
}

}  // namespace qv
