// How the cost of a step grows with the scenery, beside plain Bullet.
//
//   BM_PropSlope/static    N static boxes standing apart from the car
//   BM_PropSlope/sleeping  N crates resting asleep on the ground
// For N = 0, 50, 200, 1000 and 5000 both worlds are built and stepped in
// turn: our layer as the game steps it (a runtime frame of 0.02 s with the
// car's components, two camera rays a step) and a lean plain Bullet world
// with the same bodies (bounds refreshed only for moving objects, two rays).
// Counters: layer_ns_per_prop and bullet_ns_per_prop are least-squares
// slopes of the step time over N (each point the quickest of 40 chunks of
// 25 steps); ratio is their quotient (goal: <= 1.5).
//
//   BM_HeadlessReady          a Game on the shipped content, MainMenu loaded
//   BM_HeadlessReadyContentLoad/T   the content alone, T threads reading ahead
//                             (-1: as many as a start uses)
//   BM_HeadlessReadyProcess   the executable, exec to a ready menu and exit
//     (goal: under 30 ms on a quiet machine). Counters: quickest_ms and
//     mean_ms of the wall time; cpu_ms and quickest_cpu_ms of the process's
//     user + system time, which a machine shared with other work disturbs
//     less than the wall clock.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "../tests/support/PhysicsFixture.h"
#include "PlainBullet.h"
#include "app/Game.h"
#include "app/GameTypes.h"
#include "platform/content/ContentPrefetch.h"
#include "platform/services/Log.h"

extern char** environ;

namespace qv {
namespace {

constexpr int kPropCounts[] = {0, 50, 200, 1000, 5000};
enum PropKind { kStaticProps = 0, kSleepingProps = 1 };

/// Grid spots outside the car's circle, 3 m apart.
Vec3 propSpot(int i) {
  int side = 80;
  int gx = i % side, gz = i / side;
  return {20.0f + gx * 3.0f, 0, -120.0f + gz * 3.0f};
}

struct LayerWorld {
  test::PhysicsScene scene;
  test::TestCar car;
  LayerWorld(int props, PropKind kind) {
    scene.ground(700);
    for (int i = 0; i < props; ++i) {
      Vec3 p = propSpot(i);
      if (kind == kStaticProps)
        scene.staticBox("kerb", p + Vec3{0, 0.5f, 0}, {1, 1, 1});
      else
        scene.dynamicBox("crate", p + Vec3{0, 0.5f, 0}, {1, 1, 1}, 20);
    }
    test::CarOptions o;
    o.position = {-4, 0, 0};
    car = scene.car(o);
    scene.rt().runPendingStarts();
    for (WheelCollider* w : car.colliders) w->motorTorque = 750;
    car.colliders[0]->steerAngle = car.colliders[1]->steerAngle = 35;
    for (int i = 0; i < 200; ++i) step();  // the crates fall asleep
  }
  void step() {
    scene.steps(1);
    // The chase cameras look for what stands between them and the car.
    Vec3 at = car.root->position();
    scene.physics().raycast(at + Vec3{0, 3, -6}, Vec3{0, -0.4f, 1}, 7, nullptr);
    scene.physics().raycast(at + Vec3{0, 2, 0}, Vec3{0, -1, 0}, 3, nullptr);
  }
};

struct PlainWorld {
  bench::PlainBulletWorld plain;
  btDiscreteDynamicsWorld& world = plain.world;
  btBoxShape groundShape{btVector3(350, 0.5f, 350)};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  btBoxShape carShape{btVector3(0.9f, 0.45f, 2.1f)};
  btRigidBody* car = nullptr;

  btRigidBody* add(btCollisionShape* shape, btVector3 at, float mass) {
    btRigidBody* b = plain.add(shape, at, mass);
    b->setSleepingThresholds(0.05f, 0.05f);
    return b;
  }
  PlainWorld(int props, PropKind kind) {
    add(&groundShape, btVector3(0, -0.5f, 0), 0);
    for (int i = 0; i < props; ++i) {
      Vec3 p = propSpot(i);
      add(&boxShape, btVector3(p.x, 0.5f, p.z), kind == kStaticProps ? 0 : 20);
    }
    // The car floats where the layer's car rides on its wheels.
    car = add(&carShape, btVector3(-4, 0.49f, 0), 1200);
    car->setFlags(car->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    car->setGravity(btVector3(0, 0, 0));
    for (int i = 0; i < 200; ++i) step();
  }
  void step() {
    car->activate(true);
    btVector3 v = car->getWorldTransform().getBasis().getColumn(2) * 2.7f;
    v.setY(0);
    car->setLinearVelocity(v);
    car->setAngularVelocity(btVector3(0, 2.7f / 4.2f, 0));
    plain.step();
    btVector3 at = car->getWorldTransform().getOrigin();
    for (auto [from, to] : {std::pair{at + btVector3(0, 3, -6), at + btVector3(0, 0.2f, 1)},
                            std::pair{at + btVector3(0, 2, 0), at + btVector3(0, -1, 0)}}) {
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      world.rayTest(from, to, cb);
    }
  }
};

double slope(const std::vector<double>& x, const std::vector<double>& y) {
  double n = static_cast<double>(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void BM_PropSlope(benchmark::State& state) {
  const PropKind kind = static_cast<PropKind>(state.range(0));
  constexpr int kSteps = 1000, kChunk = 25;
  using Clock = std::chrono::steady_clock;
  const size_t points = std::size(kPropCounts);
  std::vector<double> layerNs(points), plainNs(points);
  int sleeping = 0;
  for (auto _ : state) {
    // One runtime at a time (components find their world through the
    // current runtime); the two worlds step in turn, so both see the same
    // moments of the machine.
    for (size_t i = 0; i < points; ++i) {
      auto layer = std::make_unique<LayerWorld>(kPropCounts[i], kind);
      auto plain = std::make_unique<PlainWorld>(kPropCounts[i], kind);
      // In chunks of steps; each world's figure is its quickest chunk, so a
      // chunk the machine took away from us (a busy shared machine) does
      // not count.
      double bestLayer = 1e30, bestPlain = 1e30;
      for (int chunk = 0; chunk < kSteps / kChunk; ++chunk) {
        double l = 0, p = 0;
        for (int k = 0; k < kChunk; ++k) {
          auto t0 = Clock::now();
          layer->step();
          auto t1 = Clock::now();
          plain->step();
          auto t2 = Clock::now();
          l += std::chrono::duration<double, std::nano>(t1 - t0).count();
          p += std::chrono::duration<double, std::nano>(t2 - t1).count();
        }
        bestLayer = std::min(bestLayer, l / kChunk);
        bestPlain = std::min(bestPlain, p / kChunk);
      }
      layerNs[i] = bestLayer;
      plainNs[i] = bestPlain;
      if (i + 1 == points) sleeping = physicsCounts(layer->scene.physics()).sleepingBodies;
    }
  }
  std::vector<double> x;
  for (size_t i = 0; i < points; ++i) {
    x.push_back(kPropCounts[i]);
    char name[32];
    std::snprintf(name, sizeof name, "layer_us_%d", kPropCounts[i]);
    state.counters[name] = layerNs[i] / 1000;
    std::snprintf(name, sizeof name, "bullet_us_%d", kPropCounts[i]);
    state.counters[name] = plainNs[i] / 1000;
  }
  double ls = slope(x, layerNs), bs = slope(x, plainNs);
  state.counters["layer_ns_per_prop"] = ls;
  state.counters["bullet_ns_per_prop"] = bs;
  state.counters["ratio"] = bs > 0 ? ls / bs : 0;
  state.counters["layer_sleeping"] = sleeping;
}
BENCHMARK(BM_PropSlope)->Arg(kStaticProps)->Arg(kSleepingProps)->Unit(benchmark::kSecond)->Iterations(1);

void BM_HeadlessReady(benchmark::State& state) {
  for (auto _ : state) {
    GameOptions opts;
    opts.contentDir = QUORVEL_SOURCE_CONTENT;
    opts.persistent = false;
    Services s = Services::headless();
    s.log->echoToStderr = false;
    Game game(opts, std::move(s));
    game.runtime().loadSceneNow(game.runtime().sceneIndex("MainMenu"));
    game.runtime().runPendingStarts();
    benchmark::DoNotOptimize(game.runtime().roots().size());
  }
}
BENCHMARK(BM_HeadlessReady)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The shipped content loaded alone, with 0 threads reading ahead (all on
/// the loading thread) and with the number a start uses.
void BM_HeadlessReadyContentLoad(benchmark::State& state) {
  registerGameTypes();
  int threads = state.range(0) < 0 ? ContentPrefetch::defaultWorkers() : static_cast<int>(state.range(0));
  for (auto _ : state) {
    ContentLibrary lib;
    lib.readAheadThreads = threads;
    lib.load(QUORVEL_SOURCE_CONTENT);
    benchmark::DoNotOptimize(lib.buildOrder().size());
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_HeadlessReadyContentLoad)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HeadlessReadyProcess(benchmark::State& state) {
  const std::string script = "/tmp/quorvel_bench_ready.script";
  std::ofstream(script) << "load MainMenu\n";
  std::string dataDir = "/tmp/quorvel_bench_ready_data";
  std::vector<std::string> args = {QUORVEL_GAME_EXE, "--headless",           "--data-dir", dataDir,
                                   "--content",      QUORVEL_SOURCE_CONTENT, "--script",   script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  using Clock = std::chrono::steady_clock;
  double quickestMs = 1e30, wallMs = 0, quickestCpuMs = 1e30, cpuMs = 0;
  int runs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("could not start the game");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the game did not reach the menu");
      break;
    }
    auto toMs = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    double cpu = toMs(usage.ru_utime) + toMs(usage.ru_stime);
    quickestMs = std::min(quickestMs, ms);
    quickestCpuMs = std::min(quickestCpuMs, cpu);
    wallMs += ms;
    cpuMs += cpu;
    ++runs;
  }
  posix_spawn_file_actions_destroy(&quiet);
  if (runs > 0) {
    state.counters["quickest_ms"] = quickestMs;
    state.counters["mean_ms"] = wallMs / runs;
    state.counters["quickest_cpu_ms"] = quickestCpuMs;
    state.counters["cpu_ms"] = cpuMs / runs;
  }
}
BENCHMARK(BM_HeadlessReadyProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qv
