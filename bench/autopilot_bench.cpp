// The autopilot's full run of every shipped level, headless, on the real
// content and physics. The counter sim_x is simulated seconds per
// wall-clock second over all levels (goal: at least 200).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/Game.h"
#include "game/autopilot/Autopilot.h"
#include "game/levelrun/GameManager.h"
#include "platform/services/Log.h"

namespace qv {
namespace {

void BM_AutopilotAllLevels(benchmark::State& state) {
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  Services s = Services::headless();
  s.log->echoToStderr = false;
  Game game(opts, std::move(s));
  Runtime& rt = game.runtime();
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  const int levels1 = static_cast<int>(GameManager::_instance->Levels.size());
  const int levels2 = static_cast<int>(GameManager::_instance->Levels2.size());
  double simulated = 0, wall = 0;
  int completed = 0, runs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int mode = 1; mode <= 2; ++mode)
      for (int level = 1; level <= (mode == 1 ? levels1 : levels2); ++level) {
        AutopilotResult r = runAutopilot(rt, mode, level);
        simulated += r.simulated;
        completed += r.completed;
        ++runs;
      }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["sim_x"] = simulated / wall;
  state.counters["levels"] = levels1 + levels2;
  state.counters["completed_share"] = runs ? static_cast<double>(completed) / runs : 0;
}
BENCHMARK(BM_AutopilotAllLevels)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qv
