// Moves its object forward at a constant speed; while a finger or the
// primary mouse button is down it yaws by the horizontal input (up to 45
// degrees either way), and when released it straightens out.
#pragma once

#include "platform/core/Component.h"

namespace qv {

class Controller : public Component {
  QV_COMPONENT(Controller)
 public:
  float speed = 100;  ///< forward speed, units per second, and yaw gain
  float y = 0;        ///< current yaw offset, degrees

  void update() override;
};

}  // namespace qv
