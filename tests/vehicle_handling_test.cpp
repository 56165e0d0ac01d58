// How the ~1200 kg test car drives on the wheel model: speed modes, braking,
// turning circle, holding on a slope, climbing a ramp, resting, landing,
// freezing, riding a lift, and the same drive giving the same result.
#include <gtest/gtest.h>

#include <cmath>

#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::CarOptions;
using test::PhysicsScene;
using test::TestCar;

/// Flat ground, a level run and the test car, settled on its wheels.
struct Drive {
  PhysicsScene scene;
  TestCar car;
  explicit Drive(CarOptions o = {}, float groundSize = 4000) {
    scene.ground(groundSize);
    scene.levelRun();
    car = scene.car(o);
    scene.seconds(1);
  }
  /// Speed after holding accelerate for `seconds`.
  float accelerateFor(float seconds) {
    GameManager::accelerate = true;
    scene.seconds(seconds);
    return car.speed();
  }
};

TEST(Handling, TopSpeedRisesFromNormalToFastToTurbo) {
  // Terminal speed where four wheels' 750 N*m at 0.35 m balance the drag.
  auto theory = [](float drag) { return 4 * 750 / 0.35f / 1200 / drag; };
  float normal = 0, fast = 0, turbo = 0;
  for (float* out : {&normal, &fast, &turbo}) {
    float drag = out == &normal ? 2.5f : out == &fast ? 1.5f : 0.75f;
    CarOptions o;
    o.drag = drag;
    o.speedLimit = 100;
    Drive d(o);
    *out = d.accelerateFor(20);
    float later = d.accelerateFor(2);
    EXPECT_NEAR(later, *out, 0.01f * *out) << "still accelerating at drag " << drag;
    EXPECT_GT(*out, 0.9f * theory(drag)) << drag;
    EXPECT_LT(*out, 1.01f * theory(drag)) << drag;
  }
  EXPECT_LT(normal, fast);
  EXPECT_LT(fast, turbo);
}

TEST(Handling, BrakingFromTurboTopSpeedStopsWithinSevenMetres) {
  CarOptions o;
  o.drag = 0.75f;
  o.speedLimit = 100;
  Drive d(o);
  ASSERT_GT(d.accelerateFor(20), 9);
  GameManager::accelerate = false;
  GameManager::brake = true;
  Vec3 from = d.car.position();
  Vec3 heading = d.car.forward();
  int steps = 0;
  while (d.car.speed() > 0.02f && steps < 500) {
    d.scene.steps(1);
    ++steps;
  }
  EXPECT_LT(steps * 0.02f, 2.5f);
  EXPECT_LT(distance(from, d.car.position()), 7);
  EXPECT_GT(distance(from, d.car.position()), 3);  // a real stop, not a wall
  // Straight: the brakes pull evenly.
  EXPECT_GT(dot(d.car.forward(), heading), 0.999f);
}

TEST(Handling, FullLockDrivesACircleOfPlausibleRadius) {
  Drive d;
  GameManager::control_type = Control::IsTilt;
  d.scene.input().setAcceleration({0.5f, 0, 0});  // full right lock, 35 degrees
  d.accelerateFor(6);
  Vec3 lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
  float turned = 0;
  Vec3 prev = d.car.forward();
  for (int i = 0; i < 600; ++i) {
    d.scene.steps(1);
    Vec3 p = d.car.position();
    lo = {std::min(lo.x, p.x), 0, std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
    Vec3 f = d.car.forward();
    turned += std::asin(std::clamp(cross(prev, f).y, -1.0f, 1.0f)) * kRad2Deg;
    prev = f;
  }
  float rx = (hi.x - lo.x) / 2, rz = (hi.z - lo.z) / 2;
  // A 2.6 m wheelbase at 35 degrees: about 3.7 m at the rear axle, a little
  // more at the centre of mass.
  EXPECT_GT(rx, 3.5f);
  EXPECT_LT(rx, 5.5f);
  EXPECT_NEAR(rx, rz, 0.1f);  // round, not drifting off
  EXPECT_GT(turned, 360);     // clockwise from above: a right turn
  EXPECT_NEAR(d.car.position().y, 0.04f, 0.05f);
}

/// A 400 m long slope rising along +z by `degrees`, the car on it facing uphill.
struct Slope {
  PhysicsScene scene;
  TestCar car;
  Slope(float degrees, bool brake, Quat heading = {}) {
    scene.levelRun();
    GameManager::brake = brake;  // held from the first step (the level run starts released)
    Quat tilt = Quat::angleAxis(-degrees, Vec3::right());
    scene.staticBox("slope", {0, -0.5f, 0}, {400, 1, 400}, tilt);
    CarOptions o;
    o.rotation = tilt * heading;
    o.position = (tilt * Vec3::up()) * 0.05f;
    car = scene.car(o);
  }
  /// Steps while keeping the car awake, so that no creep can hide in sleep.
  void awakeSteps(int n) {
    for (int i = 0; i < n; ++i) {
      scene.steps(1);
      car.body->setVelocity(car.body->velocity());
    }
  }
};

TEST(Handling, BrakeHoldsTheCarOnATenDegreeSlope) {
  for (float heading : {0.0f, 180.0f, 90.0f}) {
    Slope s(10, true, Quat::angleAxis(heading, Vec3::up()));
    s.awakeSteps(100);
    Vec3 held = s.car.position();
    s.awakeSteps(250);
    EXPECT_LT(distance(held, s.car.position()), 0.05f) << "heading " << heading;
    EXPECT_FALSE(s.car.body->isSleeping());
  }
  // The slope is real: released, the car rolls down.
  Slope s(10, false);
  s.scene.seconds(3);
  EXPECT_LT(s.car.position().z, -1);
}

TEST(Handling, ClimbsAFifteenDegreeRampOntoADeck) {
  Drive d({}, 400);
  const float len = 8, h = len * std::tan(15 * kDeg2Rad);
  GameObject* ramp = d.scene.rt().createObject("tahtarampa");
  ramp->setPosition({0, 0, 10});
  auto* mesh = ramp->addComponent<MeshCollider>();
  mesh->shape = "wedge";
  mesh->size = {4, h, len};
  mesh->center = {0, h / 2, 0};
  d.scene.staticBox("deck", {0, h / 2, 24}, {4, h, 20});
  d.accelerateFor(10);
  EXPECT_GT(d.car.position().z, 16);
  EXPECT_NEAR(d.car.position().y, h + 0.04f, 0.05f);
  for (WheelCollider* w : d.car.colliders) EXPECT_TRUE(w->isGrounded());
}

TEST(Handling, RestsOnItsWheelsWithoutJitter) {
  Drive d;
  Vec3 p0 = d.car.position();
  Quat q0 = d.car.root->rotation();
  float drift = 0, turn = 0;
  for (int i = 0; i < 150; ++i) {
    d.scene.steps(1);
    drift = std::max(drift, distance(p0, d.car.position()));
    turn = std::max(turn, angleBetween(q0, d.car.root->rotation()));
  }
  EXPECT_LT(drift, 0.01f);
  EXPECT_LT(turn, 0.2f);
  // The springs carry it: the body box stays clear of the ground.
  EXPECT_GT(d.car.position().y + 0.3f, 0.25f);
  float load = 0;
  for (WheelCollider* w : d.car.colliders) {
    EXPECT_TRUE(w->isGrounded());
    load += w->getSuspensionForce();
  }
  if (!d.car.body->isSleeping()) {
    EXPECT_NEAR(load, 1200 * 9.81f, 0.03f * 1200 * 9.81f);
  }
}

TEST(Handling, DroppedFromTwoMetresItLandsOnItsWheels) {
  PhysicsScene scene;
  scene.ground();
  scene.levelRun();
  CarOptions o;
  o.position = {0, 2, 0};
  TestCar car = scene.car(o);
  float lowest = 10;
  for (int i = 0; i < 150; ++i) {
    scene.steps(1);
    lowest = std::min(lowest, car.position().y);
  }
  EXPECT_GT(lowest, -0.3f);  // never through the ground, body box above it
  EXPECT_NEAR(car.position().y, 0.04f, 0.03f);
  EXPECT_GT(car.root->up().y, 0.999f);
}

TEST(Handling, FreezingTheCarStopsItDead) {
  Drive d;
  d.accelerateFor(2);
  d.car.body->setKinematic(true);
  Vec3 at = d.car.position();
  d.scene.seconds(1);
  EXPECT_EQ(d.car.position(), at);
  EXPECT_EQ(d.car.car->speed, 0);
  for (WheelCollider* w : d.car.colliders) EXPECT_EQ(w->rpm(), 0);
}

TEST(Handling, ASleepingCarOnALiftIsWokenAndCarriedUp) {
  PhysicsScene scene;
  scene.ground();
  scene.levelRun();
  GameObject* lift = scene.staticBox("asansor", {0, 0.1f, 0}, {4, 0.2f, 6});
  CarOptions o;
  o.position = {0, 0.2f, 0};
  TestCar car = scene.car(o);
  scene.seconds(4);
  ASSERT_TRUE(car.body->isSleeping());
  float before = car.position().y;
  for (int i = 0; i < 100; ++i) {
    lift->setPosition(lift->position() + Vec3{0, 0.02f, 0});
    scene.steps(1);
  }
  EXPECT_NEAR(car.position().y - before, 2, 0.05f);
  for (WheelCollider* w : car.colliders) EXPECT_TRUE(w->isGrounded());
}

TEST(Handling, ABiggerCarScaleStillSitsAndDrivesOnItsWheels) {
  CarOptions o;
  o.carScale = {1.3f, 1.3f, 1.3f};
  Drive d(o);
  EXPECT_NEAR(d.car.root->localScale().x, 1.3f, 1e-6f);
  for (WheelCollider* w : d.car.colliders) EXPECT_TRUE(w->isGrounded());
  // Wheels of 1.3 x 0.35 m: the root sits on them, not on the body box.
  EXPECT_GT(d.car.position().y, 0.0f);
  EXPECT_GT(d.accelerateFor(3), 2.0f);
}

/// A scripted 30 s drive among a few props: throttle, steering by tilt, a
/// reverse, braking.
Vec3 scriptedDrive(Quat* rotation) {
  Drive d({}, 400);
  for (int i = 0; i < 6; ++i)
    d.scene.dynamicBox("crate" + std::to_string(i), {-6.0f + 2.5f * i, 0.5f, 14}, {1, 1, 1}, 40);
  d.scene.staticBox("wall", {0, 1, 30}, {30, 2, 1});
  for (int step = 0; step < 1500; ++step) {
    float t = step * 0.02f;
    GameManager::accelerate = t < 18 || t > 21;
    GameManager::gear = !(t > 22 && t < 26);
    GameManager::brake = t >= 18 && t <= 21;
    GameManager::control_type = Control::IsTilt;
    d.scene.input().setAcceleration({0.3f * std::sin(t * 0.7f), 0, 0});
    d.scene.steps(1);
  }
  *rotation = d.car.root->rotation();
  return d.car.position();
}

TEST(Handling, TheSameScriptedDriveEndsAtTheSamePlace) {
  Quat r1, r2;
  Vec3 a = scriptedDrive(&r1);
  Vec3 b = scriptedDrive(&r2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(r1, r2);
  EXPECT_GT(a.length(), 5);  // it went somewhere
}

}  // namespace
}  // namespace qv
