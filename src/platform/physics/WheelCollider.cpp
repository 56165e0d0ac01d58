#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace qv {

QV_DEFINE_COMPONENT(WheelCollider, Collider)
void WheelCollider::reflect(ClassBuilder<WheelCollider>& r) {
  r.field("radius", &WheelCollider::radius)
      .field("suspensionDistance", &WheelCollider::suspensionDistance)
      .field("spring", &WheelCollider::spring)
      .field("damper", &WheelCollider::damper)
      .field("mass", &WheelCollider::mass)
      .field("wheelDampingRate", &WheelCollider::wheelDampingRate)
      .field("forceAppPointDistance", &WheelCollider::forceAppPointDistance)
      .field("forwardFriction", &WheelCollider::forwardFriction)
      .field("sidewaysFriction", &WheelCollider::sidewaysFriction)
      .field("forwardExtremumSlip", &WheelCollider::forwardExtremumSlip)
      .field("sidewaysExtremumSlip", &WheelCollider::sidewaysExtremumSlip)
      .field("slideFriction", &WheelCollider::slideFriction)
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
  float t = travel >= 0 ? travel : worldSuspensionDistance();
  position = o->transformPoint(center) - (q * Vec3::up()) * t;
  rotation =
      (q * Quat::angleAxis(steerAngle, Vec3::up()) * Quat::angleAxis(spinAngle, Vec3::right())).normalized();
}

}  // namespace qv
