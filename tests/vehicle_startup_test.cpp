// A car's start-up (paint, centre of mass, scale, class-wide instances), the
// pose sync of the visible wheels and calipers, and the check of car
// templates that the content loader runs.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/CarTemplate.h"
#include "platform/prefs/PreferenceStore.h"
#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::CarOptions;
using test::PhysicsScene;
using test::TestCar;

// ---- paint ----

TEST(CarStartUp, PaintComesFromTheStoredIndexOfTheCurrentVehicle) {
  struct Case {
    const char* what;
    bool store;
    int32_t stored;
    Color expected;  ///< white: the authored paint kept
  };
  // A missing key and a bad index end differently: with nothing stored the paint is palette[1]
  // through defaultColor, while 3 or -1 is rejected and the paint stays white.
  const auto palette = test::testPalette();
  for (Case c :
       {Case{"stored 2", true, 2, palette[2]}, Case{"stored 0", true, 0, palette[0]},
        Case{"nothing stored: defaultColor 1", false, 0, palette[1]},
        Case{"past the palette", true, 3, Color::white()}, Case{"negative", true, -1, Color::white()}}) {
    PhysicsScene s;
    s.ground();
    // The vehicle number selects the preference key, so 4 makes start-up read "CarColor4". It is
    // set before the car exists.
    PlaySelection::_current_vehicle = 4;
    if (c.store) s.rt().services.prefs->setInt("CarColor4", c.stored);
    // Zero is a decoy: if start-up read car 0's key, the "stored 2" case would show palette[0]
    // instead of palette[2].
    s.rt().services.prefs->setInt("CarColor0", 0);  // another car's paint is not read
    TestCar car = s.car();
    // Paint, rigid body and centre of mass are checked after one step, whereas the scale and
    // Instance tests below look straight after s.car().
    s.steps(1);
    EXPECT_EQ(car.paint->color, c.expected) << c.what;
    // The rest of start-up runs regardless.
    EXPECT_EQ(car.car->_rigidbody.get(), car.body) << c.what;
    EXPECT_NEAR(car.body->centerOfMass.y, 0.45f, 1e-6f) << c.what;
  }
}

// ---- centre of mass and scale ----

TEST(CarStartUp, CentreOfMassIsTheMarkerTimesTheCarScale) {
  PhysicsScene s;
  s.ground();
  CarOptions o;
  // Three unequal factors expose a swapped axis: y must come out as 0.45 * 1.5 = 0.675 and z as
  // 0.1 * 0.8 = 0.08. The marker's x is 0, so the factor 1.2 leaves no trace there.
  o.carScale = {1.2f, 1.5f, 0.8f};
  TestCar car = s.car(o);
  s.steps(1);
  EXPECT_NEAR(car.body->centerOfMass.x, 0, 1e-6f);
  EXPECT_NEAR(car.body->centerOfMass.y, 0.45f * 1.5f, 1e-5f);
  EXPECT_NEAR(car.body->centerOfMass.z, 0.1f * 0.8f, 1e-5f);
  EXPECT_FALSE(car.body->automaticCenterOfMass);
}

TEST(CarStartUp, TheMenuSceneKeepsTheAuthoredScaleTheDrivingSceneTakesCarScale) {
  for (const char* sceneName : {"MainMenu", "GamePlay"}) {
    PhysicsScene s;
    s.rt().setScenes({"splash", "MainMenu", "GamePlay"},
                     [](int) { return std::vector<std::unique_ptr<GameObject>>{}; });
    // The scene has to be active before s.car() builds the car, because the scale kept or applied
    // depends on it. Looking the index up by name keeps the test independent of the list's order.
    s.rt().loadSceneNow(s.rt().sceneIndex(sceneName));
    CarOptions o;
    o.carScale = {1.25f, 1.25f, 1.25f};
    TestCar car = s.car(o);
    Vec3 expected = std::string(sceneName) == "MainMenu" ? Vec3::one() : o.carScale;
    // An exact comparison works because 1 and 1.25 are both represented exactly in binary floating
    // point.
    EXPECT_EQ(car.root->localScale(), expected) << sceneName;
  }
}

TEST(CarStartUp, InstancesNameTheMostRecentCarAndClearWhenItGoes) {
  PhysicsScene s;
  s.ground();
  TestCar first = s.car();
  CarOptions o;
  // Ten units aside, so that the two cars do not start inside each other.
  o.position = {10, 0, 0};
  TestCar second = s.car(o);
  EXPECT_EQ(CarBase::Instance, second.car);
  EXPECT_EQ(WHeelGroup::Instance, second.group);
  EXPECT_EQ(EngineSound::Instance, second.engine);
  // The first car is still alive here, yet the three pointers are expected to become null and not
  // to fall back to it.
  s.rt().destroy(second.root);
  s.steps(1);
  EXPECT_EQ(CarBase::Instance, nullptr);
  EXPECT_EQ(WHeelGroup::Instance, nullptr);
  EXPECT_EQ(EngineSound::Instance, nullptr);
  // The reflected class-wide value reads the same.
  EXPECT_TRUE(getField(first.car, "Instance").isNull() ||
              !getField(first.car, "Instance").as<Ref<Component>>());
}

// ---- pose sync ----

TEST(WheelPoseSync, VisibleWheelFollowsThePhysicsWheelAndTheCaliperSteersWithoutSpinning) {
  PhysicsScene s;
  s.ground();
  s.levelRun();
  TestCar car = s.car();
  s.seconds(1);
  GameManager::accelerate = true;
  GameManager::control_type = Control::IsTilt;
  // The steer angle is 70 degrees per unit of tilt: 0.25 * 70 = 17.5.
  s.input().setAcceleration({0.25f, 0, 0});  // 17.5 degrees right
  s.seconds(1);
  WHeel& fl = *car.wheels[0];
  // Angle between the caliper and where steering alone would put it: 0.8 * 17.5 = 14 degrees about
  // the mount's up axis, with no spin term. The mount is read again on each call because the car
  // keeps moving.
  auto caliperOffMount = [&] {
    Quat mount = car.colliders[0]->gameObject()->rotation();
    return angleBetween(fl.balata->rotation(), mount * Quat::angleAxis(0.8f * 17.5f, Vec3::up()));
  };
  EXPECT_LT(caliperOffMount(), 0.05f);
  float spinBefore = car.colliders[0]->getSpinAngle();
  s.steps(7);
  // This stops the test if the wheel turned 5 degrees or less, since the second caliper check
  // would then prove nothing about spin.
  ASSERT_GT(std::fabs(car.colliders[0]->getSpinAngle() - spinBefore), 5);  // the wheel spun meanwhile
  EXPECT_LT(caliperOffMount(), 0.05f);                                     // the caliper did not

  Vec3 pos;
  Quat rot;
  // One pose serves both parts: the visible wheel must match its position and rotation, the
  // caliper only its position.
  car.colliders[0]->GetWorldPose(pos, rot);
  EXPECT_NEAR(distance(fl.wMesh->position(), pos), 0, 1e-4f);
  EXPECT_LT(angleBetween(fl.wMesh->rotation(), rot), 0.05f);
  EXPECT_NEAR(distance(fl.balata->position(), pos), 0, 1e-4f);
  // The wheel hangs below its mount along the suspension, resting on the ground.
  EXPECT_NEAR(pos.y, car.colliders[0]->radius, 0.02f);
  // Rear wheels do not steer.
  Vec3 rp;
  Quat rr;
  car.colliders[2]->GetWorldPose(rp, rr);
  Quat rearMount = car.colliders[2]->gameObject()->rotation();
  // The expected rear rotation is the mount's, turned by the spin angle about the axle and nothing
  // else. Any steering yaw in the pose would show up as a difference.
  Quat spinOnly = rearMount * Quat::angleAxis(car.colliders[2]->getSpinAngle(), Vec3::right());
  EXPECT_LT(angleBetween(rr, spinOnly), 0.05f);
}

// ---- car templates ----

TEST(CarTemplate, ACompleteCarPassesAndEachMissingPartIsNamed) {
  struct Case {
    const char* what;
    // The two hooks act at different times: option changes the recipe before the tree is built,
    // damage breaks a finished tree. A null hook is skipped.
    std::function<void(CarOptions&)> option;
    std::function<void(TestCar&)> damage;
    std::string message;  ///< "" for a good template
  };
  const std::vector<Case> cases = {
      {"complete", nullptr, nullptr, ""},
      {"no rigid body", [](CarOptions& o) { o.rigidbody = false; }, nullptr, "no Rigidbody"},
      {"no wheel group", [](CarOptions& o) { o.wheelGroup = false; }, nullptr,
       "no WHeelGroup with four wheels"},
      {"three wheels", nullptr, [](TestCar& c) { c.group->RR = nullptr; }, "no WHeelGroup with four wheels"},
      {"wheel without physics wheel", nullptr, [](TestCar& c) { c.wheels[1]->wC = nullptr; },
       "wheel FR has no wheel collider"},
      {"wheel not tagged", nullptr, [](TestCar& c) { c.colliders[2]->gameObject()->tag = "Untagged"; },
       "not tagged \"Wheels\""},
      {"no COM marker", [](CarOptions& o) { o.comMarker = false; }, nullptr, "no COM marker"},
      {"no name", [](CarOptions& o) { o.carName = ""; }, nullptr, "no carName"},
  };
  for (const Case& c : cases) {
    CarOptions o;
    if (c.option) c.option(o);
    TestCar parts;
    // No scene is made and no start-up runs; the validator sees the bare tree. The parts refer
    // into that tree, so what damage changes through them is what validateCarTemplate reads.
    std::unique_ptr<GameObject> tree = test::makeCarTree(o, parts);
    if (c.damage) c.damage(parts);
    std::string result = validateCarTemplate(*tree);
    if (c.message.empty()) {
      EXPECT_EQ(result, "") << c.what;
    } else {
      // A substring is enough, because the message also carries the template's name and that is
      // checked separately.
      EXPECT_NE(result.find(c.message), std::string::npos) << c.what << ": " << result;
      // This holds in the "no name" case too, where carName is empty, so the name in the message
      // has to come from somewhere other than carName.
      EXPECT_NE(result.find("TestCar"), std::string::npos) << c.what << ": names the template";
    }
  }
}

}  // namespace
}  // namespace qv
