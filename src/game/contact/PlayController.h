// On the car: hands it to the camera rig when it starts, and marks the first
// object tagged "Collision" it bumps into by blinking it.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class PlayController : public Component {
  QV_COMPONENT(PlayController)
 public:
  Ref<GameObject> CollisionGameObject;  ///< the last "Collision" object touched
  bool collisionEnable = false;         ///< set once the first one was handed to the blinker

  void start() override;
  void onCollisionEnter(const Collision& c) override;
};

}  // namespace qv
