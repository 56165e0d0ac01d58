// Stars on the real driving scene: a run that finishes earns one, a run that
// costs no chance another, a car standing square between the bay's lines
// when the finish fires the third; the store keeps each level's best.
#include <gtest/gtest.h>

#include <cmath>

#include "game/autopilot/Autopilot.h"
#include "game/stars/LevelStars.h"
#include "game/stars/StarRow.h"
#include "platform/physics/Physics.h"
#include "platform/services/Input.h"
#include "platform/ui/UI.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class LevelStars : public GameFixture {
 protected:
  /// Puts the car of the run at `offset_m` across the bay and `yaw_deg`
  /// off its axis, nose (or tail) `reach_m` past the start of the finish
  /// trigger, still, and lets the physics find the touch.
  GameManager& parkAt(float offset_m, float yaw_deg, bool tailIn, int car = 0) {
    GameManager& gm = play(1, 1, car);
    frames(5);
    ParkingBay* bay = bayNearest(rt(), *gm._vehicles);
    EXPECT_NE(bay, nullptr) << "level 1-01 has a painted bay";
    GameObject* b = bay->gameObject();
    const float half = gm._vehicles->getComponent<BoxCollider>()->size.z * 0.5f;
    // The trigger's near edge is 2.1 m into the bay from its centre.
    Vec3 local{offset_m, 0.05f, 2.2f - half};
    Quat yaw = b->rotation() * Quat::euler(0, yaw_deg + (tailIn ? 180.0f : 0.0f), 0);
    gm._vehicles->setPosition(b->transformPoint(local));
    gm._vehicles->setRotation(yaw);
    if (auto* rb = gm._vehicles->getComponent<Rigidbody>()) rb->setVelocity({});
    for (int i = 0; i < 30 && !gm.isCompleted; ++i) frames(1);
    EXPECT_TRUE(gm.isCompleted) << "the finish fires with the car in the bay";
    return gm;
  }
};

struct Pose {
  const char* name;
  float offset_m, yaw_deg;
  bool tailIn, parksWell;
};

class LevelStarsPose : public LevelStars, public ::testing::WithParamInterface<Pose> {};

TEST_P(LevelStarsPose, TheParkingStarNeedsTheCarInsideTheLinesAndSquare) {
  const Pose p = GetParam();
  GameManager& gm = parkAt(p.offset_m, p.yaw_deg, p.tailIn);
  EXPECT_TRUE(gm.stars.finished);
  EXPECT_TRUE(gm.stars.noChanceUsed);
  EXPECT_EQ(gm.stars.parkedWell, p.parksWell);
  EXPECT_EQ(storedStars(prefs(), 1, 1), p.parksWell ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Bay, LevelStarsPose,
    ::testing::Values(Pose{"Square", 0, 0, false, true}, Pose{"TailIn", 0, 0, true, true},
                      Pose{"EightDegrees", 0, 8, false, true}, Pose{"FifteenDegrees", 0, 15, false, false},
                      Pose{"OverTheLeftLine", -0.9f, 0, false, false},
                      Pose{"OverTheRightLine", 0.9f, 0, false, false}),
    [](const ::testing::TestParamInfo<Pose>& pose) { return std::string(pose.param.name); });

TEST_F(LevelStars, TheLongestCarFitsBetweenTheLinesWhenTheFinishFires) {
  // Car 13 is 5 m long: the trigger sits far enough in for it too.
  GameManager& gm = parkAt(0, 0, false, 13);
  EXPECT_TRUE(gm.stars.parkedWell);
}

TEST_F(LevelStars, AChanceUsedOnTheWayCostsItsStar) {
  rt().services.input->editorControls = false;  // the on-screen pedals drive
  GameManager& gm = play(1, 1);
  frames(5);
  // Roll the car into a cone of the lane, then into the bay.
  GameObject* cone = find("cone_1");
  ASSERT_NE(cone, nullptr);
  GameObject* car = gm._vehicles.get();
  car->setPosition(cone->position() + Vec3{0, 0.05f, -2.0f - 0.4f});
  gm._accelerate(true);
  for (int i = 0; i < 240 && gm.chancesUsed() == 0; ++i) frames(1);
  gm._accelerate(false);
  ASSERT_EQ(gm.chancesUsed(), 1) << "the cone costs a chance";
  ParkingBay* bay = bayNearest(rt(), *car);
  GameObject* b = bay->gameObject();
  car->setRotation(b->rotation());
  car->setPosition(b->transformPoint({0, 0.05f, 0.1f}));
  car->getComponent<Rigidbody>()->setVelocity({});
  for (int i = 0; i < 30 && !gm.isCompleted; ++i) frames(1);
  ASSERT_TRUE(gm.isCompleted);
  EXPECT_TRUE(gm.stars.finished);
  EXPECT_FALSE(gm.stars.noChanceUsed);
  EXPECT_TRUE(gm.stars.parkedWell);
  EXPECT_EQ(storedStars(prefs(), 1, 1), 2);
}

TEST_F(LevelStars, AReplayKeepsTheBestAndTheOtherKeysStayAsTheyWere) {
  GameManager& best = parkAt(0, 0, false);
  ASSERT_EQ(best.stars.count(), 3);
  const int coinsAfterFirst = prefs().getInt("coins", 0);
  const int progressAfterFirst = prefs().getInt("levels1", 0);
  EXPECT_EQ(progressAfterFirst, 1);

  GameManager& worse = parkAt(0, 20, false);
  EXPECT_EQ(worse.stars.count(), 2);
  EXPECT_EQ(storedStars(prefs(), 1, 1), 3) << "a worse replay keeps the best";
  EXPECT_EQ(prefs().getInt("levels1", 0), progressAfterFirst);
  // A replay pays the replay rewards, as before stars: 25 for the level plus the time bonus.
  EXPECT_GT(prefs().getInt("coins", 0), coinsAfterFirst);
  EXPECT_EQ(modeStars(prefs(), 1, 20), 3);
  EXPECT_EQ(modeStars(prefs(), 2, 20), 0);
}

TEST_F(LevelStars, TheAutopilotParksLevelOneForAllThree) {
  AutopilotResult r = runAutopilot(rt(), 1, 1);
  ASSERT_TRUE(r.completed) << r.json();
  EXPECT_EQ(GameManager::_instance->stars.count(), 3);
  EXPECT_EQ(storedStars(prefs(), 1, 1), 3);
}

TEST_F(LevelStars, TheCompletePanelLightsTheEarnedStarsOneAfterAnother) {
  GameManager& gm = parkAt(0, 20, false);  // two stars
  ASSERT_EQ(gm.stars.count(), 2);
  seconds(3.1f);  // the panel shows 3 s after the finish
  ASSERT_TRUE(gm._level_complete_panel->activeSelf());
  StarRow* row = gm._level_complete_panel->getComponentInChildren<StarRow>();
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->stars.size(), 3u);
  auto lit = [&](int i) { return row->stars[i]->getComponent<Text>()->color.b < 0.3f; };
  EXPECT_FALSE(lit(0)) << "the first star waits for the panel";
  seconds(row->firstDelay_s + 0.1f);
  EXPECT_TRUE(lit(0));
  EXPECT_FALSE(lit(1));
  seconds(row->gap_s + row->pop_s);
  EXPECT_TRUE(lit(1));
  EXPECT_FALSE(lit(2)) << "the parking star was not earned";
  seconds(2);
  EXPECT_FALSE(lit(2));
  EXPECT_EQ(row->stars[0]->getComponent<Text>()->fontSize, row->fontSize) << "a star settles at its size";
}

}  // namespace
}  // namespace qv
