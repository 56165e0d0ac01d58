// The autopilot's full run of every shipped level, headless, on the real
// content and physics, beside a plain Bullet world in the same run.
//
// Counters: sim_x is simulated seconds per wall-clock second over all levels
// (goal: at least 200), loads included; us_per_step is the wall time of the
// levels' frames over their physics steps (the autopilot's 60 Hz frames over
// 50 Hz steps: the steps and every frame's own work); load_ms is the wall
// time per level of loading it, from the scene load to its first frame
// (neither a step nor a frame, so timed apart); bullet_us_per_step is one
// step of a plain Bullet world holding a raycast car (btRaycastVehicle)
// driving a circle, the ground and 50 static props; ratio is us_per_step
// over bullet_us_per_step (goal: at most 0.8).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "LevelBench.h"
#include "PlainBullet.h"
#include "game/autopilot/Autopilot.h"

namespace qv {
namespace {

/// A plain Bullet world with one raycast car on the ground among 50 static
/// props, the car driving a circle.
struct PlainCarWorld {
  bench::PlainBulletWorld plain;
  btDiscreteDynamicsWorld& world = plain.world;
  btBoxShape groundShape{btVector3(50, 0.5f, 50)};
  btBoxShape propShape{btVector3(1.5f, 1, 0.25f)};
  btBoxShape chassisBox{btVector3(0.9f, 0.45f, 2.1f)};
  btCompoundShape chassisShape{false, 1};
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;

  btRigidBody* add(btCollisionShape* shape, const btTransform& T, float mass) {
    return plain.add(shape, T, mass);
  }
  PlainCarWorld() {
    btTransform T = btTransform::getIdentity();
    T.setOrigin(btVector3(0, -0.5f, 0));
    add(&groundShape, T, 0);
    for (int i = 0; i < 50; ++i) {
      float a = i * (2 * 3.14159265f / 50), r = 12 + (i % 5) * 3.0f;
      btTransform P(btQuaternion(btVector3(0, 1, 0), a), btVector3(r * std::cos(a), 1, r * std::sin(a)));
      add(&propShape, P, 0);
    }
    chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, -0.1f)),
                               &chassisBox);
    T.setOrigin(btVector3(-4, 0.6f, 0));
    btRigidBody* chassis = add(&chassisShape, T, 1200);
    chassis->setActivationState(DISABLE_DEACTIVATION);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
    vehicle->setCoordinateSystem(0, 1, 2);
    world.addAction(vehicle.get());
    for (int i = 0; i < 4; ++i) {
      btVector3 at((i % 2) ? -0.8f : 0.8f, 0, i < 2 ? 1.3f : -1.3f);
      vehicle->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.35f, tuning, i < 2);
    }
    for (int i = 0; i < 2; ++i) vehicle->setSteeringValue(0.6f, i);
    for (int i = 2; i < 4; ++i) vehicle->applyEngineForce(900, i);
    for (int i = 0; i < 500; ++i) step();
  }
  ~PlainCarWorld() { world.removeAction(vehicle.get()); }
  void step() {
    // Keeps to a walking pace round the circle, as the autopilot mostly does.
    float speed = vehicle->getCurrentSpeedKmHour();
    for (int i = 2; i < 4; ++i) vehicle->applyEngineForce(speed < 9 ? 900 : 0, i);
    plain.step();
  }
};

void BM_AutopilotAllLevels(benchmark::State& state) {
  bench::DrivingScene scene;
  Runtime& rt = scene.runtime();
  PlainCarWorld plain;
  double simulated = 0, wall = 0, loadWall = 0, plainWall = 0;
  int completed = 0, runs = 0;
  int64_t steps = 0, plainSteps = 0;
  using Clock = std::chrono::steady_clock;
  // A level's load ends where its first frame begins: work posted while the
  // scene loads runs first thing in the next frame.
  Clock::time_point loadStart, loadEnd;
  std::function<void(int)> gameLoading = rt.onSceneLoading;
  rt.onSceneLoading = [&](int index) {
    rt.postToMainThread([&] { loadEnd = Clock::now(); });
    if (gameLoading) gameLoading(index);
  };
  for (auto _ : state) {
    for (int mode = 1; mode <= 2; ++mode)
      for (int level = 1; level <= scene.levels(mode); ++level) {
        int64_t stepsBefore = rt.time.fixedStepCount;
        loadStart = Clock::now();
        loadEnd = loadStart;
        AutopilotResult r = runAutopilot(rt, mode, level);
        auto t1 = Clock::now();
        loadWall += std::chrono::duration<double>(loadEnd - loadStart).count();
        wall += std::chrono::duration<double>(t1 - loadEnd).count();
        steps += rt.time.fixedStepCount - stepsBefore;
        simulated += r.simulated;
        completed += r.completed;
        ++runs;
        // The plain world steps between the levels, as many steps as a
        // tenth of the level's, so both see the same state of the machine.
        int64_t n = std::max<int64_t>(50, (rt.time.fixedStepCount - stepsBefore) / 10);
        auto p0 = Clock::now();
        for (int64_t i = 0; i < n; ++i) plain.step();
        plainWall += std::chrono::duration<double>(Clock::now() - p0).count();
        plainSteps += n;
      }
  }
  rt.onSceneLoading = gameLoading;
  state.counters["sim_x"] = simulated / (wall + loadWall);
  state.counters["load_ms"] = runs ? loadWall * 1e3 / runs : 0;
  state.counters["levels"] = scene.levels(1) + scene.levels(2);
  state.counters["completed_share"] = runs ? static_cast<double>(completed) / runs : 0;
  double us = steps ? wall * 1e6 / static_cast<double>(steps) : 0;
  double plainUs = plainSteps ? plainWall * 1e6 / static_cast<double>(plainSteps) : 0;
  state.counters["us_per_step"] = us;
  state.counters["bullet_us_per_step"] = plainUs;
  state.counters["ratio"] = plainUs > 0 ? us / plainUs : 0;
}
BENCHMARK(BM_AutopilotAllLevels)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qv
