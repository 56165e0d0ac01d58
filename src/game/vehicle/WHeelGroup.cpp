/*
 * Passes drive, brake and steering commands from the group to its wheels, and from each wheel to
 * its physics collider. Motor and brake torque exclude each other: whichever command came last
 * sets its own torque and zeroes the other. Missing wheels or colliders are skipped, so a partly
 * wired car takes commands on the wheels it has. Results flow back through poseForView, which
 * copies the simulated pose to the visible parts, and through the rear axle's speed reading.
 */
#include "game/vehicle/WHeelGroup.h"

#include <cmath>

namespace qv {

// ---- WHeel ----

QV_DEFINE_COMPONENT(WHeel, Component)
void WHeel::reflect(ClassBuilder<WHeel>& r) {
  r.field("wC", &WHeel::wC)
      .field("wMesh", &WHeel::wMesh)
      .field("balata", &WHeel::balata)
      .field("wheelPosition", &WHeel::wheelPosition)
      .field("wheelRotation", &WHeel::wheelRotation)
      .method("_SetTorque", &WHeel::_SetTorque)
      .method("_SetBrake", &WHeel::_SetBrake)
      .method("_SteerAngle", &WHeel::_SteerAngle);
}

void WHeel::_SetTorque(float Torque) {
  if (!wC) return;
  wC->setMotorTorque(Torque);
  // Without this, a brake torque left from an earlier _SetBrake would keep working against the
  // motor.
  wC->setBrakeTorque(0);
}

void WHeel::_SetBrake(float Torque) {
  if (!wC) return;
  wC->setMotorTorque(0);
  wC->setBrakeTorque(Torque);
}

void WHeel::_SteerAngle(float steerAngle) {
  if (wC) wC->setSteerAngle(steerAngle);
}

void WHeel::poseForView() {
  if (!wC) return;
  wC->GetWorldPose(wheelPosition, wheelRotation);
  if (wMesh) wMesh->setPositionAndRotation(wheelPosition, wheelRotation);
  if (balata) {
    // The caliper turns with the steering (at 80 %) but not with the spin.
    GameObject* mount = wC->gameObject();
    Quat base = mount->rotation();
    // At a steer angle of 30 degrees the caliper turns 24.
    Quat steer = Quat::angleAxis(0.8f * wC->steerAngle, Vec3::up());
    // The steering is multiplied on the right, so it turns about the mount's own up axis and stays
    // correct when the car is tilted.
    balata->setPositionAndRotation(wheelPosition, (base * steer).normalized());
  }
}

// ---- WHeelGroup ----

WHeelGroup* WHeelGroup::Instance = nullptr;

QV_DEFINE_COMPONENT(WHeelGroup, Component)
void WHeelGroup::reflect(ClassBuilder<WHeelGroup>& r) {
  r.classProperty<Ref<WHeelGroup>>(
       "Instance", [] { return Ref<WHeelGroup>(Instance); }, nullptr)
      .field("FL", &WHeelGroup::FL)
      .field("FR", &WHeelGroup::FR)
      .field("RL", &WHeelGroup::RL)
      .field("RR", &WHeelGroup::RR)
      .method("_SetTourqe", &WHeelGroup::_SetTourqe)
      .method("_SetBrake", &WHeelGroup::_SetBrake)
      .method("_SteerAngle", &WHeelGroup::_SteerAngle)
      .method("_GetRWheelSpeed", &WHeelGroup::_GetRWheelSpeed);
}

void WHeelGroup::awake() {
  Instance = this;
}

void WHeelGroup::onDestroy() {
  // If a newer group has already taken the slot, destroying the older one must not clear it.
  if (Instance == this) Instance = nullptr;
}

// Each wheel's setter writes both its motor and its brake torque, so one
// pass leaves every wheel as clearing the other torque first would.
void WHeelGroup::_SetTourqe(float tourqe) {
  forEach([&](WHeel& w) { w._SetTorque(tourqe); });
}

void WHeelGroup::_SetBrake(float brake) {
  forEach([&](WHeel& w) { w._SetBrake(brake); });
}

void WHeelGroup::_SteerAngle(float steerAngle) {
  if (FL) FL->_SteerAngle(steerAngle);
  if (FR) FR->_SteerAngle(steerAngle);
}

float WHeelGroup::_GetRWheelSpeed() {
  WheelCollider* rr = RR ? RR->wC.get() : nullptr;
  WheelCollider* rl = RL ? RL->wC.get() : nullptr;
  // Both rear colliders are needed for the average, so the reading is 0 if either is missing.
  if (!rr || !rl) return 0;
  // The radius of the right wheel serves both; rpm to km/h.
  float rpm = (rr->rpm() + rl->rpm()) / 2.0f;
  // For example, a radius of 0.3 at 100 rpm gives about 11.3 km/h. The absolute value comes after
  // averaging, so rear wheels turning in opposite directions cancel out.
  return std::fabs(rr->radius * 2.0f * kPi * rpm * 60.0f / 1000.0f);
}

}  // namespace qv
