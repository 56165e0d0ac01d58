// Touches (and the mouse, which is touch 0) acting on the UI controls under
// them: buttons click on release over them, pedals hold while touched, the
// steering wheel turns with the finger, toggles flip, sliders and scroll
// views drag. Each finger keeps the control it first touched until it lifts,
// so a pedal and the wheel work at the same time.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/ui/UI.h"
#include "platform/ui/UILayout.h"

namespace qv {

class Input;
class Runtime;

class UIPointer {
 public:
  /// Feeds this frame's touches to the controls; call before the frame runs.
  void process(Runtime& rt, const UILayout& layout);
  /// Lets go of everything (the window lost its pointer, a scene was loaded).
  void releaseAll();
  /// Whether a finger holds a control (it is then not a touch on the 3D view).
  bool captures(int fingerId) const;

  /// Movement, in pixels, after which a touch that began on a control inside
  /// a scroll view scrolls it instead.
  static constexpr float kDragThreshold = 12;

 private:
  enum class Kind { Button, Hold, Toggle, Slider, Wheel, Scroll, Blocked };
  struct Capture {
    int finger = 0;
    Kind kind = Kind::Blocked;
    Ref<Component> control;
    Ref<GameObject> object;
    Ref<ScrollRect> scroll;  ///< the scroll view around the control, if any
    float startX = 0, startY = 0;
    float lastAngle = 0;  ///< wheel: finger angle about the centre, degrees clockwise from up
    float lastY = 0;      ///< scroll view: last finger height
  };

  void begin(Runtime& rt, const UILayout& layout, int finger, float x, float y);
  void move(const UILayout& layout, Capture& c, float x, float y);
  void end(const UILayout& layout, Capture& c, float x, float y, bool canceled);
  static void letGo(Capture& c);

  std::vector<Capture> captures_;
};

}  // namespace qv
