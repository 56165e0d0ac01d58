#include "game/vehicle/CarBase.h"

#include <cmath>
#include <string>

#include "game/levelrun/GameManager.h"
#include "game/replay/ReplaySession.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Input.h"
#include "platform/ui/UI.h"
#include "session/PlaySelection.h"

namespace qv {

CarBase* CarBase::Instance = nullptr;

QV_DEFINE_COMPONENT(CarBase, Component)
void CarBase::reflect(ClassBuilder<CarBase>& r) {
  r.classProperty<Ref<CarBase>>(
       "Instance", [] { return Ref<CarBase>(Instance); }, nullptr)
      .field("carName", &CarBase::carName)
      .field("ActiveCar", &CarBase::ActiveCar)
      .field("CarScale", &CarBase::CarScale)
      .field("minTourq", &CarBase::minTourq, unit("N*m"), min(0))
      .field("maxTourq", &CarBase::maxTourq, unit("N*m"), min(0))
      .field("smoothTime", &CarBase::smoothTime, unit("s"), min(0))
      .field("maxBrake", &CarBase::maxBrake, unit("N*m"), min(0))
      .field("smoothBrake", &CarBase::smoothBrake)
      .field("motorTorque", &CarBase::motorTorque)
      .field("brakeTorque", &CarBase::brakeTorque)
      .field("maxSteeringAngle", &CarBase::maxSteeringAngle, unit("deg"), range(0, 89))
      .field("WG", &CarBase::WG)
      .field("COM", &CarBase::COM)
      .field("_rigidbody", &CarBase::_rigidbody)
      .field("speedLimit", &CarBase::speedLimit, unit("m/s"), min(0))
      .field("stopLights", &CarBase::stopLights)
      .field("stopMaterial", &CarBase::stopMaterial)
      .field("backLights", &CarBase::backLights)
      .field("frontLights", &CarBase::frontLights)
      .field("velocity", &CarBase::velocity)
      .field("speed", &CarBase::speed)
      .field("isPause", &CarBase::isPause)
      .field("defaultColor", &CarBase::defaultColor)
      .field("_body_material", &CarBase::_body_material)
      .field("colors", &CarBase::colors)
      .method("GetSpeed", &CarBase::GetSpeed)
      .method("SpeedPress", &CarBase::SpeedPress)
      .method("GetBrake", &CarBase::GetBrake)
      .method("GetLR", &CarBase::GetLR)
      .method("GameSystem_OnPauseGame", &CarBase::GameSystem_OnPauseGame)
      .method("GameSystem_OnContunieGame", &CarBase::GameSystem_OnContunieGame);
}

namespace {

Input& input() {
  return *runtime().services.input;
}

bool levelCompleted() {
  return GameManager::_instance && GameManager::_instance->isCompleted;
}

}  // namespace

// ---- the controls ----
// Device controls: the on-screen pedals, gear and steering of the level run.
// Editor controls: the keyboard axes. The accelerate test is the other way
// round in both (see SpeedPress).

float CarBase::GetSpeed() {
  if (input().editorControls) return input().axis("Vertical");
  if (!GameManager::accelerate) return 0;
  return GameManager::gear ? 1.0f : -1.0f;
}

bool CarBase::SpeedPress() {
  if (input().editorControls) return GameManager::accelerate;
  return input().axis("Vertical") > 0;
}

bool CarBase::GetBrake() {
  if (levelCompleted()) return true;
  if (input().editorControls) return input().key("Space");
  return GameManager::brake;
}

float CarBase::GetLR() {
  if (input().editorControls) return maxSteeringAngle * input().axis("Horizontal");
  switch (GameManager::control_type) {
    case Control::IsSteering: {
      GameManager* gm = GameManager::_instance;
      SteeringWheel* wheel = gm ? gm->steering_wheel.get() : nullptr;
      return wheel ? maxSteeringAngle * wheel->GetClampedValue() : 0.0f;
    }
    case Control::IsButtons:
      return GameManager::_instance ? maxSteeringAngle * GameManager::_instance->_current_axis_value : 0.0f;
    case Control::IsTilt:
      // Sideways tilt in g: half a g gives the full angle; nothing clamps it.
      return 2.0f * maxSteeringAngle * input().acceleration().x;
  }
  return 0;
}

// ---- start-up ----

void CarBase::awake() {
  Instance = this;
  if (runtime().activeSceneName() != "MainMenu") gameObject()->setLocalScale(CarScale);
}

void CarBase::start() {
  // The paint of the vehicle the play selection names now, not one stored on
  // the car: a car must be current when it first becomes active.
  std::string key = "CarColor" + std::to_string(PlaySelection::_current_vehicle);
  int32_t index = runtime().services.prefs->getInt(key, defaultColor);
  if (_body_material && index >= 0 && index < static_cast<int32_t>(colors.size()))
    _body_material->color = colors[static_cast<size_t>(index)];

  _rigidbody = gameObject()->getComponent<Rigidbody>();
  if (_rigidbody && COM) _rigidbody->setCenterOfMass(scale(COM->localPosition(), gameObject()->localScale()));
}

void CarBase::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

// ---- the drive step ----

void CarBase::showStopLights(bool on) {
  // Every physics step: the key is made once, not per call.
  static const std::string kIntensity = "_Intensity";
  if (stopLights) stopLights->setActive(on);
  if (stopMaterial) stopMaterial->setFloat(kIntensity, on ? 1.0f : 0.0f);
}

void CarBase::fixedUpdate() {
  speed = _rigidbody ? _rigidbody->velocity().length() : 0.0f;
  if (!ActiveCar) return;
  // Cars outside a level run (the garage) have no controls to read.
  if (!GameManager::_instance || !WG) return;
  const float dt = runtime().time.fixedDeltaTime;

  if (isPause) {
    // Holds whatever brake torque there is now; before any braking that is 0.
    WG->_SetBrake(brakeTorque);
    showStopLights(true);
    return;
  }
  // What reaches the wheels this step, read once: a recording keeps it, a
  // replay hands back what was recorded.
  CarControls controls{GetSpeed(), SpeedPress(), GetBrake(), GetLR(),
                       !input().editorControls && GameManager::control_type == Control::IsButtons};
  // Steering in whole ticks, so a recording keeps the angle as a small
  // integer; the button steering is rebuilt from the frames and stays as it is.
  if (!controls.steerFromButtons)
    controls.steer_deg = std::round(controls.steer_deg * kSteerTicksPerDegree) / kSteerTicksPerDegree;
  if (GameManager::_instance->_vehicles.get() == gameObject()) replay::carStep(controls);

  if (controls.brake) {
    showStopLights(true);
    brakeTorque = smoothDamp(brakeTorque, maxBrake, velocity, smoothBrake, dt);
    WG->_SetBrake(brakeTorque);
  } else if (speed < speedLimit) {
    float target = controls.speedPress ? maxTourq : minTourq;
    motorTorque = smoothDamp(motorTorque, target, velocity, smoothTime, dt);
    WG->_SetTourqe(controls.drive * motorTorque);
    showStopLights(false);
  } else {
    // At or above the limit the motor lets go, whatever the controls say, so
    // the limit holds the speed and released controls leave no torque behind.
    // The smoothed torque is kept for when the car is back under the limit;
    // the lights stay as they are.
    WG->_SetTourqe(0);
  }
  WG->_SteerAngle(controls.steer_deg);
}

}  // namespace qv
