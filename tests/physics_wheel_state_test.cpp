// The physics wheel: content sets its settings by their field names, game
// code commands its torques and steering, and its state (spin, travel,
// contact, ground, slips) is what the wheel model found at the last step,
// readable by everyone and written by the physics world alone.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "platform/content/ContentLibrary.h"
#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::PhysicsScene;

// Whether code outside the physics layer could assign each part of the state.
template <class W>
constexpr bool kSpinWritable = requires(W& w) {
  // Because w depends on W, an assignment that is inaccessible or does not compile makes the
  // expression false instead of breaking the build, and nothing is executed. A member name the
  // class does not have also gives false, so a field renamed in the class has to be renamed here
  // too.
  w.spin = 1.0f;
};
template <class W>
constexpr bool kSpinAngleWritable = requires(W& w) {
  w.spinAngle = 1.0f;
};
template <class W>
constexpr bool kTravelWritable = requires(W& w) {
  w.travel = 1.0f;
};
template <class W>
constexpr bool kGroundedWritable = requires(W& w) {
  w.grounded = true;
};
template <class W>
constexpr bool kContactWritable = requires(W& w) {
  w.contactPoint = Vec3{};
};
template <class W>
constexpr bool kNormalWritable = requires(W& w) {
  w.contactNormal = Vec3{};
};
template <class W>
constexpr bool kLoadWritable = requires(W& w) {
  w.suspensionForce = 1.0f;
};
// True as soon as either slip can be assigned, so the test's expectation of false holds only when
// both are closed.
template <class W>
constexpr bool kSlipWritable = requires(W& w) {
  w.forwardSlip = 1.0f;
}
|| requires(W& w) {
  w.sidewaysSlip = 1.0f;
};
template <class W>
constexpr bool kGroundWritable = requires(W& w) {
  w.groundCollider = nullptr;
};

// The constants are settled while compiling; checking them at run time makes a field that opens up
// show as one named failure.
TEST(WheelState, NothingOutsideThePhysicsWorldCanAssignIt) {
  EXPECT_FALSE(kSpinWritable<WheelCollider>);
  EXPECT_FALSE(kSpinAngleWritable<WheelCollider>);
  EXPECT_FALSE(kTravelWritable<WheelCollider>);
  EXPECT_FALSE(kGroundedWritable<WheelCollider>);
  EXPECT_FALSE(kContactWritable<WheelCollider>);
  EXPECT_FALSE(kNormalWritable<WheelCollider>);
  EXPECT_FALSE(kLoadWritable<WheelCollider>);
  EXPECT_FALSE(kSlipWritable<WheelCollider>);
  EXPECT_FALSE(kGroundWritable<WheelCollider>);
}

// Pairs the name content uses with a pointer to the matching member, so one test body can write by
// name and read back by member.
struct SettingCase {
  const char* name;
  float value;
  float WheelSettings::*member;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of SettingCase.
void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name;
}

class WheelSettingsFromContent : public ::testing::TestWithParam<SettingCase> {};

TEST_P(WheelSettingsFromContent, ContentSetsTheFieldByItsName) {
  const SettingCase& c = GetParam();
  const float before = WheelSettings{}.*c.member;
  // With a value equal to the default, the last check would pass even if the loader ignored the
  // field.
  ASSERT_NE(before, c.value) << "pick a value that differs from the default";
  WheelCollider::staticType();  // registers the class with the content loader
  // For the radius row the one component reads type WheelCollider, radius 0.42.
  nlohmann::json tree = {
      {"name", "wheel"},
      {"components", nlohmann::json::array({{{"type", "WheelCollider"}, {c.name, c.value}}})}};
  ContentLibrary lib;
  std::unique_ptr<GameObject> obj = lib.parseObjectTree(tree, "test.json");
  WheelCollider* w = obj->getComponent<WheelCollider>();
  ASSERT_NE(w, nullptr);
  // Exact comparison works here: a float widened to the double that json stores and narrowed back
  // is unchanged.
  EXPECT_EQ(w->settings().*c.member, c.value);
}

// The last argument names each instance after its field, so the names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, WheelSettingsFromContent,
    ::testing::Values(SettingCase{"radius", 0.42f, &WheelSettings::radius},
                      SettingCase{"suspensionDistance", 0.3f, &WheelSettings::suspensionDistance},
                      SettingCase{"spring", 42000, &WheelSettings::spring},
                      SettingCase{"damper", 3000, &WheelSettings::damper},
                      SettingCase{"mass", 15, &WheelSettings::mass},
                      SettingCase{"wheelDampingRate", 0.5f, &WheelSettings::wheelDampingRate},
                      SettingCase{"forceAppPointDistance", 0.1f, &WheelSettings::forceAppPointDistance},
                      SettingCase{"forwardFriction", 1.5f, &WheelSettings::forwardFriction},
                      SettingCase{"sidewaysFriction", 1.4f, &WheelSettings::sidewaysFriction},
                      SettingCase{"forwardExtremumSlip", 0.3f, &WheelSettings::forwardExtremumSlip},
                      SettingCase{"sidewaysExtremumSlip", 0.2f, &WheelSettings::sidewaysExtremumSlip},
                      SettingCase{"slideFriction", 0.5f, &WheelSettings::slideFriction}),
    [](const ::testing::TestParamInfo<SettingCase>& instance) { return std::string(instance.param.name); });

TEST(WheelState, ContentCannotSetIt) {
  const TypeInfo& t = WheelCollider::staticType();
  for (const char* name : {"rpm", "isGrounded", "suspensionForce", "forwardSlip", "sidewaysSlip"}) {
    // A field that can be read but not set is still listed, with an empty setter; the null check
    // keeps a missing name from being dereferenced.
    const FieldInfo* f = t.field(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_FALSE(static_cast<bool>(f->set)) << name << " is the wheel model's result";
  }
  for (const char* name : {"motorTorque", "brakeTorque", "steerAngle"}) {
    const FieldInfo* f = t.field(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_TRUE(static_cast<bool>(f->set)) << name << " is a command";
  }
}

test::CarOptions carAt(Vec3 position) {
  test::CarOptions o;
  o.position = position;
  return o;
}

TEST(WheelState, EachStepHoldsWhatTheWheelFoundAndFollowsTheCarOffTheGround) {
  PhysicsScene s;
  GameObject* ground = s.ground();
  test::TestCar car = s.car(carAt({0, 0.6f, 0}));
  s.seconds(2);  // settles on its springs
  Collider* groundBox = ground->getComponent<BoxCollider>();
  for (WheelCollider* w : car.colliders) {
    ASSERT_TRUE(w->isGrounded());
    EXPECT_EQ(w->getGroundCollider(), groundBox);
    EXPECT_NEAR(w->getContactPoint().y, 0, 1e-3f) << "on the ground's top face";
    EXPECT_NEAR(w->getContactNormal().y, 1, 1e-4f);
    // Travel shrinks as the spring is pressed and equals the suspension distance when the wheel
    // hangs free, so a loaded wheel lies strictly between the two ends.
    EXPECT_GT(w->getTravel(), 0);
    EXPECT_LT(w->getTravel(), w->worldSuspensionDistance());
    // Spin is in radians per second: 2 pi of it is one turn a second, or 60 rpm.
    EXPECT_NEAR(w->rpm(), w->getSpin() * 60 / (2 * kPi), 1e-4f);
    EXPECT_GT(w->getSuspensionForce(), 0);
  }

  // Lifted well clear of the ground: the next step finds nothing below.
  car.root->setPosition(car.position() + Vec3{0, 5, 0});
  // One step is enough, since the car falls only millimetres of its 5 m in that time.
  s.steps(1);
  for (WheelCollider* w : car.colliders) {
    EXPECT_FALSE(w->isGrounded());
    EXPECT_EQ(w->getGroundCollider(), nullptr);
    EXPECT_EQ(w->getSuspensionForce(), 0);
    EXPECT_FLOAT_EQ(w->getTravel(), w->worldSuspensionDistance()) << "hangs at full droop";
  }
}

TEST(WheelState, MotorTorqueSpinsTheWheelAndItsVisibleAngleFollows) {
  PhysicsScene s;
  s.ground();
  test::TestCar car = s.car(carAt({0, 0.6f, 0}));
  s.seconds(1);
  WheelCollider& w = *car.colliders[2];
  const float angle = w.getSpinAngle();
  // The torque is commanded anew before each step, so the result does not rest on a command
  // outlasting one.
  for (int i = 0; i < 10; ++i) {
    for (WheelCollider* c : car.colliders) c->setMotorTorque(400);
    s.steps(1);
  }
  EXPECT_GT(w.getSpin(), 0) << "rolls forward";
  EXPECT_GT(w.rpm(), 0);
  // Only a difference is asked for, because an angle kept within one turn can wrap to a smaller
  // number while the wheel rolls forward.
  EXPECT_NE(w.getSpinAngle(), angle);
  EXPECT_GE(w.getSpinAngle(), -360);
  EXPECT_LE(w.getSpinAngle(), 360);
}

}  // namespace
}  // namespace qv
