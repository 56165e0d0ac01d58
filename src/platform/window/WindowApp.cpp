#include "platform/window/WindowApp.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/audio/AudioOutput.h"
#include "platform/core/Runtime.h"
#include "platform/gl/GameView.h"
#include "platform/services/Device.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UIPointer.h"
#include "platform/window/InputFeed.h"
#include "platform/window/Screenshot.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/BrowserLoop.h"
#include "platform/web/WebServices.h"
#endif

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

/// About when the program started (static objects are made before main):
/// what the start-up time in the frame statistics counts from.
const Clock::time_point kProgramStart = Clock::now();

bool saveScreenshot(const std::string& path, int w, int h) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::string err;
  if (!writePng(path, readFramebuffer(w, h), &err)) {
    logInfo("Screenshot: " + err);
    return false;
  }
  logInfo("Screenshot: " + path);
  return true;
}

}  // namespace

void requestWindowClose() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  if (SDL_PushEvent(&quit) < 0) logInfo(std::string("Window: cannot ask to close: ") + SDL_GetError());
}

namespace {

/// One game in a window: what its frames share. The desktop loops over
/// frame() and paces; the browser calls frame() once per display refresh,
/// after the call that opened the window has long returned, so all of it
/// lives on the heap.
struct WindowPlay {
  WindowPlay(Runtime& runtime, const PlayOptions& options) : rt(runtime), o(options) {}

  /// Opens the window, the renderer, input and sound: 0, or 2 when no window
  /// or renderer can start.
  int open();
  /// Runs one frame: events, the game's frame, sound, drawing, screenshots
  /// and the swap. False once the game ends (the window closed or the
  /// screenshot taken).
  bool frame();
  /// Waits until the next frame is due (the desktop's pacing).
  void pace();
  /// Lets go of the input and prints the frame statistics when asked.
  void close();

  Runtime& rt;
  PlayOptions o;
  std::unique_ptr<Window> window;
  std::unique_ptr<GameView> view;
  std::unique_ptr<InputFeed> feed;
  UIPointer pointer;
  std::unique_ptr<AudioOutput> audio;

  int rc = 0;
  bool shotRequested = false;
  double played = 0;
  int64_t frames = 0;
  double cpuSeconds = 0;
  double drawSeconds = 0;         ///< of cpuSeconds, drawing (handing the frame to GL)
  double firstFrameSeconds = -1;  ///< from the program's start to the first frame shown
  Clock::time_point start, due, last;
};

int WindowPlay::open() {
  std::string error;
  window = Window::open(o.window, &error);
  if (!window) {
    std::fprintf(stderr, "quorvel: %s (use --headless to run without a window)\n", error.c_str());
    return 2;
  }
  logInfo("Window: " + window->glDescription());
  view = std::make_unique<GameView>(rt);
  // Visible wheels are posed once per drawn frame, not once per update.
  rt.posesOnDemand = true;
  std::string warning;
  if (!view->init(&error, &warning)) {
    std::fprintf(stderr, "quorvel: the renderer cannot start: %s\n", error.c_str());
    return 2;
  }
  if (!warning.empty()) logInfo("Renderer: " + warning);

  feed = std::make_unique<InputFeed>(*rt.services.input);
  feed->openControllers();
#ifdef __EMSCRIPTEN__
  rt.services.device->onVibrate = vibrateDevice;
#else
  rt.services.device->onVibrate = [this] { feed->rumble(); };
#endif

  if (o.sound) {
    audio = AudioOutput::open(*rt.services.audio, &error);
    if (!audio) logInfo("Sound: none (" + error + "), playing silent");
    if (audio) audio->prepare(o.soundToPrepare);
  }

  // The first frame runs one whole physics step, so the chase cameras are in
  // place before anything is drawn.
  start = Clock::now();
  due = start;
  last = start - std::chrono::microseconds(static_cast<int64_t>(rt.time.fixedDeltaTime * 1e6f));
  return 0;
}

bool WindowPlay::frame() {
  Input& input = *rt.services.input;
  bool running = true;
  Clock::time_point frameStart = Clock::now();
  int ww = 0, wh = 0, dw = 0, dh = 0;
  window->windowSize(&ww, &wh);
  window->drawableSize(&dw, &dh);

  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          rt.setFocus(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          pointer.releaseAll();
          rt.setFocus(false);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          rt.setPaused(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          rt.setPaused(false);
          break;
        default:
          break;
      }
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      if (e.key.keysym.sym == SDLK_F11) window->toggleFullscreen();
      if (e.key.keysym.sym == SDLK_F12) shotRequested = true;
    }
    feed->handle(e, ww, wh, dw, dh);
  }
  if (!running) return false;
  for (const std::string& key : feed->takePressedKeys()) {
    auto it = o.shortcuts.find(key);
    if (it != o.shortcuts.end() && it->second) it->second();
  }

  float dt = std::chrono::duration<float>(frameStart - last).count();
  last = frameStart;
  dt = std::clamp(dt, 0.0f, 0.25f);
  feed->beginFrame(dt);
  view->layout(dw, dh);
  pointer.process(rt, view->uiLayout());
  if (o.stepFrame)
    o.stepFrame(dt);
  else
    rt.frame(dt);
  input.endFrame();
  if (audio) audio->update(rt);
  rt.poseForView();
  Clock::time_point drawStart = Clock::now();
  view->draw(dw, dh);
  played += dt;
  ++frames;
  Clock::time_point drawEnd = Clock::now();
  drawSeconds += std::chrono::duration<double>(drawEnd - drawStart).count();
  cpuSeconds += std::chrono::duration<double>(drawEnd - frameStart).count();

  if (shotRequested) {
    shotRequested = false;
    saveScreenshot(screenshotPath(o.dataDir), dw, dh);
  }
  if (!o.screenshotFile.empty() && o.screenshotAfter >= 0 && played >= o.screenshotAfter) {
    rc = saveScreenshot(o.screenshotFile, dw, dh) ? 0 : 1;
    running = false;
  }
  window->swap();
  if (firstFrameSeconds < 0)
    firstFrameSeconds = std::chrono::duration<double>(Clock::now() - kProgramStart).count();
  return running;
}

void WindowPlay::pace() {
  // With vertical sync on a display of known rate, frames follow the
  // display (a 144 Hz screen gets 144, drawn between physics steps) unless
  // --fps asks for less; otherwise they are paced to the target frame rate.
  // Due times follow a fixed grid, so a slow frame is made up by the next.
  int refresh = window->refreshRate();
  bool synced = window->vsync() && refresh > 0;
  int target = o.targetFps >= 0 ? o.targetFps : (synced ? 0 : rt.time.targetFrameRate);
  if (target > 0 && !(synced && refresh <= target + 3)) {
    auto period = std::chrono::microseconds(1000000 / target);
    Clock::time_point now = Clock::now();
    if (due < now - period) due = now;  // too far behind: start a new grid
    due += period;
    std::this_thread::sleep_until(due);
  }
}

void WindowPlay::close() {
  pointer.releaseAll();
  rt.services.device->onVibrate = nullptr;
  if (o.stats) {
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double n = static_cast<double>(std::max<int64_t>(frames, 1));
    std::printf(
        "quorvel: %lld frames in %.2f s: %.1f frames a second, %.2f ms a frame before the swap "
        "(game and runtime %.2f ms, drawing %.2f ms), first frame shown %.3f s after the start "
        "(vertical sync %s, display %d Hz)\n",
        static_cast<long long>(frames), wall, frames / std::max(wall, 1e-9), 1000.0 * cpuSeconds / n,
        1000.0 * (cpuSeconds - drawSeconds) / n, 1000.0 * drawSeconds / n, firstFrameSeconds,
        window->vsync() ? "on" : "off", window->refreshRate());
  }
}

int playUntilClosed(Runtime& rt, const PlayOptions& o) {
#ifdef __EMSCRIPTEN__
  // The browser runs the frames, once per display refresh, and this call
  // does not return: the game plays on from the page's event loop.
  WindowPlay* play = new WindowPlay(rt, o);
  if (int rc = play->open()) {
    delete play;
    return rc;
  }
  runFramesInBrowser(
      rt, [play] { return play->frame(); },
      [play] {
        play->close();
        delete play;
      },
      [play] { return &play->view->uiLayout(); });
  return 0;
#else
  auto play = std::make_unique<WindowPlay>(rt, o);
  if (int rc = play->open()) return rc;
  while (play->frame()) play->pace();
  play->close();
  return play->rc;
#endif
}

}  // namespace

int runWindowed(Runtime& rt, const PlayOptions& o) {
  // An error the frame did not handle closes the window (its resources are
  // unwound) and ends the game with one line and status 70, never an abort.
  const char* what = "an unknown error";
  std::string text;
  try {
    return playUntilClosed(rt, o);
  } catch (const std::exception& e) {
    text = e.what();
    what = text.c_str();
  } catch (...) {
  }
  rt.services.device->onVibrate = nullptr;  // it called into the closed window's input feed
  std::string line;
  for (const char* p = what; *p && line.size() < 1000; ++p)
    line += static_cast<unsigned char>(*p) < 0x20 ? ' ' : *p;
  std::fprintf(stderr, "quorvel: the window stopped on an unexpected error: %s\n", line.c_str());
  return 70;
}

}  // namespace qv
