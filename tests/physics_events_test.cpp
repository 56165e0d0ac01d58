// Touch and trigger events: once per pair of colliders, to the behaviours on
// both colliders' objects and on their bodies' objects, wheels included.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/PhysicsFixture.h"

namespace qv {

/// Writes down every contact callback its object receives.
class PhysicsEventLog : public Component {
  QV_COMPONENT(PhysicsEventLog)
 public:
  struct Entry {
    std::string kind;   ///< "touch", "enter", "exit"
    std::string other;  ///< the other collider's object name
    std::string tag;    ///< its tag
    Collider* collider = nullptr;
    Collider* own = nullptr;
  };
  std::vector<Entry> entries;

  void onCollisionEnter(const Collision& c) override {
    entries.push_back({"touch", c.gameObject->name, c.gameObject->tag, c.collider, c.ownCollider});
  }
  void onTriggerEnter(Collider* other) override {
    entries.push_back({"enter", other->gameObject()->name, other->gameObject()->tag, other, nullptr});
  }
  void onTriggerExit(Collider* other) override {
    entries.push_back({"exit", other->gameObject()->name, other->gameObject()->tag, other, nullptr});
  }
  int count(const std::string& kind, const std::string& other = "") const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.kind == kind && (other.empty() || e.other == other);
    }));
  }
};

QV_DEFINE_COMPONENT(PhysicsEventLog, Component)
void PhysicsEventLog::reflect(ClassBuilder<PhysicsEventLog>&) {}

namespace {

using test::PhysicsScene;

PhysicsEventLog* logOn(GameObject* o) {
  return o->addComponent<PhysicsEventLog>();
}

TEST(Touch, OnceForEachSideWhileTheyStayTouching) {
  PhysicsScene s;
  GameObject* ground = s.ground();
  PhysicsEventLog* groundLog = logOn(ground);
  GameObject* crate = s.dynamicBox("crate", {0, 2, 0}, {1, 1, 1}, 5);
  PhysicsEventLog* crateLog = logOn(crate);
  s.seconds(3);  // lands, settles, falls asleep touching
  ASSERT_EQ(groundLog->count("touch"), 1);
  ASSERT_EQ(crateLog->count("touch"), 1);
  EXPECT_EQ(groundLog->entries[0].other, "crate");
  EXPECT_EQ(groundLog->entries[0].collider, crate->getComponent<BoxCollider>());
  EXPECT_EQ(groundLog->entries[0].own, ground->getComponent<BoxCollider>());
  EXPECT_EQ(crateLog->entries[0].other, "ground");
  // Lifted off and dropped again: a new touch.
  crate->setPosition({0, 2, 0});
  s.seconds(2);
  EXPECT_EQ(crateLog->count("touch"), 2);
}

TEST(Touch, ReachesTheBodyObjectWhenTheColliderIsOnAChild) {
  PhysicsScene s;
  s.ground();
  s.staticBox("wall", {0, 1, 3}, {6, 2, 0.5f});
  auto obj = std::make_unique<GameObject>("cart");
  obj->setLocalPosition({0, 0.5f, 0});
  obj->addComponent<Rigidbody>()->mass = 50;
  GameObject* nose = obj->createChild("nose");
  nose->setLocalPosition({0, 0, 0.75f});
  nose->addComponent<BoxCollider>()->size = {1, 0.5f, 0.5f};
  GameObject* tail = obj->createChild("tail");
  tail->setLocalPosition({0, 0, -0.75f});
  tail->addComponent<BoxCollider>()->size = {1, 0.5f, 0.5f};
  GameObject* cart = s.rt().addRoot(std::move(obj));
  PhysicsEventLog* cartLog = logOn(cart);
  PhysicsEventLog* noseLog = logOn(nose);
  PhysicsEventLog* tailLog = logOn(tail);
  s.seconds(1);
  cartLog->entries.clear();
  noseLog->entries.clear();
  tailLog->entries.clear();
  cart->getComponent<Rigidbody>()->setVelocity({0, 0, 6});
  s.seconds(1.5f);
  EXPECT_EQ(noseLog->count("touch", "wall"), 1);
  EXPECT_EQ(tailLog->count("touch", "wall"), 0);
  ASSERT_EQ(cartLog->count("touch", "wall"), 1);
  auto it = std::find_if(cartLog->entries.begin(), cartLog->entries.end(),
                         [](const auto& e) { return e.other == "wall"; });
  EXPECT_EQ(it->own, nose->getComponent<BoxCollider>());
}

TEST(Triggers, EnterAndExitOncePerPairNothingInBetween) {
  PhysicsScene s;
  GameObject* zone = s.staticBox("zone", {0, 0, 10}, {4, 4, 4});
  zone->getComponent<BoxCollider>()->isTrigger = true;
  PhysicsEventLog* zoneLog = logOn(zone);
  GameObject* puck = s.dynamicBox("puck", {0, 0, 0}, {1, 1, 1}, 1);
  auto* rb = puck->getComponent<Rigidbody>();
  rb->useGravity = false;
  PhysicsEventLog* puckLog = logOn(puck);
  s.steps(1);
  rb->setVelocity({0, 0, 4});  // through the 4 m zone in about 1.25 s
  s.seconds(2);
  EXPECT_EQ(zoneLog->count("enter", "puck"), 1);
  EXPECT_EQ(puckLog->count("enter", "zone"), 1);
  s.seconds(2);
  ASSERT_EQ(zoneLog->count("exit", "puck"), 1);
  EXPECT_EQ(puckLog->count("exit", "zone"), 1);
  EXPECT_EQ(zoneLog->entries.size(), 2u);
  // A trigger does not stop what passes through it.
  EXPECT_GT(puck->position().z, 14);
}

TEST(Triggers, BodyRestingInsideAMovingTriggerGetsEnterThenExit) {
  PhysicsScene s;
  s.ground();
  GameObject* crate = s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  PhysicsEventLog* crateLog = logOn(crate);
  GameObject* zone = s.staticBox("zone", {0, 1, -10}, {2, 2, 2});
  zone->getComponent<BoxCollider>()->isTrigger = true;
  s.seconds(3);
  ASSERT_TRUE(crate->getComponent<Rigidbody>()->isSleeping());
  for (int i = 0; i < 100; ++i) {  // the zone sweeps over the sleeping crate
    zone->setPosition(zone->position() + Vec3{0, 0, 0.2f});
    s.steps(1);
  }
  EXPECT_EQ(crateLog->count("enter", "zone"), 1);
  EXPECT_EQ(crateLog->count("exit", "zone"), 1);
}

TEST(Triggers, DisabledTriggerEndsItsPairsAndReportsAgainWhenEnabled) {
  PhysicsScene s;
  s.ground();
  GameObject* zone = s.staticBox("zone", {0, 1, 0}, {3, 2, 3});
  auto* box = zone->getComponent<BoxCollider>();
  box->isTrigger = true;
  PhysicsEventLog* zoneLog = logOn(zone);
  s.dynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  s.seconds(1);
  ASSERT_EQ(zoneLog->count("enter"), 1);
  box->setEnabled(false);
  s.seconds(1);
  box->setEnabled(true);
  s.seconds(1);
  EXPECT_EQ(zoneLog->count("enter"), 2);
  EXPECT_EQ(zoneLog->count("exit"), 0);
}

TEST(Triggers, EachWheelEnteringAFlatTriggerReportsItsWheelCollider) {
  PhysicsScene s;
  s.ground();
  s.levelRun();
  // A flat pad on the ground, too low for the car's body to reach.
  GameObject* pad = s.staticBox("mine", {0, 0.05f, 8}, {3, 0.1f, 1});
  pad->getComponent<BoxCollider>()->isTrigger = true;
  PhysicsEventLog* padLog = logOn(pad);
  test::TestCar car = s.car();
  PhysicsEventLog* carLog = logOn(car.root);
  s.seconds(1);
  GameManager::accelerate = true;
  s.seconds(6);
  std::map<std::string, int> wheelEnters;
  for (const auto& e : padLog->entries)
    if (e.kind == "enter") {
      EXPECT_EQ(e.tag, "Wheels") << e.other;
      ++wheelEnters[e.other];
    }
  EXPECT_EQ(wheelEnters, (std::map<std::string, int>{{"FL", 1}, {"FR", 1}, {"RL", 1}, {"RR", 1}}));
  EXPECT_EQ(padLog->count("exit"), 4);
  // The car's own behaviours hear of the pad through each wheel.
  EXPECT_EQ(carLog->count("enter", "mine"), 4);
  EXPECT_GT(car.position().z, 12);
}

// Wheel sensors well inside a trigger volume are held in it without Bullet's
// narrow phase. A volume of each shape that sweeps off the standing car and
// back, or jumps to where the wheels are outside it but inside its bounds
// (its corner: Bullet still pairs them there), ends and begins each wheel's
// pair exactly once, when it should.
TEST(Triggers, WheelsInsideAVolumeOfEachShapeLeaveAndEnterOnceAsItMovesOffAndBack) {
  // Each volume holds the car deep inside, and at `corner` (from the car,
  // horizontally) every wheel is outside it but within its bounds.
  struct Case {
    const char* shape;
    Quat turn;
  };
  const Case cases[] = {{"box", Quat::euler(0, 45, 0)}, {"sphere", {}}, {"cylinder", {}}};
  const Vec3 centre{0, 0.5f, 0}, corner{8.5f, 0, 8.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    PhysicsScene s;
    s.ground();
    s.levelRun();
    GameObject* zone = s.rt().createObject("zone");
    zone->setPositionAndRotation(centre, c.turn);
    Collider* volume = nullptr;
    if (std::string(c.shape) == "box") {
      auto* box = zone->addComponent<BoxCollider>();
      box->size = {14, 3, 14};
      volume = box;
    } else if (std::string(c.shape) == "sphere") {
      auto* ball = zone->addComponent<SphereCollider>();
      ball->radius = 10;
      volume = ball;
    } else {
      auto* drum = zone->addComponent<CylinderCollider>();
      drum->radius = 10;
      drum->height = 3;
      volume = drum;
    }
    volume->isTrigger = true;
    PhysicsEventLog* zoneLog = logOn(zone);
    test::TestCar car = s.car();
    s.seconds(2);  // settled on its wheels, deep inside
    auto wheelCounts = [&](const char* kind) {
      std::map<std::string, int> n;
      for (const auto& e : zoneLog->entries)
        if (e.kind == kind && e.tag == "Wheels") ++n[e.other];
      return n;
    };
    auto each = [](int n) { return std::map<std::string, int>{{"FL", n}, {"FR", n}, {"RL", n}, {"RR", n}}; };
    EXPECT_EQ(wheelCounts("enter"), each(1));
    EXPECT_TRUE(wheelCounts("exit").empty());
    for (int i = 0; i < 150; ++i) {  // 15 m to the side, past the car
      zone->setPosition(zone->position() + Vec3{0.1f, 0, 0});
      s.steps(1);
    }
    EXPECT_EQ(wheelCounts("exit"), each(1));
    for (int i = 0; i < 150; ++i) {
      zone->setPosition(zone->position() - Vec3{0.1f, 0, 0});
      s.steps(1);
    }
    s.steps(5);
    EXPECT_EQ(wheelCounts("enter"), each(2));
    zone->setPosition(centre + corner);
    s.steps(5);
    EXPECT_EQ(wheelCounts("exit"), each(2)) << "the wheels left the volume for its corner";
    zone->setPosition(centre);
    s.steps(5);
    EXPECT_EQ(wheelCounts("enter"), each(3));
    EXPECT_EQ(wheelCounts("exit"), each(2));
    EXPECT_LT(car.position().length(), 0.5f) << "the car should have stood still";
  }
}

// ---- resting pairs: a pair Bullet leaves alone while both sides sleep ----

TEST(RestingPairs, TwoSleepingCratesPushedTogetherReportTheirTouchOnce) {
  PhysicsScene s;
  s.ground();
  GameObject* left = s.dynamicBox("left", {0, 0.5f, 0}, {1, 1, 1}, 5);
  GameObject* right = s.dynamicBox("right", {1.3f, 0.5f, 0}, {1, 1, 1}, 5);
  PhysicsEventLog* leftLog = logOn(left);
  PhysicsEventLog* rightLog = logOn(right);
  s.seconds(3);
  ASSERT_TRUE(left->getComponent<Rigidbody>()->isSleeping());
  ASSERT_TRUE(right->getComponent<Rigidbody>()->isSleeping());
  s.seconds(1);  // asleep side by side, 0.3 m apart, bounds overlapping
  EXPECT_EQ(leftLog->count("touch", "right"), 0);
  left->getComponent<Rigidbody>()->setVelocity({2, 0, 0});  // wakes it
  s.seconds(2);
  EXPECT_EQ(leftLog->count("touch", "right"), 1);
  EXPECT_EQ(rightLog->count("touch", "left"), 1);
  // Both asleep again, still touching: nothing more.
  s.seconds(3);
  ASSERT_TRUE(right->getComponent<Rigidbody>()->isSleeping());
  EXPECT_EQ(leftLog->count("touch", "right"), 1);
  EXPECT_EQ(leftLog->count("touch", "ground"), 1);
}

TEST(RestingPairs, AStackAsleepKeepsItsPairsAndAPairThatEndedWhileAwakeTouchesAnew) {
  PhysicsScene s;
  GameObject* ground = s.ground();
  PhysicsEventLog* groundLog = logOn(ground);
  GameObject* bottom = s.dynamicBox("bottom", {0, 0.5f, 0}, {1, 1, 1}, 5);
  GameObject* top = s.dynamicBox("top", {0, 1.5f, 0}, {1, 1, 1}, 5);
  PhysicsEventLog* topLog = logOn(top);
  s.seconds(4);  // settles and sleeps: every pair rests
  ASSERT_TRUE(top->getComponent<Rigidbody>()->isSleeping());
  ASSERT_TRUE(bottom->getComponent<Rigidbody>()->isSleeping());
  EXPECT_EQ(topLog->count("touch", "bottom"), 1);
  EXPECT_EQ(groundLog->count("touch", "bottom"), 1);
  EXPECT_EQ(groundLog->count("touch", "top"), 0);
  // Taken off the stack it lands on the ground and falls asleep there; the
  // bottom crate sleeps on meanwhile.
  top->setPosition({4, 0.6f, 0});
  s.seconds(4);
  ASSERT_TRUE(top->getComponent<Rigidbody>()->isSleeping());
  EXPECT_EQ(groundLog->count("touch", "top"), 1);
  // Put back on the sleeping crate: the pair had ended, so it touches anew.
  top->setPosition({0, 1.55f, 0});
  s.seconds(3);
  EXPECT_EQ(topLog->count("touch", "bottom"), 2);
  EXPECT_EQ(groundLog->count("touch", "bottom"), 1);  // that pair never ended
}

}  // namespace
}  // namespace qv
