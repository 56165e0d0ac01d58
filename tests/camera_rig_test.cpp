// The camera rig, the camera selector and the bonnet camera on the shipped
// driving scene: view cycling, the heading snap timeline, the stored camera
// choice and the bonnet mount at completion.
#include <gtest/gtest.h>

#include "game/cameras/BonnetCam.h"
#include "game/cameras/CamSelecter.h"
#include "game/cameras/CamSystem.h"
#include "game/cameras/CameraFollow.h"
#include "game/cameras/SmoothCamFollow.h"
#include "platform/render/Render.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Each test loads a level with play(), then drives the rig, the selector or the bonnet mount
// through direct calls, buttons or run flags, and checks the state after some frames. The rig
// chooses which anchor the chase camera follows and drops its smoothing to 0 for half a second of
// game time. The selector chooses which camera is active. Both choices are kept in the
// preferences, so a stored value must be set before play() to take part in the start.
class CameraRig : public GameFixture {
 protected:
  // Call this only between play() and the destruction of the rig, because EXPECT_NE records a
  // failure but does not stop the dereference.
  CamSystem& rig() {
    EXPECT_NE(CamSystem::Instance, nullptr);
    return *CamSystem::Instance;
  }
  CamSelecter& selector() { return *rt().findObjectOfType<CamSelecter>(); }
  /// The chase camera, found through the selector: find() skips it while it is switched off.
  GameObject* mainCamera() { return selector().camList[0].get(); }
  CameraFollow& chase() { return *mainCamera()->getComponent<CameraFollow>(); }
  /// Runs frames until `seconds` of scaled time have passed since `from`.
  void until(double from, double seconds) {
    while (rt().time.time < from + seconds - 1e-6) frames(1);
  }
};

TEST_F(CameraRig, TheRigStartsOnItsAuthoredViewAndSnapsTheHeadingForHalfASecond) {
  GameManager& gm = play(1, 1);
  EXPECT_EQ(gm._camera.get(), mainCamera());
  EXPECT_EQ(rig().camIndex, 0);
  EXPECT_EQ(chase().target.get(), rig().cams[0].get());
  EXPECT_EQ(chase().smoothing, 0.0f) << "the first switch happens when the rig starts";
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(prefs().getInt("CMD", -1), 0);
  // Counted from clock zero, not from the return of play(). At 60 frames a second the two samples
  // fall on frames 27 and 33, three frames either side of the half second.
  until(0, 0.45);
  EXPECT_EQ(chase().smoothing, 0.0f);
  until(0, 0.55);
  EXPECT_EQ(chase().smoothing, 0.5f) << "0.5, not the chase camera's own default of 0.2";
}

TEST_F(CameraRig, NextCamWrapsFromTheLastAnchorToTheFirst) {
  play(1, 1);
  ASSERT_EQ(rig().cams.size(), 3u);
  // The anchors are ChaseView 0, HighChaseView 1 and FarView 2. Starting from 0, four presses give
  // 1, 2, 0, 1, so the wrap is passed and left again.
  const std::string names[] = {"HighChaseView", "FarView", "ChaseView", "HighChaseView"};
  for (const std::string& n : names) {
    EXPECT_EQ(rig().NextCam(), n);
    EXPECT_EQ(rig().GetActiveName(), n);
    EXPECT_EQ(chase().target->name, n);
  }
  EXPECT_EQ(rig().SetCamIndex(2), "FarView");
  EXPECT_EQ(rig().NextCam(), "ChaseView");
  EXPECT_EQ(rig().camIndex, 0);
  EXPECT_EQ(prefs().getInt("CMD", -1), 0);
}

TEST_F(CameraRig, ARigWithOneAnchorStillSnapsAndSmoothsAgain) {
  play(1, 1);
  // Lets the snap from the rig's own start run out, so that it cannot end inside the measured half
  // second.
  until(0, 1.0);
  rig().cams.resize(1);
  // A value that is neither 0 nor 0.5, so both checks below prove a fresh write even though the
  // index stays at 0.
  chase().smoothing = 0.2f;
  double t0 = rt().time.time;
  EXPECT_EQ(rig().NextCam(), "ChaseView");
  EXPECT_EQ(rig().camIndex, 0);
  EXPECT_EQ(chase().smoothing, 0.0f);
  until(t0, 0.55);
  EXPECT_EQ(chase().smoothing, 0.5f);
}

TEST_F(CameraRig, TwoSwitchesAPartKeepTheSnapUntilHalfASecondAfterTheSecond) {
  play(1, 1);
  until(0, 1.0);
  double t0 = rt().time.time;
  rig().NextCam();
  until(t0, 0.3);
  rig().NextCam();
  struct Sample {
    double at;
    float smoothing;
  } timeline[] = {{0.45, 0}, {0.6, 0}, {0.78, 0}, {0.83, 0.5f}, {1.5, 0.5f}};
  for (const Sample& s : timeline) {
    until(t0, s.at);
    EXPECT_EQ(chase().smoothing, s.smoothing) << "at " << s.at << " s after the first switch";
  }
}

TEST_F(CameraRig, ASwitchWhilePausedKeepsTheSnapUntilHalfASecondOfGameTimeAfterResuming) {
  play(1, 1);
  until(0, 1.0);
  rt().time.timeScale = 0;
  rig().NextCam();
  // Counts frames instead of calling until(), which would never return while the scaled clock
  // stands still.
  frames(120);  // two seconds of real time stand still
  EXPECT_EQ(chase().smoothing, 0.0f);
  rt().time.timeScale = 1;
  double t0 = rt().time.time;
  until(t0, 0.45);
  EXPECT_EQ(chase().smoothing, 0.0f);
  until(t0, 0.55);
  EXPECT_EQ(chase().smoothing, 0.5f);
}

TEST_F(CameraRig, TheCameraButtonCyclesTheViewsAndDoesNothingWithoutARig) {
  GameManager& gm = play(1, 1);
  Button* button = find("CameraButton")->getComponent<Button>();
  button->click();
  EXPECT_EQ(rig().GetActiveName(), "HighChaseView");
  button->click();
  EXPECT_EQ(rig().GetActiveName(), "FarView");
  CameraFollow& follow = chase();
  rt().destroy(find("CameraRig"));
  frames(1);
  EXPECT_EQ(CamSystem::Instance, nullptr);
  // Read after the rig is gone, so the comparison covers only what the button and camSystem() do,
  // not what the destruction did to the target.
  GameObject* followed = follow.target.get();
  button->click();
  gm.camSystem();
  EXPECT_EQ(follow.target.get(), followed);
}

TEST_F(CameraRig, TheRigHandsTheCarToItsChaseCameraAnchorsOnly) {
  GameManager& gm = play(1, 1);
  CameraFollow* far = find("FarView")->getComponent<CameraFollow>();
  EXPECT_EQ(rig().target.get(), gm._vehicles.get())
      << "until the play controller sets it, the rig takes the car";
  EXPECT_EQ(far->target.get(), gm._vehicles.get());

  // Anchors without chase cameras: setting Target changes only target.
  GameObject* other = rt().createObject("other");
  // FarView leaves the list here, so it must keep the car while the rig's own target changes to
  // the other object.
  rig().cams = {find("ChaseView"), find("HighChaseView")};
  rig().setTarget(other);
  EXPECT_EQ(rig().target.get(), other);
  EXPECT_EQ(far->target.get(), gm._vehicles.get());
  EXPECT_EQ(chase().target->name, "ChaseView");
}

TEST_F(CameraRig, TheChaseCameraEndsUpBehindTheCarLookingAtIt) {
  GameManager& gm = play(1, 1);
  GameObject* car = gm._vehicles.get();
  // Move the car along its lane for a while, as driving would.
  for (int i = 0; i < 120; ++i) {
    // 8 units a second at 60 frames a second, about 16 units over the loop.
    car->setPosition(car->position() + car->forward() * (8.0f / 60.0f));
    frames(1);
  }
  Vec3 cam = mainCamera()->position();
  Vec3 toCar = car->position() - cam;
  EXPECT_LT(dot(toCar.normalized(), car->forward()), 1.0f);
  // toCar is not normalized here, so this is the distance behind the car in units, not a cosine.
  EXPECT_GT(dot(toCar, car->forward()), 3.0f) << "behind the car";
  EXPECT_GT(cam.y, car->position().y + 1.5f) << "above it";
  // 0.95 allows about 18 degrees, since the camera aims at a point above the car's origin.
  EXPECT_GT(dot(mainCamera()->forward(), toCar.normalized()), 0.95f) << "looking at it";
}

// ---- the selector ----

TEST_F(CameraRig, TheSelectorRestoresTheStoredCameraAndFallsBackWhenItIsGone) {
  struct Case {
    int stored;  ///< -100: nothing stored
    // With two cameras only 0 and 1 are valid. 2 is the first index past the end, and it falls
    // back to 0 just as 7 and -1 do.
    int active;
  } cases[] = {{-100, 0}, {0, 0}, {1, 1}, {2, 0}, {7, 0}, {-1, 0}};
  for (const Case& c : cases) {
    if (c.stored == -100)
      prefs().deleteKey("CAM");
    else
      prefs().setInt("CAM", c.stored);
    // Every case starts the level again so that the selector reads the preference anew; the
    // selector is fetched afterwards because it belongs to that run.
    GameManager& gm = play(1, 1);
    CamSelecter& sel = selector();
    ASSERT_EQ(sel.camList.size(), 2u);
    EXPECT_EQ(sel.camIndex, c.active) << "stored " << c.stored;
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(sel.camList[i]->activeSelf(), i == c.active) << "stored " << c.stored << ", camera " << i;
    EXPECT_EQ(gm._camera.get(), sel.camList[c.active].get());
    EXPECT_EQ(Camera::main()->gameObject(), sel.camList[c.active].get());
  }
}

TEST_F(CameraRig, OnePressOnTheLastCameraActivatesTheFirstAndStoresIt) {
  prefs().setInt("CAM", 1);
  GameManager& gm = play(1, 1);
  // Goes from 1 to 0 by a direct call; the button further down covers the way back from 0 to 1.
  selector().CamSelectButton__ChangeCam();
  EXPECT_EQ(selector().camIndex, 0);
  EXPECT_TRUE(mainCamera()->activeSelf());
  EXPECT_FALSE(selector().camList[1]->activeSelf());
  EXPECT_EQ(gm._camera.get(), mainCamera());
  EXPECT_EQ(prefs().getInt("CAM", -1), 0);
  find("ViewButton")->getComponent<Button>()->click();
  EXPECT_EQ(prefs().getInt("CAM", -1), 1);
  EXPECT_EQ(gm._camera->name, "BonnetCamera");
}

TEST_F(CameraRig, TheRigChangesNothingWhileTheActiveCameraIsNoChaseCamera) {
  prefs().setInt("CAM", 1);
  play(1, 1);
  frames(2);
  GameObject* chaseTarget = chase().target.get();
  float smoothing = chase().smoothing;
  // The rig still advances and stores its own view while the bonnet camera is active; only the
  // chase camera's target and smoothing stay untouched.
  EXPECT_EQ(rig().NextCam(), "HighChaseView");
  EXPECT_EQ(prefs().getInt("CMD", -1), 1);
  EXPECT_EQ(chase().target.get(), chaseTarget);
  EXPECT_EQ(chase().smoothing, smoothing);
}

// ---- the bonnet camera ----

TEST_F(CameraRig, TheBonnetCameraRidesOnTheMountAndIsParkedAtCompletion) {
  prefs().setInt("CAM", 1);
  GameManager& gm = play(1, 1);
  frames(1);
  GameObject* cam = find("BonnetCamera");
  ASSERT_NE(cam, nullptr);
  GameObject* mount = find("CAR_BONNET");
  ASSERT_NE(mount, nullptr);
  EXPECT_EQ(cam->parent(), mount);
  EXPECT_EQ(cam->localPosition(), Vec3::zero());
  EXPECT_EQ(cam->localRotation(), Quat::identity());
  EXPECT_EQ(mount->parent(), gm._vehicles.get());

  GameObject* car = gm._vehicles.get();
  car->getComponent<Rigidbody>()->setKinematic(true);  // held still: "that moment" is then exact
  // Pitch and yaw are both set, so a mount that followed the position but not the rotation would
  // miss the expected point.
  car->setPositionAndRotation({3, 0.4f, 4}, Quat::euler(5, 40, 0));
  frames(1);
  EXPECT_LT(distance(cam->position(), car->transformPoint(mount->localPosition())), 1e-3f)
      << "moves with the car";

  // Taken just before the flag is set, as the mount must keep its world rotation when it loses its
  // parent.
  Quat atCompletion = mount->rotation();
  gm.isCompleted = true;
  frames(1);
  EXPECT_EQ(mount->parent(), nullptr);
  EXPECT_LT(distance(mount->position(), {1, 5, 1}), 1e-5f);
  EXPECT_LT(angleBetween(mount->rotation(), atCompletion), 1e-3f) << "keeps its rotation";
  EXPECT_EQ(cam->parent(), mount) << "the camera goes with the mount";
  // The end-of-level camera may already turn the active camera about the car.
  EXPECT_LT(distance(cam->position(), {1, 5, 1}), 0.1f);

  // Moves the car far off, so a mount still tied to it would be carried away from (1, 5, 1).
  car->setPosition({20, 0, 20});
  frames(3);
  EXPECT_LT(distance(mount->position(), {1, 5, 1}), 1e-5f) << "stays until the scene is left";
  EXPECT_EQ(mount->parent(), nullptr);
}

// ---- the rig follower in the driving scene ----

TEST_F(CameraRig, TheRigFollowerTakesTheCarAndStopsWhenSwitchedOffOrAtTheEnd) {
  GameManager& gm = play(1, 1);
  _smooth_cam_follow* f = find("CarRig")->getComponent<_smooth_cam_follow>();
  EXPECT_EQ(f->m_Target.get(), gm._vehicles.get());
  gm._vehicles->getComponent<Rigidbody>()->setKinematic(true);
  // The rig covers only part of the gap at each step, so it gets 1.5 s to close in on the held
  // car.
  frames(90);
  EXPECT_LT(distance(f->gameObject()->position(), gm._vehicles->position()), 0.05f) << "on with en";

  Vec3 held = f->gameObject()->position();
  f->en = false;
  // Opens a gap of 5 units that a working follower would start to close.
  gm._vehicles->setPosition(gm._vehicles->position() + Vec3{0, 0, 5});
  frames(30);
  EXPECT_EQ(f->gameObject()->position(), held) << "en off: the rig never moves";

  // No frame runs between these two lines and the gap is still open, so only the completed run can
  // be holding the rig still.
  f->en = true;
  gm.isCompleted = true;
  frames(30);
  EXPECT_EQ(f->gameObject()->position(), held) << "the level has ended";
}

}  // namespace
}  // namespace qv
