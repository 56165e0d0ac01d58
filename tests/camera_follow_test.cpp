// The follow cameras: the chase camera's heading, placement, clearance and
// turn, and the rig follower's turn amount, reverse flip and travel mode.
// Both run on a real runtime; the clearance casts rays into the Bullet world.
#include <gtest/gtest.h>

#include <cmath>

#include "game/cameras/CameraFollow.h"
#include "game/cameras/SmoothCamFollow.h"
#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/services/Log.h"

namespace qv {
namespace {

constexpr float kStep = 0.02f;

void expectNear(Vec3 a, Vec3 b, float tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

/// A bare runtime on the Bullet world: no scene, no level run.
class FollowWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    GameManager::gear = true;
    Services s = Services::headless();
    s.log->echoToStderr = false;
    s.physics = makeBulletPhysics();
    rt.reset();  // one runtime at a time: the old one must be gone before the new one is current
    rt = std::make_unique<Runtime>(std::move(s));
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) rt->frame(kStep);
  }
  GameObject* object(const std::string& name, Vec3 pos = {}, Quat rot = {}) {
    GameObject* o = rt->createObject(name);
    o->setPositionAndRotation(pos, rot);
    return o;
  }
  /// A static slab whose top face lies at `topY` under the point (x, z).
  void groundAt(float x, float z, float topY) {
    GameObject* g = object("slab", {x, topY - 0.5f, z});
    g->addComponent<BoxCollider>()->size = {4, 1, 4};
  }
  CameraFollow* chaseCamera(GameObject* target, Vec3 pos = {0, 10, -40}) {
    GameObject* cam = object("Chase Camera", pos);
    auto* f = cam->addComponent<CameraFollow>();
    f->target = target;
    return f;
  }

  std::unique_ptr<Runtime> rt;
};

TEST(AngleSigned, SignFollowsTheAxisAndTheSide) {
  struct Case {
    Vec3 v1, v2, n;
    float degrees;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 90},    // right of forward, about up: positive
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, -90},  // left: negative
      {{0, 0, 1}, {0, 0, 3}, {0, 1, 0}, 0},     // parallel
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, -90},  // the axis flipped flips the sign
      {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 45},   {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 180},  // opposite
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CameraFollow::AngleSigned(c.v1, c.v2, c.n), c.degrees, 1e-3f)
        << c.v2.x << "," << c.v2.y << "," << c.v2.z;
}

TEST_F(FollowWorld, TheFirstStepTakesTheHeadingAtOnceAndSitsBehindAndAbove) {
  Quat yaw = Quat::euler(0, 30, 0);
  GameObject* car = object("car", {5, 0, 7}, yaw);
  CameraFollow* cam = chaseCamera(car);
  steps(1);
  Vec3 fwd = car->forward();
  EXPECT_EQ(cam->targetForward, fwd) << "no smoothing on the first step";
  EXPECT_FALSE(cam->firstFrame);
  expectNear(cam->gameObject()->position(), car->position() - fwd * 6.0f + Vec3{0, 2.5f, 0}, 1e-4f);
  // It looks at the point 1.25 above the car.
  Vec3 toLook = (car->position() + Vec3{0, 1.25f, 0} - cam->gameObject()->position()).normalized();
  expectNear(cam->gameObject()->forward(), toLook, 1e-4f);
}

TEST_F(FollowWorld, WithoutSmoothingTheHeadingIsTheTargetsInEveryStep) {
  GameObject* car = object("car");
  CameraFollow* cam = chaseCamera(car);
  cam->smoothing = 0;
  for (int i = 1; i <= 12; ++i) {
    car->setRotation(Quat::euler(0, 25.0f * i, 0));
    steps(1);
    expectNear(cam->targetForward, car->forward(), 1e-4f, "smoothing 0");
  }
}

TEST_F(FollowWorld, WithSmoothingTheHeadingLagsATurn) {
  GameObject* car = object("car");
  CameraFollow* cam = chaseCamera(car);
  steps(1);
  car->setRotation(Quat::euler(0, 90, 0));
  steps(1);
  // 0.2 s of smoothing: one 0.02 s step covers only a small part of the turn.
  EXPECT_GT(cam->targetForward.z, 0.9f);
  EXPECT_GT(cam->targetForward.x, 0.0f);
  steps(100);
  expectNear(cam->targetForward, {1, 0, 0}, 1e-3f, "settled");
}

TEST_F(FollowWorld, ASurfaceJustBelowTheCameraPointLiftsItToTheClearance) {
  // Car at the origin facing +z: the plain camera point is (0, 2.5, -6).
  struct Case {
    float below;  ///< how far under the plain camera point the surface lies
    float lift;   ///< how much higher the camera ends
  } cases[] = {{0.5f, 0.3f}, {0.2f, 0.6f}, {1.0f, 0.0f}, {0.79f, 0.01f}};
  for (const Case& c : cases) {
    SetUp();
    GameObject* car = object("car");
    groundAt(0, -6, 2.5f - c.below);
    CameraFollow* cam = chaseCamera(car);
    steps(1);
    EXPECT_NEAR(cam->gameObject()->position().y, 2.5f + c.lift, 1e-3f) << "surface " << c.below << " below";
    EXPECT_NEAR(cam->gameObject()->position().z, -6.0f, 1e-4f);
  }
}

TEST_F(FollowWorld, ASurfaceAboveTheCameraPointChangesNothing) {
  GameObject* car = object("car");
  GameObject* ceiling = object("ceiling", {0, 3.2f, -6});
  ceiling->addComponent<BoxCollider>()->size = {4, 0.2f, 4};
  CameraFollow* cam = chaseCamera(car);
  steps(1);
  EXPECT_NEAR(cam->gameObject()->position().y, 2.5f, 1e-4f);
}

TEST_F(FollowWorld, TheTurnAfterTheLookAtFollowsTheMeasuredAngle) {
  // The camera starts where the direction to the car lies 10 degrees right of
  // the car's forward axis, so the step measures +10.
  for (float strength : {0.0f, 1.0f}) {
    SetUp();
    GameObject* car = object("car", {0, 0, 20});
    Vec3 dir{std::sin(10 * kDeg2Rad), 0, std::cos(10 * kDeg2Rad)};
    CameraFollow* cam = chaseCamera(car, car->position() - dir * 8.0f);
    cam->angleFollowStrength = strength;
    steps(1);
    EXPECT_NEAR(cam->angle, 10.0f, 1e-3f);
    GameObject* o = cam->gameObject();
    Quat look = Quat::lookRotation(car->position() + Vec3{0, 1.25f, 0} - o->position());
    Quat expected = Quat::angleAxis(-10.0f * strength, Vec3::up()) * look;
    EXPECT_LT(angleBetween(o->rotation(), expected), 1e-2f) << "strength " << strength;
  }
}

TEST_F(FollowWorld, WithoutATargetTheCameraStaysWhereItIs) {
  CameraFollow* cam = chaseCamera(nullptr, {1, 2, 3});
  steps(5);
  EXPECT_EQ(cam->gameObject()->position(), (Vec3{1, 2, 3}));
  EXPECT_TRUE(cam->firstFrame);
}

TEST_F(FollowWorld, EnablingDetachesTheCameraAndReArmsTheFirstStep) {
  GameObject* car = object("car");
  GameObject* holder = object("holder", {0, 0, 5});
  GameObject* cam = rt->createObject("cam", holder);
  cam->setLocalPosition({1, 1, 1});
  auto* f = cam->addComponent<CameraFollow>();
  EXPECT_EQ(cam->parent(), nullptr) << "detached on enable";
  expectNear(cam->position(), {1, 1, 6}, 1e-5f, "world pose kept");
  f->target = car;
  f->smoothing = 5;
  steps(3);
  cam->setActive(false);
  car->setRotation(Quat::euler(0, 120, 0));
  cam->setActive(true);
  steps(1);
  EXPECT_EQ(f->targetForward, car->forward()) << "the first step after re-enabling is unsmoothed";
}

// ---- the pull-in in front of walls ----

/// A car at the origin facing +z, its plain camera point at (0, 2.5, -6),
/// and a wall across the line to it `wallZ` behind the car.
class PullIn : public FollowWorld {
 protected:
  /// A chase camera that draws: only those pull in.
  CameraFollow* viewCamera(GameObject* target) {
    CameraFollow* f = chaseCamera(target);
    f->gameObject()->addComponent<Camera>();
    return f;
  }
  GameObject* wallAcross(float wallZ, float height = 3) {
    GameObject* w = object("wall", {0, height / 2, wallZ});
    w->addComponent<BoxCollider>()->size = {20, height, 0.4f};
    return w;
  }
  /// True when nothing of the level's fixed geometry lies between the camera and the car's look-at point.
  bool clearLine(CameraFollow* cam, GameObject* car) {
    Vec3 from = cam->gameObject()->position();
    Vec3 to = car->position() + Vec3{0, cam->targetUpOffset, 0};
    return !rt->services.physics->raycastStatic(from, to - from, distance(from, to), nullptr);
  }
  const Vec3 kRest{0, 2.5f, -6};  ///< the plain camera point
};

TEST_F(PullIn, AWallBehindTheCarPullsTheCameraInFrontOfItOnTheFirstStep) {
  GameObject* car = object("car");
  wallAcross(-4);
  CameraFollow* cam = viewCamera(car);
  steps(1);
  Vec3 p = cam->gameObject()->position();
  EXPECT_GT(p.z, -4.0f + 0.2f) << "on the car's side of the wall";
  EXPECT_TRUE(clearLine(cam, car));
  // On the line from the look-at point to the resting point, the margin in front of the wall's face,
  // risen by part of what it was pulled in.
  Vec3 look{0, 1.25f, 0};
  Vec3 dir = (kRest - look).normalized();
  float gaveUp = distance(kRest, look) - cam->pullIn;
  expectNear(p, look + dir * cam->pullIn + Vec3{0, gaveUp * CameraFollow::kPullInRise, 0}, 1e-4f,
             "on the line");
  EXPECT_NEAR(p.z, -4.0f + 0.2f + CameraFollow::kPullInMargin, 1e-4f);
  // It still looks at the car.
  expectNear(cam->gameObject()->forward(), (look - p).normalized(), 1e-4f, "looking at the car");
}

TEST_F(PullIn, ALowFenceRightBehindTheCarsTailPullsInThoughTheRoofShowsOverIt) {
  // A car body 4.2 m long: its tail at z = -2.1. A 1.2 m fence 0.6 m behind
  // it lies well under the line from the camera point to the look-at point,
  // yet hides the whole tail from the resting camera.
  GameObject* car = object("car");
  auto* body = car->addComponent<BoxCollider>();
  body->size = {1.8f, 0.9f, 4.2f};
  body->center = {0, 0.8f, 0};
  car->addComponent<Rigidbody>()->useGravity = false;
  GameObject* fence = object("fence", {0, 0.6f, -2.76f});
  fence->addComponent<BoxCollider>()->size = {20, 1.2f, 0.12f};
  CameraFollow* cam = viewCamera(car);
  steps(1);
  ASSERT_GT(cam->pullIn, 0.0f);
  Vec3 p = cam->gameObject()->position();
  EXPECT_NEAR(p.z, -2.7f + CameraFollow::kPullInMargin, 1e-3f) << "in front of the fence";
  Vec3 tail{0, 0.575f, -2.1f};
  EXPECT_FALSE(rt->services.physics->raycastStatic(p, tail - p, distance(p, tail), nullptr))
      << "the tail is seen";
}

TEST_F(PullIn, OnlyFixedGeometryPullsIn) {
  // A pushed body (a cone, another car) or a trigger volume in the way is seen
  // through or past; only colliders without a body count.
  struct Case {
    const char* what;
    bool body, trigger, pulls;
  } cases[] = {
      {"a wall", false, false, true}, {"a body", true, false, false}, {"a trigger", false, true, false}};
  for (const Case& c : cases) {
    SetUp();
    GameObject* car = object("car");
    GameObject* w = wallAcross(-4);
    if (c.body) w->addComponent<Rigidbody>()->isKinematic = true;
    if (c.trigger) w->getComponent<BoxCollider>()->isTrigger = true;
    CameraFollow* cam = viewCamera(car);
    steps(1);
    EXPECT_EQ(cam->pullIn > 0, c.pulls) << c.what;
    if (!c.pulls) {
      EXPECT_EQ(cam->gameObject()->position(), kRest) << c.what;
    }
  }
}

TEST_F(PullIn, AViewAnchorThatDrawsNothingStaysOnItsPlainPoint) {
  // The far view's anchor is a follow without a camera: the camera that
  // follows it pulls in from the car, so the anchor spends no ray.
  GameObject* car = object("car");
  wallAcross(-4);
  CameraFollow* anchor = chaseCamera(car);
  steps(1);
  EXPECT_EQ(anchor->pullIn, 0.0f);
  EXPECT_EQ(anchor->gameObject()->position(), kRest);
}

TEST_F(PullIn, AWallRightBehindTheCarStopsAtTheMinimumDistance) {
  GameObject* car = object("car");
  wallAcross(-0.6f);
  CameraFollow* cam = viewCamera(car);
  steps(1);
  EXPECT_FLOAT_EQ(cam->pullIn, cam->minDistance);
  Vec3 p = cam->gameObject()->position();
  Vec3 dir = (kRest - Vec3{0, 1.25f, 0}).normalized();
  EXPECT_NEAR(p.z, dir.z * cam->minDistance, 1e-4f);
}

TEST_F(PullIn, InAtOnceOutSlowlyThenExactlyAtRestAgain) {
  GameObject* car = object("car");
  GameObject* wall = wallAcross(-4);
  CameraFollow* cam = viewCamera(car);
  steps(1);
  const float pulled = cam->pullIn;
  ASSERT_GT(pulled, 0.0f);
  // The wall goes (the car drove past it): the camera eases back, not jumps.
  wall->getComponent<BoxCollider>()->setEnabledFlag(false);
  const float full = distance(kRest, Vec3{0, 1.25f, 0});
  steps(1);
  EXPECT_GT(cam->pullIn, pulled);
  EXPECT_LT(cam->pullIn, pulled + 0.5f) << "one step moves it a little";
  float last = cam->pullIn;
  int stepsOut = 1;
  while (cam->pullIn > 0 && stepsOut < 1000) {
    steps(1);
    ++stepsOut;
    if (cam->pullIn > 0) {
      EXPECT_GT(cam->pullIn, last) << "never back in without a wall";
    }
    last = cam->pullIn > 0 ? cam->pullIn : full;
  }
  EXPECT_GT(stepsOut * kStep, 0.5f) << "slowly";
  EXPECT_LT(stepsOut * kStep, 5.0f) << "but it ends";
  EXPECT_EQ(cam->gameObject()->position(), kRest) << "at rest the point is the plain one, bit for bit";
  // The wall back: in again in the same step.
  wall->getComponent<BoxCollider>()->setEnabledFlag(true);
  steps(1);
  EXPECT_NEAR(cam->pullIn, pulled, 1e-4f);
}

TEST_F(PullIn, AWallThatComesCloserPullsInAtOnceAndOneThatRecedesEasesOut) {
  GameObject* car = object("car");
  wallAcross(-5);
  BoxCollider* nearWall = wallAcross(-3)->getComponent<BoxCollider>();
  nearWall->setEnabledFlag(false);
  CameraFollow* cam = viewCamera(car);
  steps(1);
  const float far = cam->pullIn;
  nearWall->setEnabledFlag(true);
  steps(1);
  const float nearer = cam->pullIn;
  EXPECT_LT(nearer, far - 1.0f) << "in at once";
  nearWall->setEnabledFlag(false);
  steps(1);
  EXPECT_GT(cam->pullIn, nearer);
  EXPECT_LT(cam->pullIn, far - 0.5f) << "out slowly";
  steps(300);
  EXPECT_NEAR(cam->pullIn, far, 1e-4f) << "settles in front of the wall";
}

// ---- the rig follower ----

class RigFollow : public FollowWorld {
 protected:
  _smooth_cam_follow* rig(GameObject* target, Quat rot = {}) {
    GameObject* r = object("rig", {0, 0, -5}, rot);
    auto* f = r->addComponent<_smooth_cam_follow>();
    f->m_Target = target;
    if (target) f->targetRigidbody = target->getComponent<Rigidbody>();
    return f;
  }
};

TEST_F(RigFollow, TheTurnAmountClimbsTowardDesiredPlus180AndTheLookIsTakenFromTheSixthStep) {
  GameObject* car = object("car", {0, 0, 0}, Quat::euler(0, 40, 0));
  _smooth_cam_follow* f = rig(car);
  f->m_LastFlatAngle = 40;  // a steady heading: the spin is 0, so desired is 1
  const float expected[] = {0.136f, 0.540f, 1.189f, 12.78f, 36.27f, 62.55f};
  Quat look = Quat::lookRotation(car->forward(), Vec3::up());
  for (int i = 0; i < 6; ++i) {
    steps(1);
    EXPECT_NEAR(f->m_CurrentTurnAmount, expected[i], 0.01f + 0.002f * expected[i]) << "step " << i + 1;
    if (i < 5) {
      EXPECT_GT(angleBetween(f->gameObject()->rotation(), look), 0.5f) << "step " << i + 1;
    }
  }
  for (int i = 6; i < 10; ++i) {
    EXPECT_LT(angleBetween(f->gameObject()->rotation(), look), 1e-2f) << "step " << i;
    steps(1);
  }
}

TEST_F(RigFollow, TheRigMovesPartOfTheWayTowardTheCar) {
  GameObject* car = object("car", {0, 0, 10});
  _smooth_cam_follow* f = rig(car);
  steps(1);
  // dt x m_MoveSpeed = 0.06 of the gap from (0, 0, -5).
  EXPECT_NEAR(f->gameObject()->position().z, -5.0f + 15.0f * 0.06f, 1e-4f);
}

TEST_F(RigFollow, InReverseGearTheRigFacesTheCarsRear) {
  GameObject* car = object("car", {0, 0, 0});
  _smooth_cam_follow* f = rig(car);
  GameManager::gear = false;
  steps(8);
  GameManager::gear = true;
  expectNear(f->gameObject()->forward(), {0, 0, -1}, 1e-3f);
}

TEST_F(RigFollow, TheDirectionOfTravelCountsOnlyAboveTheSpeedLimit) {
  // Car facing +z, sliding along +x. Rigs start facing +z.
  for (float speed : {4.0f, 4.01f}) {
    SetUp();
    auto tree = std::make_unique<GameObject>("car");
    auto* body = tree->addComponent<Rigidbody>();
    body->isKinematic = true;
    GameObject* car = rt->addRoot(std::move(tree));
    _smooth_cam_follow* f = rig(car);
    f->m_FollowVelocity = true;
    for (int i = 0; i < 20; ++i) {
      body->setSimulatedState({speed, 0, 0}, {}, false);
      f->fixedUpdate();
    }
    float yaw = std::atan2(f->gameObject()->forward().x, f->gameObject()->forward().z) * kRad2Deg;
    if (speed > 4.0f)
      EXPECT_GT(yaw, 0.1f) << "turns toward the velocity at " << speed;
    else
      EXPECT_NEAR(yaw, 0.0f, 1e-4f) << "keeps the forward axis at exactly " << speed;
  }
}

TEST_F(RigFollow, AFlattenedHeadingStraightUpFallsBackToTheRigsOwnForward) {
  // Travelling straight up: the heading is exactly (0, 1, 0), so flattening leaves nothing.
  for (bool tilt : {false, true}) {
    SetUp();
    auto tree = std::make_unique<GameObject>("car");
    auto* body = tree->addComponent<Rigidbody>();
    body->isKinematic = true;
    GameObject* car = rt->addRoot(std::move(tree));
    Quat own = Quat::euler(0, 30, 0);
    _smooth_cam_follow* f = rig(car, own);
    f->m_FollowVelocity = true;
    f->m_FollowTilt = tilt;
    for (int i = 0; i < 50; ++i) {
      body->setSimulatedState({0, 5, 0}, {}, false);
      f->fixedUpdate();
    }
    if (tilt)
      EXPECT_GT(f->gameObject()->forward().y, 0.05f) << "with tilt it turns to look up";
    else
      EXPECT_LT(angleBetween(f->gameObject()->rotation(), own), 0.05f) << "flattened: keeps its own heading";
  }
}

TEST_F(RigFollow, WithoutATargetTheRigDoesNothing) {
  _smooth_cam_follow* f = rig(nullptr, Quat::euler(0, 10, 0));
  steps(5);
  EXPECT_EQ(f->gameObject()->position(), (Vec3{0, 0, -5}));
  EXPECT_EQ(f->m_CurrentTurnAmount, 0.0f);
}

}  // namespace
}  // namespace qv
