// The driving scene on the desktop: the keyboard controls with the on-screen
// pedals, brake and wheel under the mouse alongside them, the gear indicator
// following the keys, and the pause key that also resumes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/DesktopControls.h"
#include "platform/physics/Physics.h"
#include "platform/services/Input.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// A position in the 1280 by 720 layout, with y growing upwards: the top of the steering wheel is
// at hub.y + 100.
struct Point {
  float x, y;
};

/// The window's frame without a window: the layout, the mouse (touch 0) on
/// the controls, the frame.
class DesktopDrivingTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    input().editorControls = true;  // the desktop's default: the keyboard drives
    // Installed here so that it is in place before a test calls play().
    DesktopDriving::install(rt());
  }
  Input& input() { return *rt().services.input; }
  // Builds the layout itself, so it can be called before the first step. EXPECT_NE does not end
  // the function, and ASSERT_NE cannot be used where a value is returned, so a missing element
  // yields the point 0, 0.
  Point centreOf(const std::string& name) {
    layout.build(rt(), 1280, 720);
    const UIElement* e = layout.find(find(name));
    EXPECT_NE(e, nullptr) << name;
    return e ? Point{(e->rect.x0 + e->rect.x1) * 0.5f, (e->rect.y0 + e->rect.y1) * 0.5f} : Point{};
  }
  void mouse(TouchPhase phase, Point p) { input().setTouch(0, phase, p.x, p.y); }
  // Adding 0.5 rounds to the nearest frame count, so a product just under a whole number loses no
  // frame: 0.1 s gives 6 frames and 1/60 s gives 1. Within a frame the order matters: the pointer
  // needs the fresh layout, the game then sees what the pointer did, and endFrame closes the input
  // last.
  void step(float s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) {
      layout.build(rt(), 1280, 720);
      pointer.process(rt(), layout);
      rt().frame(1.0f / 60.0f);
      input().endFrame();
    }
  }
  /// Heading about the vertical, degrees, positive clockwise seen from above.
  static float heading(GameObject* o) {
    // Forward along +z gives 0 and along +x gives 90; the result lies between -180 and 180.
    Vec3 f = o->forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  float forwardSpeed(GameObject* car) {
    // The projection on the car's nose is signed: negative in reverse, and near zero for a purely
    // sideways slide.
    return dot(car->getComponent<Rigidbody>()->velocity(), car->forward());
  }

  UILayout layout;
  UIPointer pointer;
};

TEST_F(DesktopDrivingTest, TheGasPedalUnderTheMouseDrivesAndTheBrakePedalStops) {
  GameManager& gm = play(1, 1);
  GameObject* car = gm._vehicles.get();
  step(1);  // settled on its wheels
  Vec3 start = car->position();
  // The press is sent once and then held: no further touch event follows during the 2 s, and the
  // pedal must still count as down at the end.
  mouse(TouchPhase::Began, centreOf("Accelerate"));
  step(2);
  EXPECT_TRUE(GameManager::accelerate);
  EXPECT_GT(dot(car->position() - start, car->forward()), 2.0f) << "the pedal drives the car forward";
  EXPECT_GT(forwardSpeed(car), 2.0f);
  mouse(TouchPhase::Ended, centreOf("Accelerate"));
  // Six frames let the release of the gas through before the same touch 0 presses the brake.
  step(0.1f);
  mouse(TouchPhase::Began, centreOf("Brake"));
  step(2);
  EXPECT_TRUE(GameManager::brake);
  EXPECT_LT(std::fabs(forwardSpeed(car)), 0.3f) << "the brake pedal stops it";
}

TEST_F(DesktopDrivingTest, TheWheelUnderTheMouseSteersWhileTheGasKeyDrives) {
  GameManager& gm = play(1, 1);
  GameObject* car = gm._vehicles.get();
  step(1);
  float before = heading(car);
  Point hub = centreOf("SteeringWheel");
  mouse(TouchPhase::Began, {hub.x, hub.y + 100});  // the top of the wheel
  step(1.0f / 60.0f);
  // Sine on x and cosine on y go clockwise from the top: 10 degrees is about (17, 98) from the
  // hub, 90 degrees is (100, 0), its right side. Each move gets its own frame.
  for (int deg = 10; deg <= 90; deg += 10) {
    float a = deg * kDeg2Rad;
    mouse(TouchPhase::Moved, {hub.x + 100 * std::sin(a), hub.y + 100 * std::cos(a)});
    step(1.0f / 60.0f);
  }
  // The touch is never ended, so the wheel stays turned while the key drives. Without this lock
  // the heading check below would have no cause to pass.
  ASSERT_GT(gm.steering_wheel->GetClampedValue(), 0.3f);
  input().setAxis("Vertical", 1);  // W held
  step(2);
  EXPECT_GT(heading(car) - before, 10.0f) << "a wheel turned clockwise turns the car right";
}

TEST_F(DesktopDrivingTest, ReversingWithTheKeysShowsTheReverseGear) {
  GameManager& gm = play(1, 1);
  GameObject* car = gm._vehicles.get();
  step(1);
  Vec3 start = car->position();
  input().setAxis("Vertical", -1);  // S held
  step(1.5f);
  // False means reverse; gearImage[0] is the D picture and gearImage[1] the R picture, and just
  // one of them is shown.
  EXPECT_FALSE(GameManager::gear);
  EXPECT_FALSE(gm.gearImage[0]->activeSelf());
  EXPECT_TRUE(gm.gearImage[1]->activeSelf()) << "R while reversing";
  EXPECT_LT(dot(car->position() - start, car->forward()), -0.5f) << "it goes backwards";
  input().setAxis("Vertical", 0);
  step(0.5f);
  EXPECT_TRUE(gm.gearImage[1]->activeSelf()) << "the gear stays where the keys left it";
  input().setAxis("Vertical", 1);  // W held
  step(0.2f);
  EXPECT_TRUE(GameManager::gear);
  EXPECT_TRUE(gm.gearImage[0]->activeSelf());
  EXPECT_FALSE(gm.gearImage[1]->activeSelf()) << "D driving forward";
}

TEST_F(DesktopDrivingTest, UnderTheDeviceControlsTheKeysLeaveTheGearAlone) {
  // SetUp switched the keyboard on, so this undoes it before the run starts. The same S key that
  // selects reverse in the test above must then leave gear true.
  input().editorControls = false;
  play(1, 1);
  input().setAxis("Vertical", -1);
  step(0.5f);
  EXPECT_TRUE(GameManager::gear);
}

// ---- pause key ----

class PauseKey : public GameFixture {};

TEST_F(PauseKey, PAndEscapePauseAndPressedAgainResume) {
  for (const char* key : {"P", "Escape"}) {
    SCOPED_TRACE(key);
    GameManager& gm = play(1, 1);
    auto keys = desktopShortcuts(rt());
    // Checked first, because indexing a map with a missing key would insert an empty entry, and
    // the call below would fail on it.
    ASSERT_TRUE(keys.count(key));
    keys[key]();
    seconds(0.5f);
    EXPECT_TRUE(gm._level_pause_panel->activeSelf());
    EXPECT_EQ(rt().time.timeScale, 0.0f);
    keys[key]();
    frames(1);
    EXPECT_FALSE(gm._level_pause_panel->activeSelf()) << "pressed again it resumes";
    EXPECT_EQ(rt().time.timeScale, 1.0f);
    keys[key]();
    seconds(0.5f);
    EXPECT_TRUE(gm._level_pause_panel->activeSelf()) << "and a third press pauses again";
    EXPECT_EQ(rt().time.timeScale, 0.0f);
    // The third press left the game paused, so time is set running again before the next key
    // starts its own run.
    rt().time.timeScale = 1;
  }
}

}  // namespace
}  // namespace qv
