// One physics step of a level with a driving car and 50 props, through the
// game's physics layer (components, wheel model, pose write-back, events),
// beside a plain Bullet world holding the same bodies stepped directly.
//
//   BM_LayerStep        our layer: PhysicsWorld::step(0.02)
//   BM_PlainBulletStep  btDiscreteDynamicsWorld::stepSimulation on the same bodies
//   BM_StepRatio        all in turn; counters layer_us, bullet_us and ratio, and
//                       against a plain world whose car body touches nothing,
//                       bullet_floating_us and ratio_floating
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "../tests/support/PhysicsFixture.h"

namespace qv {
namespace {

constexpr float kStep = 0.02f;

/// Where the props stand: a ring around the car's circle, so that both
/// worlds do the same collision work.
struct PropSpot {
  enum Kind { Wall, Ramp, Crate, Cone } kind;
  Vec3 pos;
  float yaw;
};

std::vector<PropSpot> propSpots() {
  std::vector<PropSpot> spots;
  for (int i = 0; i < 50; ++i) {
    float a = i * (2 * kPi / 50);
    float r = 12 + (i % 5) * 3.0f;
    PropSpot::Kind kind = i < 20   ? PropSpot::Wall
                          : i < 30 ? PropSpot::Ramp
                          : i < 40 ? PropSpot::Crate
                                   : PropSpot::Cone;
    spots.push_back({kind, {r * std::cos(a), 0, r * std::sin(a)}, a * kRad2Deg});
  }
  return spots;
}

const Vec3 kWallSize{3, 2, 0.5f}, kRampSize{3, 1, 5}, kCrateSize{1, 1, 1};
constexpr float kConeRadius = 0.3f, kConeHeight = 0.8f;

// ---- the level through our layer ----

struct LayerLevel {
  test::PhysicsScene scene;
  test::TestCar car;

  LayerLevel() {
    // As a spawned level: the pieces below one root.
    GameObject* level = scene.rt().createObject("level");
    scene.ground(100)->setParent(level);
    for (const PropSpot& p : propSpots()) {
      Quat rot = Quat::angleAxis(p.yaw, Vec3::up());
      switch (p.kind) {
        case PropSpot::Wall:
          scene.staticBox("konteynir", p.pos + Vec3{0, kWallSize.y / 2, 0}, kWallSize, rot)->setParent(level);
          break;
        case PropSpot::Ramp: {
          GameObject* o = scene.rt().createObject("tahtarampa", level);
          o->setPositionAndRotation(p.pos, rot);
          auto* m = o->addComponent<MeshCollider>();
          m->shape = "wedge";
          m->size = kRampSize;
          m->center = {0, kRampSize.y / 2, 0};
          break;
        }
        case PropSpot::Crate:
          scene.dynamicBox("crate", p.pos + Vec3{0, 0.5f, 0}, kCrateSize, 20)->setParent(level);
          break;
        case PropSpot::Cone: {
          auto obj = std::make_unique<GameObject>("cone");
          obj->setLocalPosition(p.pos + Vec3{0, kConeHeight / 2, 0});
          obj->addComponent<Rigidbody>()->mass = 3;
          auto* c = obj->addComponent<CylinderCollider>();
          c->radius = kConeRadius;
          c->height = kConeHeight;
          scene.rt().addRoot(std::move(obj))->setParent(level);
          break;
        }
      }
    }
    test::CarOptions o;
    o.position = {-4, 0, 0};  // circles the centre at full lock
    car = scene.car(o);
    scene.rt().runPendingStarts();  // the car takes its centre of mass
    for (WheelCollider* w : car.colliders) w->motorTorque = 750;
    car.colliders[0]->steerAngle = car.colliders[1]->steerAngle = 35;
    for (int i = 0; i < 1000; ++i) step();  // props settle, the car gets going
  }
  void step() { scene.physics().step(kStep); }
};

// ---- the same bodies in a plain Bullet world ----

struct PlainLevel {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::unique_ptr<btTriangleMesh> rampMesh;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  btRigidBody* car = nullptr;

  /// Bullet's damping that shrinks velocity by (1 - dt * drag) per step.
  static float dampingFor(float drag) { return 1 - std::pow(1 - kStep * drag, 1 / kStep); }
  static btTransform pose(Vec3 p, float yawDeg) {
    return btTransform(btQuaternion(btVector3(0, 1, 0), yawDeg * kDeg2Rad), btVector3(p.x, p.y, p.z));
  }
  btRigidBody* add(btCollisionShape* shape, const btTransform& T, float mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = T;
    ci.m_friction = 0.775f;
    auto body = std::make_unique<btRigidBody>(ci);
    // The layer's settings for its bodies: sleep thresholds, the default
    // angular drag of 0.05 as Bullet damping, sweeping of fast small bodies.
    body->setSleepingThresholds(0.05f, 0.05f);
    if (mass > 0) {
      body->setDamping(0, dampingFor(0.05f));
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 half = (hi - lo) * 0.5f;
      float smallest = std::max(0.01f, std::min({half.x(), half.y(), half.z()}));
      body->setCcdMotionThreshold(smallest * 0.1f);
      body->setCcdSweptSphereRadius(smallest * 0.8f);
    }
    btRigidBody* raw = body.get();
    world.addRigidBody(raw);
    bodies.push_back(std::move(body));
    return raw;
  }
  template <class S, class... A>
  S* shape(A&&... a) {
    auto s = std::make_unique<S>(std::forward<A>(a)...);
    S* raw = s.get();
    shapes.push_back(std::move(s));
    return raw;
  }

  /// `carOnGround`: the car's body box slides on the ground (it has no
  /// wheels here); else it floats where the layer's car rides on its wheels,
  /// touching nothing: the least Bullet can do for it.
  bool carOnGround;

  explicit PlainLevel(bool onGround = true) : carOnGround(onGround) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    add(shape<btBoxShape>(btVector3(50, 0.5f, 50)), pose({0, -0.5f, 0}, 0), 0);
    auto* wall = shape<btBoxShape>(btVector3(kWallSize.x / 2, kWallSize.y / 2, kWallSize.z / 2));
    auto* crate = shape<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    auto* cone = shape<btCylinderShape>(btVector3(kConeRadius, kConeHeight / 2, kConeRadius));
    rampMesh = std::make_unique<btTriangleMesh>();
    btVector3 h(kRampSize.x / 2, kRampSize.y / 2, kRampSize.z / 2);
    btVector3 v[6] = {{-h.x(), -h.y(), -h.z()}, {h.x(), -h.y(), -h.z()}, {-h.x(), -h.y(), h.z()},
                      {h.x(), -h.y(), h.z()},   {-h.x(), h.y(), h.z()},  {h.x(), h.y(), h.z()}};
    int tris[][3] = {{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}, {0, 4, 5}, {0, 5, 1}, {0, 2, 4}, {1, 5, 3}};
    for (auto& t : tris) rampMesh->addTriangle(v[t[0]], v[t[1]], v[t[2]]);
    auto* ramp = shape<btBvhTriangleMeshShape>(rampMesh.get(), true, true);
    for (const PropSpot& p : propSpots()) {
      switch (p.kind) {
        case PropSpot::Wall:
          add(wall, pose(p.pos + Vec3{0, kWallSize.y / 2, 0}, p.yaw), 0);
          break;
        case PropSpot::Ramp:
          add(ramp, pose(p.pos + Vec3{0, kRampSize.y / 2, 0}, p.yaw), 0);
          break;
        case PropSpot::Crate:
          add(crate, pose(p.pos + Vec3{0, 0.5f, 0}, p.yaw), 20);
          break;
        case PropSpot::Cone:
          add(cone, pose(p.pos + Vec3{0, kConeHeight / 2, 0}, p.yaw), 3);
          break;
      }
    }
    // The car's body box, offset from its centre of mass as in the layer.
    auto* carShape = shape<btCompoundShape>(false, 1);
    auto* carBox = shape<btBoxShape>(btVector3(0.9f, 0.45f, 2.1f));
    carShape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, -0.1f)), carBox);
    car = add(carShape, pose({-4, carOnGround ? 0.45f : 0.49f, 0}, 0), 1200);
    car->setDamping(dampingFor(2.5f), dampingFor(0.5f));
    if (!carOnGround) {
      car->setFlags(car->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      car->setGravity(btVector3(0, 0, 0));
    }
    for (int i = 0; i < 1000; ++i) step();
  }
  void step() {
    // The car goes round the same circle as the layer's car, sliding on its box.
    car->activate(true);
    btVector3 v = car->getWorldTransform().getBasis().getColumn(2) * 2.7f;
    v.setY(carOnGround ? car->getLinearVelocity().y() : 0);
    car->setLinearVelocity(v);
    car->setAngularVelocity(btVector3(0, 2.7f / 4.2f, 0));
    world.stepSimulation(kStep, 0, kStep);
  }
};

void BM_LayerStep(benchmark::State& state) {
  LayerLevel level;
  for (auto _ : state) level.step();
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerStep)->Unit(benchmark::kMicrosecond);

void BM_PlainBulletStep(benchmark::State& state) {
  PlainLevel level;
  for (auto _ : state) level.step();
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainBulletStep)->Unit(benchmark::kMicrosecond);

void BM_StepRatio(benchmark::State& state) {
  LayerLevel layer;
  PlainLevel plain(true), floating(false);
  using Clock = std::chrono::steady_clock;
  double layerNs = 0, plainNs = 0, floatingNs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    layer.step();
    auto t1 = Clock::now();
    plain.step();
    auto t2 = Clock::now();
    floating.step();
    auto t3 = Clock::now();
    layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    floatingNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["layer_us"] = layerNs / n / 1000;
  state.counters["bullet_us"] = plainNs / n / 1000;
  state.counters["ratio"] = plainNs > 0 ? layerNs / plainNs : 0;
  // Against a car body that touches nothing at all.
  state.counters["bullet_floating_us"] = floatingNs / n / 1000;
  state.counters["ratio_floating"] = floatingNs > 0 ? layerNs / floatingNs : 0;
  PhysicsCounts c = physicsCounts(layer.scene.physics());
  state.counters["layer_sleeping"] = c.sleepingBodies;
  state.counters["layer_manifolds"] = c.manifolds;
}
BENCHMARK(BM_StepRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
