// The car's drive logic: turns the level run's controls into wheel torque,
// brake torque and steering every physics step, switches the stop lights,
// and at start-up takes the stored paint, the centre of mass and the
// driving scene's car scale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/vehicle/WHeelGroup.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"

namespace qv {

class CarBase : public Component {
  QV_COMPONENT(CarBase)
 public:
  static CarBase* Instance;  ///< the car created most recently

  // ---- fields, in declared order ----
  /// What the garage calls the car: a model name that fits its body style.
  std::string carName;
  bool ActiveCar = true;        ///< the drive step runs only while set
  Vec3 CarScale = Vec3::one();  ///< local scale outside the menu scene
  float minTourq = 750;         ///< N*m per wheel: torque target without the accelerate test
  float maxTourq = 1000;        ///< N*m per wheel: torque target with the accelerate test
  float smoothTime = 0.25f;     ///< s, motor torque smoothing
  float maxBrake = 500;         ///< N*m per wheel: brake torque target
  float smoothBrake = 0.3f;     ///< s, brake torque smoothing
  float motorTorque = 0;        ///< current smoothed motor torque magnitude
  float brakeTorque = 0;        ///< current smoothed brake torque
  float maxSteeringAngle = 30;  ///< degrees at full steering input
  Ref<WHeelGroup> WG;
  Ref<GameObject> COM;                     ///< marker child: its local position is the centre of mass
  Ref<Rigidbody> _rigidbody;               ///< found at start
  float speedLimit = 12;                   ///< units/s at or above which the motor lets go
  Ref<GameObject> stopLights;              ///< brake lights
  std::shared_ptr<Material> stopMaterial;  ///< "_Intensity" 1 while braking, 0 while driving
  Ref<GameObject> backLights;              ///< reversing lights
  Ref<GameObject> frontLights;             ///< headlights
  float velocity = 0;                      ///< rate state shared by the torque and brake smoothing
  float speed = 0;                         ///< |body velocity| at the last physics step, units/s
  bool isPause = false;
  int32_t defaultColor = 0;  ///< palette index when no paint is stored
  std::shared_ptr<Material> _body_material;
  std::vector<Color> colors;  ///< the paint palette

  // ---- readers of the controls ----
  /// Drive direction: +1, -1 or 0 on the device; the "Vertical" axis in the editor.
  float GetSpeed();
  /// Whether the torque target is maxTourq.
  bool SpeedPress();
  bool GetBrake();
  /// Steer angle in degrees for this step (not clamped).
  float GetLR();

  void GameSystem_OnPauseGame() { isPause = true; }
  void GameSystem_OnContunieGame() { isPause = false; }

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

 private:
  void showStopLights(bool on);
};

}  // namespace qv
