// Frames of the game at 1280 x 720 on the shipped content:
//
//   BM_GameFrameCpu      the runtime and game code of one driving frame
//                        (starts, physics steps, updates, delayed calls,
//                        routines), headless: no GPU involved
//   BM_GameFrameCpuAndUi the same plus what the window does on the CPU each
//                        frame besides drawing: UI layout, touch dispatch,
//                        keeping the poses for interpolation
//   BM_DriveFrameWindow/M  a whole driving frame in a window, in the busiest
//                        level of mode M (the most mesh draws at its start)
//   BM_MenuFrameWindow/P   a whole menu frame in a window on page P: 0 the
//                        mode page, 1 the level list, 2 the garage, 3 the
//                        settings, 4 the reward calendar over the mode page
//
// The window cases draw and finish each frame on the GPU (under Xvfb:
// Mesa's software renderer, so the drawing is CPU time too); their frames a
// second are items_per_second, and the counters split a frame into the
// game and runtime (game_ms) and the drawing up to the finished picture
// (render_ms), as wall-clock time; game_cpu_ms and render_cpu_ms are the
// same halves in CPU time of all the process's threads (the software
// renderer's own included), which a loaded machine disturbs far less.
// ui_overdraw is the screen area the UI's quads cover over the screen's,
// view_hidden the part of the 3D view left undrawn under opaque panels,
// unshadowed the draws wholly beyond the shadows' reach (no shadow lookups).
// They are skipped without a display.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <sstream>

#include "app/Game.h"
#include "game/levelrun/GameManager.h"
#include "platform/driver/Driver.h"
#include "platform/gl/GameView.h"
#include "platform/render/PoseInterpolation.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "platform/window/Window.h"
#include "session/PlaySelection.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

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

void startLevel(Game& game, int mode, int level) {
  Runtime& rt = game.runtime();
  PlaySelection::_current_mode = mode;
  PlaySelection::_current_level = level;
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  GameManager::accelerate = true;
  for (int i = 0; i < 30; ++i) rt.frame(kFrame);
}

int enabledMeshes(Runtime& rt) {
  int n = 0;
  rt.forEachObject(
      [&](GameObject* o) {
        for (const auto& c : o->components())
          if (auto* mr = dynamic_cast<MeshRenderer*>(c.get()); mr && mr->enabled()) ++n;
      },
      false);
  return n;
}

/// The level of a mode with the most mesh draws once started.
int busiestLevel(Game& game, int mode) {
  Runtime& rt = game.runtime();
  PlaySelection::_current_mode = mode;
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  size_t levels = GameManager::_instance ? GameManager::_instance->levelsOfCurrentMode().size() : 1;
  int best = 1, most = -1;
  for (size_t l = 1; l <= levels; ++l) {
    startLevel(game, mode, static_cast<int>(l));
    int n = enabledMeshes(rt);
    if (n > most) most = n, best = static_cast<int>(l);
  }
  return best;
}

void BM_GameFrameCpu(benchmark::State& state) {
  auto game = makeGame();
  Runtime& rt = game->runtime();
  startLevel(*game, 1, 2);
  int n = 0;
  for (auto _ : state) {
    rt.frame(kFrame);
    if (++n % kFramesPerRun == 0) {
      state.PauseTiming();
      startLevel(*game, 1, 2);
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
  startLevel(*game, 1, 2);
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
      startLevel(*game, 1, 2);
      state.ResumeTiming();
    }
  }
  rt.onFixedStepEnd = nullptr;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameFrameCpuAndUi)->Unit(benchmark::kMicrosecond);

/// A window and the renderer for one benchmark; null after SkipWithError.
struct WindowRig {
  std::unique_ptr<Window> window;
  std::unique_ptr<GameView> view;
  int width = 0, height = 0;
  double gameSeconds = 0, renderSeconds = 0;        ///< wall clock
  double gameCpuSeconds = 0, renderCpuSeconds = 0;  ///< CPU of all the process's threads
  double overdraw = 0, hidden = 0;                  ///< summed over the frames

  static std::unique_ptr<WindowRig> open(benchmark::State& state, Runtime& rt) {
    auto rig = std::make_unique<WindowRig>();
    std::string error, warning;
    WindowOptions wo;
    wo.width = 1280;
    wo.height = 720;
    wo.vsync = false;  // frames as fast as the renderer makes them
    rig->window = Window::open(wo, &error);
    if (!rig->window) {
      state.SkipWithError(("no window: " + error).c_str());
      return nullptr;
    }
    rig->view = std::make_unique<GameView>(rt);
    if (!rig->view->init(&error, &warning)) {
      state.SkipWithError(("no renderer: " + error).c_str());
      return nullptr;
    }
    rig->window->drawableSize(&rig->width, &rig->height);
    return rig;
  }

  /// One whole frame, timed in its two halves.
  void frame(Runtime& rt) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    Clock::time_point t0 = Clock::now();
    double c0 = processCpuSeconds();
    view->layout(width, height);
    rt.frame(kFrame);
    rt.services.input->endFrame();
    Clock::time_point t1 = Clock::now();
    double c1 = processCpuSeconds();
    view->draw(width, height);
    glFinish();  // the renderer's work counts, not only handing it over
    Clock::time_point t2 = Clock::now();
    double c2 = processCpuSeconds();
    window->swap();
    gameSeconds += std::chrono::duration<double>(t1 - t0).count();
    renderSeconds += std::chrono::duration<double>(t2 - t1).count();
    gameCpuSeconds += c1 - c0;
    renderCpuSeconds += c2 - c1;
    overdraw += view->ui().overdraw();
    hidden += view->scene().stats.hiddenFraction;
  }

  /// CPU time of every thread of the process (the software renderer's
  /// threads included): what a frame costs however loaded the machine is.
  static double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  }

  void report(benchmark::State& state) {
    double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["game_ms"] = 1000.0 * gameSeconds / n;
    state.counters["render_ms"] = 1000.0 * renderSeconds / n;
    state.counters["game_cpu_ms"] = 1000.0 * gameCpuSeconds / n;
    state.counters["render_cpu_ms"] = 1000.0 * renderCpuSeconds / n;
    state.counters["ui_overdraw"] = overdraw / n;
    state.counters["view_hidden"] = hidden / n;
    state.counters["draws"] = view->scene().stats.drawn;
    state.counters["unshadowed"] = view->scene().stats.unshadowed;
    state.counters["ui_quads"] = view->ui().quadCount();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(window->glDescription());
  }
};

void BM_DriveFrameWindow(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto game = makeGame();
  Runtime& rt = game->runtime();
  auto rig = WindowRig::open(state, rt);
  if (!rig) return;
  const int level = busiestLevel(*game, mode);
  startLevel(*game, mode, level);
  int n = 0;
  for (auto _ : state) {
    rig->frame(rt);
    if (++n % kFramesPerRun == 0) {
      state.PauseTiming();
      startLevel(*game, mode, level);
      state.ResumeTiming();
    }
  }
  state.counters["level"] = level;
  rig->report(state);
}
BENCHMARK(BM_DriveFrameWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

void BM_MenuFrameWindow(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  auto game = makeGame();
  Runtime& rt = game->runtime();
  auto rig = WindowRig::open(state, rt);
  if (!rig) return;
  // The pages are reached as a player reaches them, by the driver's presses.
  std::ostringstream answers;
  Driver driver(rt, answers);
  driver.execute("load MainMenu");
  driver.execute("seconds 0.5");  // a new player: the reward calendar opens by itself
  const char* opener[] = {nullptr, "@Mode1Button", "@GarageButton", "@SettingsButton"};
  if (page != 4) driver.execute("press @CloseWindowButton");
  if (page >= 1 && page <= 3) driver.execute(std::string("press ") + opener[page]);
  driver.execute("seconds 1");  // page transitions settle
  for (auto _ : state) rig->frame(rt);
  rig->report(state);
}
BENCHMARK(BM_MenuFrameWindow)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace qv
