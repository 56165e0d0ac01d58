// A frame of the driving scene at 1280 x 720, on the shipped content with
// the car driving:
//
//   BM_GameFrameCpu      the runtime and game code of one frame (starts,
//                        physics steps, updates, delayed calls, routines),
//                        headless: no GPU involved
//   BM_GameFrameCpuAndUi the same plus what the window does on the CPU each
//                        frame besides drawing: UI layout, touch dispatch,
//                        keeping the poses for interpolation
//   BM_GameFrameWindow   a whole frame in a window, drawn and finished by the
//                        GPU (under Xvfb: Mesa's software renderer); the
//                        frames a second are its items_per_second. Skipped
//                        without a display.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "app/Game.h"
#include "game/levelrun/GameManager.h"
#include "platform/gl/GameView.h"
#include "platform/render/PoseInterpolation.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "platform/window/Window.h"
#include "session/PlaySelection.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
/// The car leaves the lot after a while; the level restarts (untimed) this often.
constexpr int kFramesPerRun = 300;

std::unique_ptr<Game> makeGame() {
  PlaySelection::reset();
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  opts.editorControls = false;
  Services s = Services::headless();
  s.log->echoToStderr = false;
  return std::make_unique<Game>(opts, std::move(s));
}

void startLevel(Game& game) {
  Runtime& rt = game.runtime();
  PlaySelection::_current_mode = 1;
  PlaySelection::_current_level = 2;  // ramp, crates and cones
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  GameManager::accelerate = true;
  for (int i = 0; i < 30; ++i) rt.frame(kFrame);
}

void BM_GameFrameCpu(benchmark::State& state) {
  auto game = makeGame();
  Runtime& rt = game->runtime();
  startLevel(*game);
  int n = 0;
  for (auto _ : state) {
    rt.frame(kFrame);
    if (++n % kFramesPerRun == 0) {
      state.PauseTiming();
      startLevel(*game);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameFrameCpu)->Unit(benchmark::kMicrosecond);

void BM_GameFrameCpuAndUi(benchmark::State& state) {
  auto game = makeGame();
  Runtime& rt = game->runtime();
  PoseInterpolator poses;
  rt.onFixedStepEnd = [&] { poses.recordStep(rt); };
  UILayout layout;
  UIPointer pointer;
  startLevel(*game);
  int n = 0;
  for (auto _ : state) {
    layout.build(rt, 1280, 720);
    pointer.process(rt, layout);
    rt.frame(kFrame);
    rt.services.input->endFrame();
    poses.beginFrame(rt.time.fixedAccumulator / rt.time.fixedDeltaTime);
    layout.build(rt, 1280, 720);
    if (++n % kFramesPerRun == 0) {
      state.PauseTiming();
      startLevel(*game);
      state.ResumeTiming();
    }
  }
  rt.onFixedStepEnd = nullptr;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameFrameCpuAndUi)->Unit(benchmark::kMicrosecond);

void BM_GameFrameWindow(benchmark::State& state) {
  auto game = makeGame();
  Runtime& rt = game->runtime();
  std::string error;
  WindowOptions wo;
  wo.width = 1280;
  wo.height = 720;
  wo.vsync = false;  // frames as fast as the renderer makes them
  auto window = Window::open(wo, &error);
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  GameView view(rt);
  std::string warning;
  if (!view.init(&error, &warning)) {
    state.SkipWithError(("no renderer: " + error).c_str());
    return;
  }
  startLevel(*game);
  int w = 0, h = 0;
  window->drawableSize(&w, &h);
  state.counters["width"] = w;
  state.counters["height"] = h;
  int n = 0;
  for (auto _ : state) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    view.layout(w, h);
    rt.frame(kFrame);
    rt.services.input->endFrame();
    view.draw(w, h);
    glFinish();  // the renderer's work counts, not only handing it over
    window->swap();
    if (++n % kFramesPerRun == 0) {
      state.PauseTiming();
      startLevel(*game);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(window->glDescription());
}
BENCHMARK(BM_GameFrameWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
}  // namespace qv
