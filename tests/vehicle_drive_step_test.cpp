// The drive step of CarBase, through the runtime and the Bullet world: what
// the controls of the level run command on the four physics wheels, the
// stop lights, the speed limit, the pause flag and the shared smoothing rate.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/UI.h"
#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::CarOptions;
using test::PhysicsScene;
using test::TestCar;

class DriveStep : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.ground();
    gm = scene.levelRun();
    car = scene.car(options());
    scene.seconds(0.5f);  // settle on the wheels
  }
  virtual CarOptions options() { return {}; }

  WheelCollider& wheel(int i) { return *car.colliders[i]; }
  void expectAllWheels(float motor, float brake, float tol = 1e-3f) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(wheel(i).motorTorque, motor, tol) << "wheel " << i;
      EXPECT_NEAR(wheel(i).brakeTorque, brake, tol) << "wheel " << i;
    }
  }
  bool stopLightsOn() { return car.car->stopLights->activeSelf(); }
  float intensity() { return car.stopMaterial->getFloat("_Intensity"); }

  PhysicsScene scene;
  GameManager* gm = nullptr;
  TestCar car;
};

// ---- torque from the device's pedals ----

TEST_F(DriveStep, TouchOnlyAccelerateSettlesAtMinTorqueInTheGearsDirection) {
  struct Case {
    bool forwardGear;
    float sign;
  };
  for (Case c : {Case{true, 1}, Case{false, -1}}) {
    GameManager::gear = c.forwardGear;
    GameManager::accelerate = true;
    float most = 0;
    for (int i = 0; i < 150; ++i) {
      scene.steps(1);
      most = std::max(most, std::fabs(wheel(0).motorTorque));
    }
    expectAllWheels(c.sign * 750, 0, 0.5f);
    EXPECT_LE(most, 750.001f);  // the touch-only target; maxTourq is never reached
    EXPECT_FALSE(stopLightsOn());
    EXPECT_EQ(intensity(), 0);
    float along = dot(car.body->velocity(), car.forward());
    EXPECT_GT(c.sign * along, 1.0f) << "gear " << c.forwardGear;
    GameManager::accelerate = false;
    GameManager::brake = true;
    scene.seconds(2);
    GameManager::brake = false;
  }
}

TEST_F(DriveStep, AKeyboardOrPadVerticalAxisOnTheDeviceRaisesTheTargetToMaxTorque) {
  GameManager::accelerate = true;
  scene.input().setAxis("Vertical", 1);
  scene.seconds(2);
  expectAllWheels(1000, 0, 0.5f);
}

TEST_F(DriveStep, ReleasingTheAcceleratorCommandsNoTorqueAndNoBrake) {
  GameManager::accelerate = true;
  scene.seconds(2);
  car.car->stopLights->setActive(true);
  car.stopMaterial->setFloat("_Intensity", 1);
  GameManager::accelerate = false;
  scene.steps(1);
  expectAllWheels(0, 0);
  EXPECT_FALSE(stopLightsOn());
  EXPECT_EQ(intensity(), 0);
  // It rolls on and slows by its drag alone.
  float v0 = car.speed();
  scene.seconds(0.5f);
  EXPECT_GT(car.speed(), 0.2f * v0);
  EXPECT_LT(car.speed(), v0);
}

// ---- braking and the one shared smoothing rate ----

/// A new car whose drive step has run `steps` times with the controls as they are.
struct FreshCar {
  PhysicsScene scene;
  TestCar car;
  FreshCar() {
    scene.ground();
    scene.levelRun();
    car = scene.car();
  }
  WheelCollider& wheel(int i) { return *car.colliders[i]; }
};

TEST(DriveStepBraking, FirstBrakingRisesFromZeroAndALaterOneStartsWhereTheLastEnded) {
  FreshCar f;
  GameManager::brake = true;
  // A new car's rate state is 0: the brake follows the 0.3 s smoothing toward 500.
  float bt = 0, rate = 0;
  for (int i = 0; i < 10; ++i) {
    f.scene.steps(1);
    bt = smoothDamp(bt, 500, rate, 0.3f, 0.02f);
    for (int w = 0; w < 4; ++w) {
      EXPECT_NEAR(f.wheel(w).brakeTorque, bt, 1e-2f) << "step " << i;
      EXPECT_EQ(f.wheel(w).motorTorque, 0);
    }
  }
  EXPECT_GT(bt, 100);
  EXPECT_LT(bt, 400);
  EXPECT_TRUE(f.car.car->stopLights->activeSelf());
  EXPECT_EQ(f.car.stopMaterial->getFloat("_Intensity"), 1);
  f.scene.seconds(1.5f);
  EXPECT_GT(f.wheel(0).brakeTorque, 495);

  GameManager::brake = false;
  GameManager::accelerate = true;
  f.scene.seconds(1);
  GameManager::brake = true;
  f.scene.steps(1);
  EXPECT_GT(f.wheel(0).brakeTorque, 450);  // resumes near 500, not from 0
}

TEST(DriveStepBraking, SwitchingFromDrivingToBrakingCarriesTheSharedRate) {
  FreshCar f;
  GameManager::accelerate = true;
  const int driveSteps = 6;  // the motor torque is still rising fast
  f.scene.steps(driveSteps);
  GameManager::accelerate = false;
  GameManager::brake = true;
  f.scene.steps(1);

  float rate = 0, motor = 0;
  for (int i = 0; i < driveSteps; ++i) motor = smoothDamp(motor, 750, rate, 0.25f, 0.02f);
  float shared = smoothDamp(0, 500, rate, 0.3f, 0.02f);
  float ownRate = 0;
  float fresh = smoothDamp(0, 500, ownRate, 0.3f, 0.02f);
  ASSERT_GT(std::fabs(shared - fresh), 1.0f);  // the case tells the two apart
  for (int w = 0; w < 4; ++w) EXPECT_NEAR(f.wheel(w).brakeTorque, shared, 1e-2f);
  EXPECT_NEAR(f.car.car->motorTorque, motor, 1e-2f);  // kept, never reset
}

TEST_F(DriveStep, CompletedLevelBrakesEveryStepWhateverTheControlsSay) {
  GameManager::accelerate = true;
  scene.seconds(1);
  gm->isCompleted = true;
  scene.seconds(2);
  expectAllWheels(0, 500, 1);
  EXPECT_TRUE(stopLightsOn());
  EXPECT_LT(car.speed(), 0.05f);
}

// ---- the speed limit ----

class DriveStepLimited : public DriveStep {
  CarOptions options() override {
    CarOptions o;
    o.speedLimit = 1.0f;
    return o;
  }
};

TEST_F(DriveStepLimited, AtTheLimitTheMotorLetsGoTheLightsStayAndSteeringFollows) {
  GameManager::accelerate = true;
  scene.steps(3);
  ASSERT_LT(car.car->speed, 1.0f);
  ASSERT_GT(wheel(0).motorTorque, 0);
  const float smoothed = car.car->motorTorque;
  // Someone else switches the lights meanwhile; the drive step leaves them be.
  car.car->stopLights->setActive(true);
  car.stopMaterial->setFloat("_Intensity", 0.5f);
  GameManager::accelerate = false;
  GameManager::control_type = Control::IsTilt;
  scene.input().setAcceleration({0.25f, 0, 0});
  car.body->setVelocity(car.forward() * 1.5f);  // over the limit
  scene.steps(1);
  ASSERT_GE(car.car->speed, 1.0f);
  expectAllWheels(0, 0);
  EXPECT_TRUE(stopLightsOn());
  EXPECT_EQ(intensity(), 0.5f);
  EXPECT_NEAR(wheel(0).steerAngle, 0.5f * 35, 1e-4f);
  EXPECT_EQ(car.car->motorTorque, smoothed)
      << "the smoothed torque waits for the car to drop under the limit";
}

/// A car of the shipped kind: a 12 units/s limit, in turbo (the lowest drag).
class DriveStepTurbo : public DriveStep {
  CarOptions options() override {
    CarOptions o;
    o.drag = 0.75f;
    return o;
  }
};

TEST_F(DriveStepTurbo, TheLimitHoldsTheSpeedAndReleasedControlsReleaseTheMotor) {
  GameManager::accelerate = true;
  scene.input().setAxis("Vertical", 1);  // the full torque target
  float most = 0;
  for (int i = 0; i < 50 * 8; ++i) {  // 8 s: some 90 m of the 200 m ahead
    scene.steps(1);
    most = std::max(most, car.speed());
  }
  EXPECT_GT(most, 11.5f) << "the car reaches its limit";
  EXPECT_LT(most, 12.3f) << "and does not pass it";

  GameManager::accelerate = false;
  scene.input().setAxis("Vertical", 0);
  scene.steps(1);
  expectAllWheels(0, 0);
  float before = car.speed();
  scene.seconds(3);
  EXPECT_LT(car.speed(), before - 1.0f) << "with every control released it slows on its drag";
}

TEST_F(DriveStepLimited, BrakingAtTheLimitWorksAsBelowIt) {
  GameManager::accelerate = true;
  while (car.car->speed < 1.2f) scene.steps(1);
  GameManager::brake = true;
  scene.steps(1);
  EXPECT_EQ(wheel(0).motorTorque, 0);
  EXPECT_GT(wheel(0).brakeTorque, 0);
  EXPECT_TRUE(stopLightsOn());
  EXPECT_EQ(intensity(), 1);
}

// ---- the pause flag ----

TEST_F(DriveStep, PausedBeforeAnyBrakingAppliesZeroBrakeAndDoesNotSteer) {
  GameManager::accelerate = true;
  scene.seconds(2);
  float v0 = car.speed();
  car.car->GameSystem_OnPauseGame();
  GameManager::control_type = Control::IsTilt;
  scene.input().setAcceleration({0.5f, 0, 0});
  scene.steps(25);
  expectAllWheels(0, 0);
  EXPECT_TRUE(stopLightsOn());
  EXPECT_EQ(intensity(), 1);
  EXPECT_EQ(wheel(0).steerAngle, 0);
  // Not held: only the drag (0.95 per step) slows it.
  EXPECT_NEAR(car.speed(), v0 * std::pow(0.95f, 25.0f), 0.1f * v0);
  car.car->GameSystem_OnContunieGame();
  scene.steps(1);
  EXPECT_NEAR(wheel(0).steerAngle, 35, 1e-4f);
}

TEST_F(DriveStep, PausedAfterBrakingHoldsTheCurrentBrakeTorque) {
  GameManager::brake = true;
  scene.steps(8);
  float held = car.car->brakeTorque;
  ASSERT_GT(held, 50);
  ASSERT_LT(held, 490);
  car.car->GameSystem_OnPauseGame();
  scene.steps(20);
  expectAllWheels(0, held);
  EXPECT_EQ(car.car->brakeTorque, held);
}

// ---- steering by control scheme ----

TEST_F(DriveStep, SteeringFollowsTheSchemeUnclampedFrontWheelsOnly) {
  auto* wheelControl = scene.rt().createObject("wheel")->addComponent<SteeringWheel>();
  gm->steering_wheel = wheelControl;
  struct Case {
    Control scheme;
    float input;  ///< wheel share, button axis or tilt in g
    float expected;
  };
  const float max = 35;
  for (Case c : {Case{Control::IsTilt, 0.25f, 0.5f * max}, Case{Control::IsTilt, 0.5f, max},
                 Case{Control::IsTilt, 0.75f, 1.5f * max}, Case{Control::IsTilt, -0.5f, -max},
                 Case{Control::IsButtons, -0.4f, -0.4f * max}, Case{Control::IsSteering, 0.5f, 0.5f * max},
                 Case{Control::IsSteering, -1.0f, -max}}) {
    GameManager::control_type = c.scheme;
    scene.input().setAcceleration({c.scheme == Control::IsTilt ? c.input : 0, 0, 0});
    gm->_current_axis_value = c.scheme == Control::IsButtons ? c.input : 0;
    wheelControl->held = true;  // stays where it is put
    wheelControl->angle = c.scheme == Control::IsSteering ? c.input * wheelControl->maximumSteeringAngle : 0;
    scene.steps(1);
    EXPECT_NEAR(wheel(0).steerAngle, c.expected, 1e-3f) << static_cast<int>(c.scheme) << " " << c.input;
    EXPECT_NEAR(wheel(1).steerAngle, c.expected, 1e-3f);
    EXPECT_EQ(wheel(2).steerAngle, 0);
    EXPECT_EQ(wheel(3).steerAngle, 0);
  }
}

TEST_F(DriveStep, EditorControlsReadTheKeyboardAxesAndSpace) {
  scene.input().editorControls = true;
  scene.input().setAxis("Vertical", -0.6f);
  scene.input().setAxis("Horizontal", 0.5f);
  GameManager::accelerate = true;  // in the editor this is the accelerate test
  scene.seconds(2);
  expectAllWheels(-0.6f * 1000, 0, 0.5f);
  EXPECT_NEAR(wheel(0).steerAngle, 17.5f, 1e-4f);
  GameManager::brake = true;  // the on-screen brake is not read in the editor
  scene.steps(1);
  EXPECT_EQ(wheel(0).brakeTorque, 0);
  scene.input().setKey("Space", true);
  scene.steps(1);
  EXPECT_GT(wheel(0).brakeTorque, 0);
  EXPECT_EQ(wheel(0).motorTorque, 0);
}

// ---- where the drive step must not run ----

TEST(DriveStepAbsent, WithoutALevelRunOrWithTheCarInactiveNothingIsCommanded) {
  for (bool withLevelRun : {false, true}) {
    PhysicsScene scene;
    scene.ground();
    if (withLevelRun) scene.levelRun();
    CarOptions o;
    o.activeCar = !withLevelRun;  // the one case without a level run has it on
    TestCar car = scene.car(o);
    GameManager::accelerate = true;
    GameManager::brake = false;
    scene.seconds(1);
    for (WheelCollider* w : car.colliders) {
      EXPECT_EQ(w->motorTorque, 0);
      EXPECT_EQ(w->brakeTorque, 0);
    }
    // The speed reading still follows the body.
    car.body->setVelocity({0, 0, 3});
    scene.steps(1);
    EXPECT_GT(car.car->speed, 2.5f);
  }
}

// ---- the rear axle's road speed ----

TEST_F(DriveStep, RearWheelSpeedIsKilometresPerHourAndPositiveInReverse) {
  GameManager::gear = false;
  GameManager::accelerate = true;
  scene.seconds(3);
  ASSERT_LT(wheel(2).rpm(), 0);
  float kmh = car.group->_GetRWheelSpeed();
  EXPECT_GT(kmh, 0);
  EXPECT_NEAR(kmh, car.speed() * 3.6f, 0.05f * car.speed() * 3.6f);
}

}  // namespace
}  // namespace qv
