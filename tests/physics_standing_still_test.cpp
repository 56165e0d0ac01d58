// Objects that stand still for a while and then move: the world's step keeps
// the bounds and velocities of what stands still without working them out
// again, and must notice at once when game code moves, turns or scales it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/PhysicsFixture.h"

namespace qv {

/// Counts the trigger callbacks its object receives.
class TriggerTally : public Component {
  QV_COMPONENT(TriggerTally)
 public:
  int enters = 0, exits = 0;
  void onTriggerEnter(Collider*) override { ++enters; }
  void onTriggerExit(Collider*) override { ++exits; }
};

QV_DEFINE_COMPONENT(TriggerTally, Component)
void TriggerTally::reflect(ClassBuilder<TriggerTally>&) {}

namespace {

using test::PhysicsScene;

/// A sleeping crate at the origin and a trigger volume that has stood still
/// for three seconds at `zonePos`.
struct StillZone {
  PhysicsScene s;
  GameObject* crate = nullptr;
  GameObject* zone = nullptr;
  TriggerTally* tally = nullptr;

  StillZone(Vec3 zonePos, Vec3 zoneSize) {
    s.ground();
    crate = s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
    tally = crate->addComponent<TriggerTally>();
    zone = s.staticBox("zone", zonePos, zoneSize);
    zone->getComponent<BoxCollider>()->isTrigger = true;
    s.seconds(3);
  }
};

TEST(StillTriggers, AVolumeMovedOntoASleepingCrateAfterStandingStillReportsEnterThenExit) {
  StillZone z({0, 1, -10}, {2, 2, 2});
  ASSERT_TRUE(z.crate->getComponent<Rigidbody>()->isSleeping());
  ASSERT_EQ(z.tally->enters, 0);
  z.zone->setPosition({0, 1, 0});
  z.s.steps(2);
  EXPECT_EQ(z.tally->enters, 1);
  z.s.seconds(2);  // standing still over the crate: nothing new
  EXPECT_EQ(z.tally->enters, 1);
  EXPECT_EQ(z.tally->exits, 0);
  z.zone->setPosition({0, 1, 10});
  z.s.steps(2);
  EXPECT_EQ(z.tally->exits, 1);
}

TEST(StillTriggers, AVolumeTurnedOrScaledWhereItStandsReportsTheCrateItNowCovers) {
  struct Case {
    std::string name;
    Vec3 position;  ///< of a 1 x 2 x 5 m volume, 1.5 m clear of the crate
    std::function<void(GameObject&)> change;
  };
  const Case cases[] = {
      // A quarter turn lays it along x, from 0 to 5 m: over the crate's side.
      {"turned", {2.5f, 1, 0}, [](GameObject& o) { o.setRotation(Quat::euler(0, 90, 0)); }},
      // Three times as long, from -3 to 12 m along z.
      {"scaled",
       {0, 1, 4.5f},
       [](GameObject& o) {
         o.setLocalScale({1, 1, 3});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StillZone z(c.position, {1, 2, 5});
    ASSERT_EQ(z.tally->enters, 0);
    c.change(*z.zone);
    z.s.steps(2);
    EXPECT_EQ(z.tally->enters, 1);
  }
}

TEST(StillTriggers, AVolumeStandingStillLongNoticesABodyThatComesInAndLeaves) {
  PhysicsScene s;
  GameObject* zone = s.staticBox("zone", {0, 1, 10}, {4, 4, 4});
  zone->getComponent<BoxCollider>()->isTrigger = true;
  GameObject* puck = s.dynamicBox("puck", {0, 1, 0}, {1, 1, 1}, 1);
  auto* rb = puck->getComponent<Rigidbody>();
  rb->useGravity = false;
  TriggerTally* tally = puck->addComponent<TriggerTally>();
  s.seconds(8);
  rb->setVelocity({0, 0, 4});  // through the 4 m volume in about 1.25 s
  s.seconds(5);
  EXPECT_EQ(tally->enters, 1);
  EXPECT_EQ(tally->exits, 1);
}

/// A platform that game code moves: a kinematic body or a static collider.
struct PlatformCase {
  std::string name;
  std::function<GameObject*(PhysicsScene&)> make;
};

class StillMovers : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(StillMovers, ACrateOnThePlatformWaitsWithItRidesWithItAndStopsWithIt) {
  PhysicsScene s;
  s.ground();
  GameObject* platform = GetParam().make(s);
  GameObject* crate = s.dynamicBox("crate", {0, 1.3f, 0}, {1, 1, 1}, 20);
  s.seconds(2);
  // Moved once, so that a static collider becomes a mover, then waiting.
  platform->setPosition(platform->position() + Vec3{0, 0.001f, 0});
  s.seconds(2);
  Vec3 waiting = crate->position();
  ASSERT_NEAR(waiting.y, 1.2f, 0.03f);
  s.seconds(2);
  EXPECT_NEAR((crate->position() - waiting).length(), 0, 1e-3f);

  for (int i = 0; i < 100; ++i) {  // 2 m along x at 1 m/s
    platform->setPosition(platform->position() + Vec3{0.02f, 0, 0});
    s.steps(1);
  }
  EXPECT_GT(crate->position().x, 1.5f);
  EXPECT_NEAR(crate->position().y, 1.2f, 0.03f);

  s.steps(10);
  Vec3 stopped = crate->position();
  s.seconds(2);
  // Still on the platform, and carried no further once it stopped.
  EXPECT_NEAR(crate->position().x, stopped.x, 0.01f);
  EXPECT_NEAR(crate->position().y, 1.2f, 0.03f);
  EXPECT_LT(crate->getComponent<Rigidbody>()->velocity().length(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Physics, StillMovers,
                         ::testing::Values(
                             PlatformCase{
                                 "kinematic_body",
                                 [](PhysicsScene& s) {
                                   GameObject* o = s.dynamicBox("platform", {0, 0.5f, 0}, {4, 0.4f, 4}, 100);
                                   o->getComponent<Rigidbody>()->setKinematic(true);
                                   return o;
                                 }},
                             PlatformCase{"moved_static",
                                          [](PhysicsScene& s) {
                                            return s.staticBox("platform", {0, 0.5f, 0}, {4, 0.4f, 4});
                                          }}),
                         [](const ::testing::TestParamInfo<PlatformCase>& p) { return p.param.name; });

}  // namespace
}  // namespace qv
