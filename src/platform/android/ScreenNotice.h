// A short message box at the bottom of the screen that goes away by itself:
// how the desktop stand-in of the device shows what a system dialog would.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace qv {

class Runtime;
class GameObject;

class ScreenNotice : public Component {
  QV_COMPONENT(ScreenNotice)
 public:
  float seconds = 6;  ///< real time it stays up
  float shown = 0;    ///< real time it has been up
  std::string title;
  std::string message;

  void update() override;

  /// Adds a notice to the active scene of `rt` and returns its root object.
  static GameObject* show(Runtime& rt, const std::string& title, const std::string& message,
                          float seconds = 6);
};

}  // namespace qv
