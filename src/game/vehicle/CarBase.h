// The car's drive logic: turns the level run's controls into wheel torque,
// brake torque and steering every physics step.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class CarBase : public Component {
  QV_COMPONENT(CarBase)
 public:
  static CarBase* Instance;  ///< the car created most recently

  Ref<GameObject> stopLights;   ///< brake lights
  Ref<GameObject> backLights;   ///< reversing lights
  Ref<GameObject> frontLights;  ///< headlights
  float speed = 0;              ///< |body velocity| at the last physics step, units/s

  void awake() override;
};

}  // namespace qv
