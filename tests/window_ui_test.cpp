// The UI on screen: where the shipped HUD lies at different window sizes,
// and touches (the mouse is touch 0) acting on its controls: pedals held
// while touched, the steering wheel turned by a finger, buttons clicking on
// release, panels blocking what lies under them, hidden controls letting go;
// and, on a small canvas, sliders, toggles and a scroll view.
#include <gtest/gtest.h>

#include <cmath>

#include "game/cameras/CamSystem.h"
#include "platform/audio/Audio.h"
#include "platform/services/Input.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

struct Point {
  float x, y;
};

Point centre(const ScreenRect& r) {
  return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

/// Frames with touches: lays out, hands the touches to the controls, runs the frame.
class Screen {
 public:
  Screen(Runtime& rt, int w = 1280, int h = 720) : rt_(rt), w_(w), h_(h) { layout.build(rt_, w_, h_); }
  Input& input() { return *rt_.services.input; }
  const ScreenRect& rectOf(const std::string& name) {
    layout.build(rt_, w_, h_);
    GameObject* o = rt_.find(name);
    EXPECT_NE(o, nullptr) << name;
    const UIElement* e = o ? layout.find(o) : nullptr;
    EXPECT_NE(e, nullptr) << name << " is not laid out";
    static ScreenRect none;
    return e ? e->rect : none;
  }
  void touch(int finger, TouchPhase phase, Point p) { input().setTouch(finger, phase, p.x, p.y); }
  void frame() {
    layout.build(rt_, w_, h_);
    pointer.process(rt_, layout);
    rt_.frame(1.0f / 60.0f);
    input().endFrame();
    layout.build(rt_, w_, h_);  // as the next frame will draw it
  }
  UILayout layout;
  UIPointer pointer;

 private:
  Runtime& rt_;
  int w_, h_;
};

class HudOnScreen : public GameFixture {};

TEST_F(HudOnScreen, TheLayoutScalesWithTheWindowAndKeepsControlsAtTheirEdges) {
  play(1, 1);
  struct Case {
    int w, h;
  } sizes[] = {{1280, 720}, {2560, 1440}, {1920, 720}, {1280, 1024}, {800, 450}};
  for (const Case& c : sizes) {
    Screen s(rt(), c.w, c.h);
    const float k = std::min(c.w / 1280.0f, c.h / 720.0f);
    EXPECT_NEAR(s.layout.scale(), k, 1e-4f);
    const ScreenRect clock = s.rectOf("ClockText");
    EXPECT_NEAR(centre(clock).x, c.w / 2.0f, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(centre(clock).y, c.h - 45 * k, 0.01f);
    EXPECT_NEAR(clock.width(), 220 * k, 0.01f);
    // Pinned to the top right and the bottom left corners, at the scaled distances.
    Point pause = centre(s.rectOf("PauseButton"));
    EXPECT_NEAR(pause.x, c.w - 60 * k, 0.01f);
    EXPECT_NEAR(pause.y, c.h - 45 * k, 0.01f);
    const ScreenRect wheel = s.rectOf("SteeringWheel");
    EXPECT_NEAR(centre(wheel).x, 170 * k, 0.01f);
    EXPECT_NEAR(centre(wheel).y, 170 * k, 0.01f);
    EXPECT_NEAR(wheel.width(), 260 * k, 0.01f);
  }
}

TEST_F(HudOnScreen, AFingerHoldsTheGasPedalUntilItLifts) {
  play(1, 1);
  Screen s(rt());
  Point gas = centre(s.rectOf("Accelerate"));
  s.touch(1, TouchPhase::Began, gas);
  s.frame();
  EXPECT_TRUE(GameManager::accelerate);
  for (int i = 0; i < 10; ++i) s.frame();
  EXPECT_TRUE(GameManager::accelerate) << "held while the finger stays";
  s.touch(1, TouchPhase::Ended, gas);
  s.frame();
  EXPECT_FALSE(GameManager::accelerate);
}

TEST_F(HudOnScreen, OneFingerOnThePedalAndAnotherTurningTheWheel) {
  GameManager& gm = play(1, 1);
  Screen s(rt());
  SteeringWheel& wheel = *gm.steering_wheel;
  Point gas = centre(s.rectOf("Accelerate"));
  Point hub = centre(s.rectOf("SteeringWheel"));
  s.touch(1, TouchPhase::Began, gas);
  s.touch(0, TouchPhase::Began, {hub.x, hub.y + 100});  // the mouse grabs the top of the wheel
  s.frame();
  EXPECT_TRUE(wheel.held);
  // A quarter turn clockwise, over the right side, in small moves.
  for (int deg = 10; deg <= 90; deg += 10) {
    float a = deg * kDeg2Rad;
    s.touch(0, TouchPhase::Moved, {hub.x + 100 * std::sin(a), hub.y + 100 * std::cos(a)});
    s.frame();
  }
  EXPECT_NEAR(wheel.angle, 90, 0.5f);
  EXPECT_NEAR(wheel.GetClampedValue(), 90 / wheel.maximumSteeringAngle, 0.01f) << "positive clockwise";
  EXPECT_TRUE(GameManager::accelerate) << "the pedal finger is untouched by the wheel finger";
  s.touch(0, TouchPhase::Ended, {hub.x + 100, hub.y});
  s.frame();
  EXPECT_FALSE(wheel.held);
  for (int i = 0; i < 30; ++i) s.frame();
  EXPECT_EQ(wheel.angle, 0) << "springs back to the centre when released";
  EXPECT_TRUE(GameManager::accelerate);
}

TEST_F(HudOnScreen, TheWheelStopsAtItsFullTurn) {
  GameManager& gm = play(1, 1);
  Screen s(rt());
  SteeringWheel& wheel = *gm.steering_wheel;
  Point hub = centre(s.rectOf("SteeringWheel"));
  s.touch(0, TouchPhase::Began, {hub.x, hub.y + 100});
  s.frame();
  for (int deg = -15; deg >= -720; deg -= 15) {
    float a = deg * kDeg2Rad;
    s.touch(0, TouchPhase::Moved, {hub.x + 100 * std::sin(a), hub.y + 100 * std::cos(a)});
    s.frame();
  }
  EXPECT_FLOAT_EQ(wheel.angle, -wheel.maximumSteeringAngle);
  EXPECT_FLOAT_EQ(wheel.GetClampedValue(), -1);
}

TEST_F(HudOnScreen, AButtonClicksOnReleaseOverItOnly) {
  GameManager& gm = play(1, 1);
  Screen s(rt());
  Button& speed = *find("SpeedButton")->getComponent<Button>();
  Point p = centre(s.rectOf("SpeedButton"));
  s.touch(0, TouchPhase::Began, p);
  s.frame();
  EXPECT_TRUE(speed.pressed);
  EXPECT_EQ(speed.currentTint(), speed.colors.pressedColor) << "drawn in its pressed colour";
  EXPECT_EQ(gm.Setspeed, 0) << "nothing happens until the finger lifts";
  s.touch(0, TouchPhase::Ended, p);
  s.frame();
  EXPECT_EQ(gm.Setspeed, 1);
  EXPECT_FALSE(speed.pressed);

  s.touch(0, TouchPhase::Began, p);
  s.frame();
  s.touch(0, TouchPhase::Moved, {p.x - 300, p.y - 300});
  s.frame();
  EXPECT_FALSE(speed.pressed) << "shown released while the finger is off it";
  s.touch(0, TouchPhase::Ended, {p.x - 300, p.y - 300});
  s.frame();
  EXPECT_EQ(gm.Setspeed, 1) << "released elsewhere: no click";
}

TEST_F(HudOnScreen, TheCameraButtonCyclesTheViewsByTouch) {
  play(1, 1);
  Screen s(rt());
  Point p = centre(s.rectOf("CameraButton"));
  s.touch(0, TouchPhase::Began, p);
  s.frame();
  s.touch(0, TouchPhase::Ended, p);
  s.frame();
  EXPECT_EQ(CamSystem::Instance->GetActiveName(), "HighChaseView");
}

TEST_F(HudOnScreen, APanelOverTheControlsTakesTheTouch) {
  GameManager& gm = play(1, 1);
  Screen s(rt());
  Point gas = centre(s.rectOf("Accelerate"));
  gm._level_pause_panel->setActive(true);
  s.touch(1, TouchPhase::Began, gas);
  s.frame();
  EXPECT_FALSE(GameManager::accelerate);
}

TEST_F(HudOnScreen, AControlHiddenWhileHeldLetsGo) {
  GameManager& gm = play(1, 1);
  gm.ChangeControl();  // the button scheme
  Screen s(rt());
  Point right = centre(s.rectOf("RightButton"));
  s.touch(1, TouchPhase::Began, right);
  s.frame();
  EXPECT_EQ(gm.axisValue, 1);
  gm.ChangeControl();  // tilt: the buttons go away under the finger
  s.frame();
  EXPECT_EQ(gm.axisValue, 0) << "no direction stays held";
  s.touch(1, TouchPhase::Ended, right);
  s.frame();
  EXPECT_EQ(gm.axisValue, 0);
}

// ---- sliders, toggles and a scroll view on a small canvas ----

class SmallCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    Services sv = Services::headless();
    sv.log->echoToStderr = false;
    rt = std::make_unique<Runtime>(std::move(sv));
    canvas = rt->createObject("Canvas");
    canvas->addComponent<Canvas>();
    stretch(canvas->addComponent<UIRect>());
  }
  static void stretch(UIRect* r) {
    r->anchorMin = {0, 0, 0};
    r->anchorMax = {1, 1, 0};
    r->sizeDelta = {0, 0, 0};
  }
  /// A rectangle anchored at the bottom left of its parent, at (x, y), size (w, h).
  GameObject* box(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
    GameObject* o = rt->createObject(name, parent);
    auto* r = o->addComponent<UIRect>();
    r->anchorMin = r->anchorMax = {0, 0, 0};
    r->pivot = {0, 0, 0};
    r->anchoredPosition = {x, y, 0};
    r->sizeDelta = {w, h, 0};
    o->addComponent<Image>();
    return o;
  }
  /// A button whose click starts an audio source, so a click can be seen.
  AudioSource* clickProbe(GameObject* button) {
    GameObject* probe = rt->createObject("probe");
    auto* src = probe->addComponent<AudioSource>();
    Handler h;
    h.target = src;
    h.method = "Play";
    button->addComponent<Button>()->onClick.push_back(h);
    return src;
  }

  std::unique_ptr<Runtime> rt;
  GameObject* canvas = nullptr;
};

TEST_F(SmallCanvas, ASliderFollowsTheFingerAndItsFillShowsTheValue) {
  GameObject* o = box("slider", canvas, 100, 100, 400, 20);
  auto* slider = o->addComponent<Slider>();
  slider->minValue = -80;
  slider->maxValue = 0;
  slider->value = -80;
  GameObject* fill = box("fill", o, 0, 0, 400, 20);
  Screen s(*rt);
  s.touch(0, TouchPhase::Began, {200, 110});
  s.frame();
  EXPECT_NEAR(slider->value, -60, 1e-3f);
  s.touch(0, TouchPhase::Moved, {400, 500});  // off the track vertically: still dragging
  s.frame();
  EXPECT_NEAR(slider->value, -20, 1e-3f);
  s.touch(0, TouchPhase::Moved, {900, 110});
  s.frame();
  EXPECT_EQ(slider->value, 0) << "clamped at the end";
  s.touch(0, TouchPhase::Ended, {900, 110});
  slider->value = -40;
  s.frame();
  EXPECT_NEAR(s.layout.find(fill)->rect.width(), 200, 1e-3f) << "half way: half the fill";
}

TEST_F(SmallCanvas, AToggleFlipsOnATapAndShowsItsCheckMarkOnlyWhenOn) {
  GameObject* o = box("toggle", canvas, 100, 100, 60, 60);
  auto* toggle = o->addComponent<Toggle>();
  GameObject* check = box("check", o, 10, 10, 40, 40);
  Screen s(*rt);
  EXPECT_TRUE(s.layout.find(check)->visible);
  s.touch(0, TouchPhase::Began, {130, 130});
  s.frame();
  EXPECT_TRUE(toggle->isOn) << "flips on release";
  s.touch(0, TouchPhase::Ended, {130, 130});
  s.frame();
  EXPECT_FALSE(toggle->isOn);
  EXPECT_FALSE(s.layout.find(check)->visible);
  s.touch(0, TouchPhase::Began, {130, 130});
  s.frame();
  s.touch(0, TouchPhase::Ended, {130, 130});
  s.frame();
  EXPECT_TRUE(toggle->isOn);
}

TEST_F(SmallCanvas, AScrollViewDragsItsContentAndATapStillClicksInsideIt) {
  GameObject* view = box("view", canvas, 100, 100, 300, 200);
  auto* scroll = view->addComponent<ScrollRect>();
  GameObject* content = box("content", view, 0, -400, 300, 600);  // 600 tall in a 200 view
  GameObject* item = box("item", content, 50, 520, 200, 60);      // near the content's top
  AudioSource* clicked = clickProbe(item);
  Screen s(*rt);
  // At 1 the content's top meets the view's top.
  EXPECT_NEAR(s.layout.find(content)->rect.y1, 300, 1e-3f);
  Point p = centre(s.layout.find(item)->rect);
  s.touch(0, TouchPhase::Began, p);
  s.frame();
  s.touch(0, TouchPhase::Ended, p);
  s.frame();
  EXPECT_TRUE(clicked->isPlaying()) << "a tap on an item clicks it";
  clicked->Stop();

  // A drag up by 100 of the 400 the content can move.
  s.touch(0, TouchPhase::Began, p);
  s.frame();
  for (int i = 1; i <= 4; ++i) {
    s.touch(0, TouchPhase::Moved, {p.x, p.y + 25 * i});
    s.frame();
  }
  s.touch(0, TouchPhase::Ended, {p.x, p.y + 100});
  s.frame();
  EXPECT_NEAR(scroll->verticalNormalizedPosition, 1 - 100.0f / 400, 0.01f) << "the whole drag counts";
  EXPECT_FALSE(clicked->isPlaying()) << "a drag does not click";
  EXPECT_GT(s.layout.find(content)->rect.y1, 300 + 80) << "the content moved up";
  EXPECT_TRUE(s.layout.find(item)->clipped);
}

TEST_F(SmallCanvas, APortraitScaleGrowsItsPartOfTheLayoutOnAnUprightWindowOnly) {
  // A read-out pinned 20 units in from the top left, with a text and a
  // button in it; 720x1280 lays the canvas out at 0.5625 pixels a unit.
  GameObject* card = rt->createObject("card", canvas);
  auto* r = card->addComponent<UIRect>();
  r->anchorMin = r->anchorMax = r->pivot = {0, 1, 0};
  r->anchoredPosition = {20, -20, 0};
  r->sizeDelta = {300, 100, 0};
  card->addComponent<PortraitScale>()->factor = 1.6f;
  GameObject* button = box("button", card, 10, 10, 120, 40);
  AudioSource* clicked = clickProbe(button);
  struct Case {
    int w, h;
    float unit;  // pixels a unit inside the card
  } cases[] = {{1280, 720, 1}, {1280, 576, 0.8f}, {720, 1280, 0.5625f * 1.6f}};
  for (const Case& c : cases) {
    Screen s(*rt, c.w, c.h);
    const UIElement* e = s.layout.find(card);
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_NEAR(e->rect.x0, 20 * c.unit, 1e-3f) << "its offset from the corner grows with it";
    EXPECT_NEAR(e->rect.y1, c.h - 20 * c.unit, 1e-3f);
    EXPECT_NEAR(e->rect.width(), 300 * c.unit, 1e-3f);
    EXPECT_NEAR(e->pixelsPerUnit, c.unit, 1e-4f) << "and its texts";
    const ScreenRect& b = s.layout.find(button)->rect;
    EXPECT_NEAR(b.x0 - e->rect.x0, 10 * c.unit, 1e-3f) << "what lies in it grows about it";
    EXPECT_NEAR(b.width(), 120 * c.unit, 1e-3f);
    // A tap lands where the button is drawn.
    Point p = centre(b);
    s.touch(0, TouchPhase::Began, p);
    s.frame();
    s.touch(0, TouchPhase::Ended, p);
    s.frame();
    EXPECT_TRUE(clicked->isPlaying()) << "a tap on the grown button clicks it";
    clicked->Stop();
  }
}

}  // namespace
}  // namespace qv
