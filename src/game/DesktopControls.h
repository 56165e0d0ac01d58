// The desktop's own ways into the driving scene: shortcut keys that press the
// HUD's buttons, and, under the keyboard controls, the on-screen pedals, brake
// and wheel working with the mouse alongside the keys.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/core/Component.h"

namespace qv {

class Runtime;

/// The window's shortcut keys by key name ("C", "P", ...). Each presses the
/// HUD button a tap would, so a key does exactly what the tap does; P and
/// Escape pause, and resume while the pause panel is open.
std::map<std::string, std::function<void()>> desktopShortcuts(Runtime& rt);

/// Under the keyboard ("editor") controls the car reads the keyboard's axes
/// and the Space key. Once every physics step, ahead of the car, this hands
/// it the on-screen controls the same way: the held gas pedal as full travel
/// in the gear shown, the brake pedal as Space, the steering wheel (or the
/// arrow buttons) as the steering axis. The keys choose the gear as the gear
/// button would: reversing with S or Down shows R and the reversing lights,
/// driving forward shows D. Under the device controls it does nothing.
class DesktopDriving : public Component {
  QV_COMPONENT(DesktopDriving)
 public:
  void fixedUpdate() override;
  void onDestroy() override;

  /// Adds one on an object that outlives scene loads. Call before the first
  /// scene loads: it then steps before any car.
  static DesktopDriving* install(Runtime& rt);
};

}  // namespace qv
