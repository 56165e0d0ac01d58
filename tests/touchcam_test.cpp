// The touch-driven cameras: the garage's orbit camera, pinch and wheel
// zoom, the touch mover and the alpha-tested buttons.
#include <gtest/gtest.h>

#include "game/cameras/ButtonEdgeDetection.h"
#include "game/cameras/Controller.h"
#include "game/cameras/GarageOrbit.h"
#include "game/cameras/PanZoom.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// step() advances the game by this much, so per-second rates are multiplied by it below: the idle
// turn of 4 degrees a second comes to 4 / 60, about 0.067 degrees, a frame.
constexpr float kDt = 1.0f / 60.0f;

class TouchCams : public GameFixture {
 protected:
  Input& input() { return *rt().services.input; }
  // Runs the pending starts but no frame, so a test can read the angles the camera starts with
  // before the idle turn has moved them.
  garageOrbit& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    auto* orbit = rt().findObjectOfType<garageOrbit>();
    EXPECT_NE(orbit, nullptr);
    return *orbit;
  }
  /// A frame as the window runs it: input of this frame, then the frame, then input ages.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      rt().frame(kDt);
      // Comes after the frame so that the game sees this frame's touches first. Tests therefore
      // set their touches before calling step(), and a movement counts for one frame.
      input().endFrame();
    }
  }
  void fingerDown(int id, float x, float y) { input().setTouch(id, TouchPhase::Began, x, y); }
  void fingerMove(int id, float x, float y) { input().setTouch(id, TouchPhase::Moved, x, y); }
  void fingerUp(int id, float x, float y) { input().setTouch(id, TouchPhase::Ended, x, y); }
};

TEST(ClampAngle, WrapsOnceThenClamps) {
  // The angle is brought back by a single turn of 360 and then clamped: -400 becomes -40 and is
  // clamped to -20, 370 becomes 10, and 800 becomes 440, still too large, so it ends at the
  // maximum of 360.
  struct Case {
    float angle, min, max, expected;
  } cases[] = {{-400, -20, 80, -20}, {370, -20, 80, 10},    {45, 20, 25, 25},    {22, 20, 25, 22},
               {-370, -20, 80, -10}, {800, -360, 360, 360}, {-20, -20, 80, -20}, {80.5f, -20, 80, 80}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(garageOrbit::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST_F(TouchCams, StartsAtItsAuthoredAnglesAndKeepsTheLastOnesForTheNextVisit) {
  garageOrbit& orbit = openMenu();
  EXPECT_EQ(rt().time.targetFrameRate, 60);
  EXPECT_FALSE(orbit.orbitEn);
  EXPECT_EQ(orbit.rotationXAxis, orbit.defaultAngle.x);
  EXPECT_EQ(orbit.rotationYAxis, orbit.defaultAngle.y);
  // Half a second of idle turn moves the yaw about 2 degrees, so the angles saved on leaving
  // differ from the authored ones.
  step(30);
  float pitch = orbit.rotationXAxis, yaw = orbit.rotationYAxis;
  GameManager& gm = play(1, 1);  // leaving the menu
  (void)gm;
  EXPECT_EQ(prefs().getFloat("XAIX"), pitch);
  EXPECT_EQ(prefs().getFloat("YAIX"), yaw);
  // The expected value is 0, so the key is checked by itself first; a stored zero could otherwise
  // look the same as a key that was not written.
  ASSERT_TRUE(prefs().hasKey("DISTANCE"));
  EXPECT_EQ(prefs().getFloat("DISTANCE"), 0.0f);
  // The scene was loaded anew, so the camera is fetched again. No frame has run since its start,
  // which is why the angles can be compared exactly.
  garageOrbit& again = openMenu();
  EXPECT_EQ(again.rotationXAxis, pitch);
  EXPECT_EQ(again.rotationYAxis, yaw);
}

TEST_F(TouchCams, TheCameraSitsOnItsOrbitLookingAtThePivot) {
  garageOrbit& orbit = openMenu();
  step(1);
  GameObject* cam = orbit.gameObject();
  Vec3 pivot = cam->parent()->position();
  EXPECT_NEAR(distance(cam->position(), pivot), orbit.distance, 1e-3f);
  // Both vectors have unit length, so a dot product above 0.9999 means the view is less than about
  // 0.8 degrees off the pivot.
  EXPECT_GT(dot(cam->forward(), (pivot - cam->position()).normalized()), 0.9999f);
  EXPECT_GT(cam->position().y, pivot.y) << "a positive pitch looks down from above";
}

TEST_F(TouchCams, InTheMenuItTurnsByItselfAndEasesThePitchIntoItsBand) {
  garageOrbit& orbit = openMenu();
  orbit.rotationXAxis = 40;
  float yaw = orbit.rotationYAxis;
  step(1);
  // The pitch covers the gap to 25 at a rate of 2 per second: from 40, the first frame takes off
  // 15 * 2 / 60 = 0.5 and leaves 39.5.
  EXPECT_NEAR(orbit.rotationXAxis, 40 + (25 - 40) * 2 * kDt, 1e-4f);
  EXPECT_NEAR(orbit.rotationYAxis, yaw + 4 * kDt, 1e-4f);
  step(59);
  EXPECT_NEAR(orbit.rotationYAxis, yaw + 4, 1e-3f) << "4 degrees a second";
  // Each frame leaves 29/30 of the gap, so the pitch nears 25 without jumping; ten more seconds
  // bring the rest far below the tolerance.
  step(600);
  EXPECT_NEAR(orbit.rotationXAxis, 25, 0.01f);
}

TEST_F(TouchCams, ADragSpinsTheOrbitOnlyWhileOrbitingIsOn) {
  garageOrbit& orbit = openMenu();
  float yaw = orbit.rotationYAxis, pitch = orbit.rotationXAxis;
  // Orbiting off: the drag does nothing, and the finger stops the idle turn.
  fingerDown(0, 600, 300);
  step(1);
  for (int i = 1; i <= 10; ++i) {
    fingerMove(0, 600 + 10.0f * i, 300);
    step(1);
  }
  EXPECT_EQ(orbit.rotationYAxis, yaw);
  EXPECT_EQ(orbit.rotationXAxis, pitch);
  fingerUp(0, 700, 300);
  step(1);

  // The garage's drag area switches it on while it is held.
  GameObject* area = find("GarageButton");
  area->getComponent<Button>()->click();
  auto* hold = find("OrbitArea")->getComponent<HoldButton>();
  // The hold button is pressed directly, without a pointer, so the touch below only supplies the
  // movement while orbitEn comes from the button.
  hold->press();
  EXPECT_TRUE(orbit.orbitEn);
  yaw = orbit.rotationYAxis;
  fingerDown(0, 600, 300);
  // The touch needs a frame of its own as Began, so that the next position counts as a movement of
  // 20 px from a known start.
  step(1);
  fingerMove(0, 620, 300);  // 20 px to the right in one frame
  step(1);
  float kick = 20 * orbit.xSpeed * kDt * 0.025f;
  EXPECT_NEAR(orbit.rotationYAxis, yaw + kick, 1e-4f);
  // The yaw gets the whole kick and only then is the velocity damped, so what remains for the next
  // frame is the kick less the share kDt * smoothTime.
  EXPECT_NEAR(orbit.velocityX, kick * (1 - kDt * orbit.smoothTime), 1e-5f);
  fingerUp(0, 620, 300);
  hold->release();
  EXPECT_FALSE(orbit.orbitEn);
  step(1);
  // Momentum carries on after the finger lifts and dies away.
  float afterLift = orbit.rotationYAxis;
  step(1);
  // The idle turn alone would give 4 * kDt in this frame; anything beyond it is momentum.
  EXPECT_GT(orbit.rotationYAxis - afterLift, 4 * kDt);
  step(600);
  EXPECT_LT(std::fabs(orbit.velocityX), 1e-4f);
}

TEST_F(TouchCams, OnlyAFingerHeldOnTheOrbitAreaSpinsTheGarageCamera) {
  garageOrbit& orbit = openMenu();
  // Fingers go through the laid-out controls, as on the phone.
  UILayout layout;
  UIPointer pointer;
  // The order matters: the layout must match the current page before the pointer looks up what
  // lies under the finger, and the hold button must have switched orbitEn before the camera's
  // frame reads it.
  auto frame = [&] {
    layout.build(rt(), 1280, 720);
    pointer.process(rt(), layout);
    step(1);
  };
  if (GameObject* calendar = find("RewardsCanvas"); calendar && calendar->activeInHierarchy())
    find("CloseWindowButton")->getComponent<Button>()->click();
  find("GarageButton")->getComponent<Button>()->click();
  frame();
  // Looked up after frame(), which builds the layout. The coordinates are copied out at once,
  // because the next frame() builds the layout again.
  const UIElement* area = layout.find(find("OrbitArea"));
  ASSERT_NE(area, nullptr);
  const float x = (area->rect.x0 + area->rect.x1) / 2, y = (area->rect.y0 + area->rect.y1) / 2;
  const float outsideY = area->rect.y1 + 40;  // above the area, over no control
  const float kick = 20 * orbit.xSpeed * kDt * 0.025f;

  struct Drag {
    const char* what;
    float startY;
    bool spins;
  } drags[] = {
      {"first drag on the area", y, true},
      {"a drag beside the area after the first has lifted", outsideY, false},
      {"a second drag on the area", y, true},
      {"another drag beside it", outsideY, false},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.what);
    // Clears the momentum of the previous drag; otherwise it would add to this kick, or show up as
    // a spin in a drag that should cause none.
    orbit.velocityX = 0;
    fingerDown(0, x, d.startY);
    frame();
    EXPECT_EQ(orbit.orbitEn, d.spins) << "while the finger is down";
    fingerMove(0, x + 20, d.startY);
    frame();
    EXPECT_NEAR(orbit.velocityX, d.spins ? kick * (1 - kDt * orbit.smoothTime) : 0.0f, 1e-5f);
    fingerUp(0, x + 20, d.startY);
    frame();
    EXPECT_FALSE(orbit.orbitEn) << "lifting the finger switches orbiting off";
  }
}

TEST_F(TouchCams, DraggingFarDownNeverTakesThePitchPastItsLimit) {
  garageOrbit& orbit = openMenu();
  orbit.isDrag(true);
  fingerDown(0, 600, 700);
  step(1);
  for (int i = 1; i <= 60; ++i) {
    fingerMove(0, 600, 700 - 40.0f * i);
    step(1);
    // Checked in each frame, so an overshoot that is corrected a frame later would also fail.
    ASSERT_LE(orbit.rotationXAxis, orbit.yMaxLimit);
  }
  EXPECT_FLOAT_EQ(orbit.rotationXAxis, 80);
}

TEST_F(TouchCams, TwoFingersZoomInTheGarageAndLeaveTheOrbitAlone) {
  garageOrbit& orbit = openMenu();
  find("GarageButton")->getComponent<Button>()->click();
  auto* zoom = find("GaragePage")->getComponent<PanZoom>();
  ASSERT_NE(zoom, nullptr);
  Camera* cam = Camera::main();
  ASSERT_EQ(cam->gameObject(), orbit.gameObject());
  cam->fieldOfView = 50;
  // Orbiting is on, so it must be the second finger, not the switch, that keeps the camera from
  // turning.
  orbit.isDrag(true);
  fingerDown(0, 500, 300);
  fingerDown(1, 700, 300);
  step(1);
  float yaw = orbit.rotationYAxis;
  // The fingers go from 200 px to 300 px apart, and the view from 50 to 48 degrees.
  fingerMove(0, 450, 300);
  fingerMove(1, 750, 300);  // 100 px further apart
  step(1);
  EXPECT_NEAR(cam->fieldOfView, 48, 1e-4f) << "zoom(1) narrows the view by 2 degrees";
  EXPECT_EQ(orbit.velocityX, 0.0f);
  EXPECT_EQ(orbit.rotationYAxis, yaw) << "no idle turn while fingers are down";

  input().setAxis("Mouse ScrollWheel", -3);
  step(1);
  // A wheel value of -3 widens the view by 6 degrees, 48 + 6 = 54. The fingers are still down but
  // have not moved, so the pinch adds nothing more.
  EXPECT_NEAR(cam->fieldOfView, 54, 1e-4f);
  input().setAxis("Mouse ScrollWheel", 0);
  // The limits hold every frame, with or without input.
  cam->fieldOfView = 100;
  step(1);
  EXPECT_EQ(cam->fieldOfView, zoom->zoomOutMax);
  cam->fieldOfView = 1;
  step(1);
  EXPECT_EQ(cam->fieldOfView, zoom->zoomOutMin);
}

TEST_F(TouchCams, InTheDrivingSceneTheOrbitFreezesAtTheLevelsEnd) {
  GameManager& gm = play(1, 1);
  GameObject* pivot = rt().createObject("OrbitPivot");
  GameObject* cam = rt().createObject("OrbitCam", pivot);
  auto* orbit = cam->addComponent<garageOrbit>();
  orbit->target = Ref<GameObject>(pivot);
  orbit->distance = 5;
  orbit->saveEn = false;
  step(1);
  orbit->velocityX = 3;
  step(1);
  // The velocity is added in degrees per frame, not scaled by time. An idle turn would have pushed
  // the yaw past 3 by at least 4 / 60.
  EXPECT_NEAR(orbit->rotationYAxis, 3, 1e-5f) << "no idle turn outside the menu";
  gm.isCompleted = true;
  float yaw = orbit->rotationYAxis, velocity = orbit->velocityX;
  step(30);
  EXPECT_EQ(orbit->rotationYAxis, yaw);
  EXPECT_EQ(orbit->velocityX, velocity) << "momentum included";
}

TEST_F(TouchCams, TheMoverYawsWhileHeldAndStraightensOutWhenReleased) {
  play(1, 1);
  GameObject* o = rt().createObject("Mover");
  auto* mover = o->addComponent<Controller>();
  step(1);
  Vec3 before = o->position();
  // The axis steers while the button is held, so both are set before the frame and both are
  // cleared for the release.
  input().setMouseButton(true);
  input().setAxis("Horizontal", 1);
  step(1);
  EXPECT_EQ(mover->y, 45.0f) << "100 x 1, clamped at once";
  EXPECT_NEAR(o->rotation().eulerAngles().y, 45, 1e-3f);
  EXPECT_NEAR(distance(o->position(), before), mover->speed * kDt, 1e-3f) << "forward at its speed";
  input().setMouseButton(false);
  input().setAxis("Horizontal", 0);
  float angle = angleBetween(o->rotation(), Quat::identity());
  step(1);
  EXPECT_EQ(mover->y, 0.0f);
  float now = angleBetween(o->rotation(), Quat::identity());
  EXPECT_NEAR(now / angle, 0.5f, 0.06f) << "about half the remaining turn a frame";
  // About half of the turn goes in each frame, so 20 frames shrink it by a factor of around a
  // million.
  step(20);
  EXPECT_LT(angleBetween(o->rotation(), Quat::identity()), 0.01f);

  // A moving finger steers by its movement in pixels.
  input().setTouch(0, TouchPhase::Began, 100, 100);
  step(1);
  // A tenth of a pixel times 100 gives 10, well under the clamp at 45; a whole pixel would already
  // reach the clamp and hide the factor. The tolerance absorbs the rounding of 100.1f.
  input().setTouch(0, TouchPhase::Moved, 100.1f, 100);
  step(1);
  EXPECT_NEAR(mover->y, 10, 1e-2f);
  EXPECT_TRUE(log().contains("Controller: "));
}

TEST_F(TouchCams, ATapOnTheTransparentCornerOfAnEdgeDetectedButtonMissesIt) {
  openMenu();
  step(1);
  struct Case {
    const char* button;
    bool edgeDetected;
  } cases[] = {{"MusicButton", true}, {"ExitButton", false}, {"LightButton", true}, {"SelectButton", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The garage page is opened once its first button is due, so the order of the cases matters:
    // those before it are checked with the menu as it opened.
    if (std::string(c.button) == "LightButton") {
      find("GarageButton")->getComponent<Button>()->click();
      step(1);
    }
    GameObject* o = rt().find(c.button);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getComponent<_button_edge_detection>() != nullptr, c.edgeDetected);
    Image* image = o->getComponent<Image>();
    EXPECT_TRUE(image->hitTest(0.5f, 0.5f));
    // The point is given as fractions of the image, here 2% in from a corner. An edge-detected
    // button misses there, while a plain one takes the tap anywhere on its rectangle.
    EXPECT_EQ(image->hitTest(0.02f, 0.02f), !c.edgeDetected);
  }
}

}  // namespace
}  // namespace qv
