/*
 * Registers the UI components' fields and methods by name and implements how the controls behave.
 * Toggles, sliders and hold buttons store their new state first and then run a copy of their
 * handler list, so a handler reads the new state and may change the list while it is being run.
 * Each Handler passes its target, method name and arguments to callMethod. Nothing here draws or
 * finds what lies under a finger.
 */
#include "platform/ui/UI.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/services/Log.h"

namespace qv {

void Handler::call(const Value& controlValue) const {
  Component* c = target.get();
  if (!c || method.empty()) return;
  ValueList args;
  // passValue outranks the fixed argument. With neither, the method is called with an empty
  // argument list.
  if (passValue)
    args.push_back(controlValue);
  else if (!argument.isNull())
    args.push_back(argument);
  // A handler that throws a standard exception is logged here, so the remaining handlers in the
  // control's loop still run.
  try {
    callMethod(c, method, args);
  } catch (const std::exception& e) {
    logInfo("UI handler " + c->type().name + "." + method + " failed: " + e.what());
  }
}

TypeDesc ValueConv<Handler>::desc() {
  return {Kind::Handler};
}

// The order target, method, argument, passValue is the stored form; from() reads the entries by
// position, so change both together.
Value ValueConv<Handler>::to(const Handler& h) {
  return Value(ValueList{Value(h.target), Value(h.method), h.argument, Value(h.passValue)});
}

Handler ValueConv<Handler>::from(const Value& v) {
  const auto& l = v.as<ValueList>();
  Handler h;
  // Missing entries keep the Handler defaults, so a shorter list is accepted. A first entry of
  // another type leaves the target empty, and call() then does nothing.
  if (l.size() > 0 && l[0].is<Ref<Component>>()) h.target = l[0].as<Ref<Component>>();
  if (l.size() > 1) h.method = l[1].toString();
  if (l.size() > 2) h.argument = l[2];
  if (l.size() > 3) h.passValue = l[3].toBool();
  return h;
}

QV_DEFINE_COMPONENT(UIRect, Component)
void UIRect::reflect(ClassBuilder<UIRect>& r) {
  r.field("anchorMin", &UIRect::anchorMin)
      .field("anchorMax", &UIRect::anchorMax)
      .field("pivot", &UIRect::pivot)
      .field("anchoredPosition", &UIRect::anchoredPosition)
      .field("sizeDelta", &UIRect::sizeDelta);
}

QV_DEFINE_COMPONENT(PortraitScale, Component)
void PortraitScale::reflect(ClassBuilder<PortraitScale>& r) {
  r.field("factor", &PortraitScale::factor, range(0.25f, 4));
}

QV_DEFINE_COMPONENT(Canvas, Component)
void Canvas::reflect(ClassBuilder<Canvas>& r) {
  r.field("sortingOrder", &Canvas::sortingOrder).field("referenceResolution", &Canvas::referenceResolution);
}

QV_DEFINE_COMPONENT(Text, Component)
void Text::reflect(ClassBuilder<Text>& r) {
  r.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("bold", &Text::bold)
      .field("richText", &Text::richText)
      .field("shadowColor", &Text::shadowColor)
      .field("shadowDistance", &Text::shadowDistance);
}

QV_DEFINE_COMPONENT(Image, Component)
void Image::reflect(ClassBuilder<Image>& r) {
  r.field("color", &Image::color)
      .field("sprite", &Image::sprite)
      .field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold)
      .field("raycastTarget", &Image::raycastTarget);
}

bool Image::hitTest(float u, float v) const {
  if (!raycastTarget) return false;
  if (alphaHitTestMinimumThreshold <= 0) return true;
  // The tint's alpha counts as well as the sprite's: 0.8 in the sprite times 0.5 in the color
  // gives 0.4, which misses at a threshold of 0.5. Without a sprite the tint's alpha alone
  // decides.
  float a = (sprite ? sprite->alphaAt(u, v) : 1.0f) * color.a;
  return a >= alphaHitTestMinimumThreshold;
}

QV_DEFINE_COMPONENT(Button, Component)
void Button::reflect(ClassBuilder<Button>& r) {
  // The two tints sit inside colors, so they are registered through accessors instead of a direct
  // member pointer.
  r.field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .property("normalColor", &Button::getNormalColor, &Button::setNormalColor)
      .property("disabledColor", &Button::getDisabledColor, &Button::setDisabledColor);
}

void Button::click() {
  // Copy first: a handler may rebuild this button's listeners.
  std::vector<Handler> handlers = onClick;
  for (const Handler& h : handlers) h.call();
}

void Button::addListener(Handler h) {
  onClick.push_back(std::move(h));
}

Color Button::currentTint() const {
  // Disabled is tested first, so a button switched off while pressed shows the disabled tint.
  if (!interactable) return colors.disabledColor;
  if (pressed) return colors.pressedColor;
  return colors.normalColor;
}

QV_DEFINE_COMPONENT(HoldButton, Component)
void HoldButton::reflect(ClassBuilder<HoldButton>& r) {
  r.field("interactable", &HoldButton::interactable)
      .field("onPress", &HoldButton::onPress)
      .field("onRelease", &HoldButton::onRelease)
      .field("held", &HoldButton::held);
}

void HoldButton::press() {
  if (held) return;
  // Set before the handlers run, so a handler that calls press() again returns at the guard
  // instead of recursing.
  held = true;
  std::vector<Handler> hs = onPress;
  // Handlers with passValue receive true; the others get their fixed argument, or none when it is
  // null.
  for (const Handler& h : hs) h.passValue ? h.call(Value(true)) : h.call();
}

void HoldButton::release() {
  if (!held) return;
  held = false;
  std::vector<Handler> hs = onRelease;
  for (const Handler& h : hs) h.passValue ? h.call(Value(false)) : h.call();
}

QV_DEFINE_COMPONENT(Toggle, Component)
void Toggle::reflect(ClassBuilder<Toggle>& r) {
  r.field("isOn", &Toggle::isOn)
      .field("interactable", &Toggle::interactable)
      .field("onValueChanged", &Toggle::onValueChanged);
}

void Toggle::set(bool on) {
  // Setting the same state raises nothing, which also ends the loop when a handler sets the toggle
  // to the value it was just given.
  if (on == isOn) return;
  isOn = on;
  std::vector<Handler> hs = onValueChanged;
  for (const Handler& h : hs) h.call(Value(on));
}

QV_DEFINE_COMPONENT(Slider, Component)
void Slider::reflect(ClassBuilder<Slider>& r) {
  r.field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("value", &Slider::value)
      .field("interactable", &Slider::interactable)
      .field("onValueChanged", &Slider::onValueChanged);
}

void Slider::setValueWithoutNotify(float v) {
  // std::clamp requires minValue not to exceed maxValue; the same holds in set().
  value = std::clamp(v, minValue, maxValue);
}

void Slider::set(float v) {
  float nv = std::clamp(v, minValue, maxValue);
  // Compared after clamping: in a range of 0 to 1 with the value already at 1, set(1.5) becomes 1
  // and raises nothing.
  if (nv == value) return;
  value = nv;
  std::vector<Handler> hs = onValueChanged;
  // Passes the local nv, so every handler in this round gets the same number even if one of them
  // moves the slider.
  for (const Handler& h : hs) h.call(Value(nv));
}

QV_DEFINE_COMPONENT(ScrollRect, Component)
void ScrollRect::reflect(ClassBuilder<ScrollRect>& r) {
  r.field("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition);
}

QV_DEFINE_COMPONENT(SteeringWheel, Component)
void SteeringWheel::reflect(ClassBuilder<SteeringWheel>& r) {
  r.field("maximumSteeringAngle", &SteeringWheel::maximumSteeringAngle)
      .field("releaseSpeed", &SteeringWheel::releaseSpeed)
      .field("angle", &SteeringWheel::angle)
      .field("held", &SteeringWheel::held)
      .method("GetClampedValue", &SteeringWheel::GetClampedValue);
}

float SteeringWheel::GetClampedValue() const {
  // Avoids dividing by zero. With a maximum of 200, an angle of 50 gives 0.25 and -250 is held at
  // -1.
  if (maximumSteeringAngle <= 0) return 0;
  return std::clamp(angle / maximumSteeringAngle, -1.0f, 1.0f);
}

void SteeringWheel::update() {
  if (held) return;
  // Springs back to the centre in real time, as a wheel under the thumb would.
  float step = releaseSpeed * runtime().time.unscaledDeltaTime;
  // The last step lands exactly on 0 instead of swinging past it. At 300 degrees per second and a
  // frame of 1/60 s the step is 5, so an angle of 12 goes to 7, 2 and then 0.
  if (std::fabs(angle) <= step)
    angle = 0;
  else
    angle -= step * (angle > 0 ? 1.0f : -1.0f);
}

QV_DEFINE_COMPONENT(ShowHide, Component)
void ShowHide::reflect(ClassBuilder<ShowHide>& r) {
  r.field("target", &ShowHide::target)
      .method("Show", &ShowHide::Show)
      .method("Hide", &ShowHide::Hide)
      .method("Toggle", &ShowHide::Toggle);
}

// With no target, Show, Hide and Toggle do nothing.
void ShowHide::Show() {
  if (target) target->setActive(true);
}
void ShowHide::Hide() {
  if (target) target->setActive(false);
}
void ShowHide::Toggle() {
  // Flips the object's own active flag, whatever the state of its parents.
  if (target) target->setActive(!target->activeSelf());
}

}  // namespace qv
