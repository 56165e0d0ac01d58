// The UI model: rectangles anchored in their parent, texts with rich-text
// tags, images, buttons, toggles, sliders, a vertical scroll view and the
// on-screen steering wheel. The renderer draws it; tests and the driver read
// and press it headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace qv {

/// A call bound to a UI control: an operation of a component, with a fixed
/// argument or, for toggles and sliders, the control's new value.
struct Handler {
  Ref<Component> target;
  std::string method;
  Value argument;          ///< fixed argument; null = none
  bool passValue = false;  ///< pass the control's value instead
  void call(const Value& controlValue = Value()) const;
};

template <>
struct ValueConv<Handler> {
  static TypeDesc desc();
  static Value to(const Handler& h);
  static Handler from(const Value& v);
};

/// Rectangle of a UI object inside its parent's rectangle, in reference
/// pixels of a 1280x720 canvas (the canvas scales it to the window).
class UIRect : public Component {
  QV_COMPONENT(UIRect)
 public:
  Vec3 anchorMin{0.5f, 0.5f, 0};  ///< fractions of the parent (x, y)
  Vec3 anchorMax{0.5f, 0.5f, 0};
  Vec3 pivot{0.5f, 0.5f, 0};
  Vec3 anchoredPosition;        ///< offset of the pivot from the anchors
  Vec3 sizeDelta{100, 100, 0};  ///< size beyond the anchors' span
};

/// On a portrait window (taller than wide) its object and everything under
/// it are laid out in units `factor` times larger: sizes, offsets from the
/// anchors and texts. The canvas stays as wide as the landscape layout
/// there, so a read-out or a card drawn for landscape would come out at
/// little more than half its size on a phone held upright. A full-screen
/// panel with it grows its contents about the screen's centre.
class PortraitScale : public Component {
  QV_COMPONENT(PortraitScale)
 public:
  float factor = 1.5f;
};

/// The root of a UI tree; its rectangle is the whole screen.
class Canvas : public Component {
  QV_COMPONENT(Canvas)
 public:
  int sortingOrder = 0;
  Vec3 referenceResolution{1280, 720, 0};
};

class Text : public Component {
  QV_COMPONENT(Text)
 public:
  std::string text;
  int fontSize = 24;
  Color color = Color::black();
  std::string alignment = "center";  ///< "left", "center", "right"
  bool bold = false;
  bool richText = true;
  /// A dark edge and drop shadow that keep the text readable over the 3D
  /// view; fully transparent (the default) draws none.
  Color shadowColor = {0, 0, 0, 0};
  float shadowDistance = 2;  ///< reference pixels down and right
  const std::string& getText() const { return text; }
  void setText(std::string t) { text = std::move(t); }
};

class Image : public Component {
  QV_COMPONENT(Image)
 public:
  Color color = Color::white();
  std::shared_ptr<Sprite> sprite;
  /// Touches on pixels whose alpha is below this do not hit (0: every pixel hits).
  float alphaHitTestMinimumThreshold = 0;
  bool raycastTarget = true;
  /// Whether a touch at (u, v) of the rectangle, in [0, 1], hits the image.
  bool hitTest(float u, float v) const;
};

/// Colour states of a selectable control.
struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor = {0.96f, 0.96f, 0.96f, 1};
  Color pressedColor = {0.78f, 0.78f, 0.78f, 1};
  Color disabledColor = {0.78f, 0.78f, 0.78f, 0.5f};
};

class Button : public Component {
  QV_COMPONENT(Button)
 public:
  bool interactable = true;
  ColorBlock colors;
  std::vector<Handler> onClick;
  bool pressed = false;  ///< held down right now (drawn with pressedColor)

  /// Runs the click handlers as a tap would (the caller checks interactable).
  void click();
  void addListener(Handler h);
  void removeAllListeners() { onClick.clear(); }
  /// The tint the renderer applies for the current state.
  Color currentTint() const;
  Color getNormalColor() const { return colors.normalColor; }
  void setNormalColor(Color c) { colors.normalColor = c; }
  /// The tint while not interactable (a locked level, say).
  Color getDisabledColor() const { return colors.disabledColor; }
  void setDisabledColor(Color c) { colors.disabledColor = c; }
};

/// A control held down and released: the pedals. Calls its handlers with
/// true on press and false on release.
class HoldButton : public Component {
  QV_COMPONENT(HoldButton)
 public:
  bool interactable = true;
  std::vector<Handler> onPress;    ///< called with the argument, or true
  std::vector<Handler> onRelease;  ///< called with the argument, or false
  bool held = false;
  void press();
  void release();
};

class Toggle : public Component {
  QV_COMPONENT(Toggle)
 public:
  bool isOn = true;
  bool interactable = true;
  std::vector<Handler> onValueChanged;
  void set(bool on);  ///< raises onValueChanged when it changes
  void setIsOnWithoutNotify(bool on) { isOn = on; }
  bool getIsOn() const { return isOn; }
};

class Slider : public Component {
  QV_COMPONENT(Slider)
 public:
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  bool interactable = true;
  std::vector<Handler> onValueChanged;
  void set(float v);  ///< clamps; raises onValueChanged when it changes
  void setValueWithoutNotify(float v);
  float getValue() const { return value; }
};

/// A vertical scroll view; 1 is the top, 0 the bottom.
class ScrollRect : public Component {
  QV_COMPONENT(ScrollRect)
 public:
  float verticalNormalizedPosition = 1;
  float getVerticalNormalizedPosition() const { return verticalNormalizedPosition; }
  void setVerticalNormalizedPosition(float v) { verticalNormalizedPosition = clamp01(v); }
};

/// The on-screen steering wheel: dragged round by a finger, its value is the
/// turn as a signed fraction of the full turn, positive clockwise, and it
/// springs back to the centre when released.
class SteeringWheel : public Component {
  QV_COMPONENT(SteeringWheel)
 public:
  float maximumSteeringAngle = 200;  ///< degrees of wheel turn for value 1
  float releaseSpeed = 300;          ///< degrees per second back to centre
  float angle = 0;                   ///< current wheel turn, degrees, + clockwise
  bool held = false;
  float GetClampedValue() const;  ///< angle / maximumSteeringAngle in [-1, 1]
  void update() override;
};

/// Shows and hides another object from a control ("Later", "Close", page tabs).
class ShowHide : public Component {
  QV_COMPONENT(ShowHide)
 public:
  Ref<GameObject> target;
  void Show();
  void Hide();
  void Toggle();
};

/// UI state shared by all controls: the currently selected element.
class UISystem {
 public:
  Ref<GameObject> currentSelectedGameObject;
  /// Buttons and toggles a finger or the mouse has activated since start-up
  /// (not clicks made by code or the driver); the tap sound listens to it.
  uint64_t taps = 0;
};

}  // namespace qv
