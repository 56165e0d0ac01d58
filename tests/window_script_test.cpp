// The driver in a real window under a virtual X server with software
// OpenGL: a scripted drive ends where the headless one does, `shot` writes
// the frame at the window's size; every shader compiles behind both version
// headers (the desktop's GLSL 3.30 and the browser's GLSL ES 3.00); and what
// an opaque panel hides is not drawn.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/Game.h"
#include "platform/animation/Animator.h"
#include "platform/core/Runtime.h"
#include "platform/gl/GLUtil.h"
#include "platform/gl/SceneRenderer.h"
#include "platform/gl/Shaders.h"
#include "platform/gl/TextCache.h"
#include "platform/gl/TextRaster.h"
#include "platform/gl/UIRenderer.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"
#include "platform/ui/UILayout.h"
#include "platform/window/Screenshot.h"
#include "platform/window/Window.h"
#include "session/PlaySelection.h"
#include "support/DriverHarness.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& tool) {
  std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

/// A virtual X server of our own for the test's lifetime, on a free display.
class VirtualDisplay {
 public:
  bool start() {
    if (!onPath("Xvfb")) return false;
    int display = 90 + ::getpid() % 400;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
    name_ = ":" + std::to_string(display);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists("/tmp/.X11-unix/X" + std::to_string(display));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

using qv::testing::RunOptions;
using ScriptAnswers = qv::testing::ScriptRun;

class WindowScript : public qv::testing::DriverHarness {
 protected:
  void SetUp() override {
    if (!display.start()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb); no window test";
    DriverHarness::SetUp();
  }

  /// Runs the game on `script` in a fresh data directory; `window` adds the
  /// display, else it runs --headless.
  ScriptAnswers run(const std::string& script, bool window, const std::string& extra = "") {
    return DriverHarness::run(script, RunOptions{window ? display.name() : "", true, extra});
  }

  VirtualDisplay display;
};

// A drive with steering, a hit on the level's cones and a menu round trip:
// the window's frames follow the driver's clock, so every answer is the
// same, to the last digit of the car's position.
TEST_F(WindowScript, AScriptedDriveAnswersExactlyAsTheHeadlessRunDoes) {
  const std::string script = R"(load GamePlay
seconds 0.5
call GameManager._accelerate true
seconds 1.5
axis Horizontal 0.6
seconds 0.8
get GameManager._vehicles:position
get GameManager._vehicles:rotation
get GameManager.chances_left
get GameManager.secs
press @PauseButton
seconds 0.2
get GameManager._level_pause_panel:active
press @ResumeButton
seconds 1
get GameManager._vehicles:position
events
)";
  ScriptAnswers headless = run(script, false);
  ScriptAnswers window = run(script, true);
  ASSERT_EQ(headless.exitCode, 0) << headless.stderrText;
  ASSERT_EQ(window.exitCode, 0) << window.stderrText;
  ASSERT_GE(headless.lines.size(), 6u);
  EXPECT_NE(headless.lines[0]["value"], nlohmann::json::array({0, 0, 0})) << "the car moved";
  ASSERT_EQ(window.lines.size(), headless.lines.size());
  for (size_t i = 0; i < headless.lines.size(); ++i)
    EXPECT_EQ(window.lines[i], headless.lines[i]) << "line " << i;
}

TEST_F(WindowScript, ShotWritesTheCurrentFrameAtTheWindowsSize) {
  std::string shot = dir + "/pictures/level.png";
  ScriptAnswers r =
      run("load GamePlay\nseconds 1\nshot " + shot + "\nget GameManager.secs\n", true, "--size 640x360");
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], nlohmann::json({{"shot", shot}, {"size", {640, 360}}}));
  RgbImage img;
  std::string err;
  ASSERT_TRUE(readPng(shot, &img, &err)) << err;
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 360);
  // The level, not a blank or a cleared screen: the sky's blue at the top
  // and the grey ground at the bottom.
  auto px = [&](int x, int y) { return &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3]; };
  const uint8_t* sky = px(200, 80);
  const uint8_t* ground = px(160, 300);
  EXPECT_GT(sky[2], sky[0] + 30) << "blue sky";
  EXPECT_LT(std::abs(ground[0] - ground[2]), 40) << "grey ground";
  EXPECT_LT(ground[2], sky[2]) << "the ground darker than the sky";
}

TEST_F(WindowScript, AFailingCommandStopsWithItsLineAsHeadless) {
  ScriptAnswers r = run("load GamePlay\nshot\nseconds 1\n", true);
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0]["line"], 2);
  ScriptAnswers missing = run("load GamePlay\nshot /nonexistent-dir-for-shots/\n", true);
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.lines.size(), 1u);
  EXPECT_TRUE(missing.lines[0].contains("error"));
}

/// Runs `checks` in a child process with a GL window on its own virtual
/// display; the child ends with _exit, so the X and GL libraries' caches
/// (which they never free) are not counted as leaks of ours. `checks`
/// returns what went wrong, one line each; the test fails with those lines.
template <class F>
void withGlWindow(F checks) {
  VirtualDisplay display;
  if (!display.start()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb); no GL test";
  const char* before = std::getenv("DISPLAY");
  std::string previous = before ? before : "";
  ::setenv("DISPLAY", display.name().c_str(), 1);
  EXPECT_EXIT(
      {
        std::string error;
        WindowOptions wo;
        wo.width = 320;
        wo.height = 180;
        wo.vsync = false;
        std::unique_ptr<Window> window = Window::open(wo, &error);
        std::string failures = window ? checks() : "no GL window: " + error + "\n";
        std::fputs(failures.c_str(), stderr);
        std::fflush(stderr);
        ::_exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (before)
    ::setenv("DISPLAY", previous.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

TEST(Shaders, EveryProgramCompilesAndLinksBehindBothVersionHeaders) {
  withGlWindow([] {
    std::string failures;
    for (const char* header : {shaders::kDesktopHeader, shaders::kBrowserHeader}) {
      for (int i = 0; i < shaders::kProgramCount; ++i) {
        const shaders::ProgramSource& p = shaders::kPrograms[i];
        gl::Program program;
        std::string error;
        if (!program.build(shaders::versioned(p.vertex, header).c_str(),
                           shaders::versioned(p.fragment, header).c_str(), &error))
          failures += std::string(p.name) + " behind \"" + header + "\": " + error + "\n";
      }
    }
    return failures;
  });
}

/// A panel over the menu, in `color`, from the bottom left to `anchorMax`.
void coverScreen(Runtime& rt, Color color, Vec3 anchorMax) {
  GameObject* canvas = rt.createObject("TestCover");
  canvas->addComponent<Canvas>()->sortingOrder = 100;
  canvas->addComponent<UIRect>();
  GameObject* panel = rt.createObject("Cover", canvas);
  auto* r = panel->addComponent<UIRect>();
  r->anchorMin = {0, 0, 0};
  r->anchorMax = anchorMax;
  r->sizeDelta = {0, 0, 0};
  panel->addComponent<Image>()->color = color;
}

/// A level of the driving game (mode 1, level 2) started as a player starts
/// it, half a second in: the scene the renderer's tests draw, in the GL
/// window of withGlWindow.
struct DrivingLevel {
  DrivingLevel() : game(options(), quietServices()), rt(game.runtime()) {
    PlaySelection::_current_mode = 1;
    PlaySelection::_current_level = 2;
    rt.loadSceneNow(rt.sceneIndex("GamePlay"));
    rt.runPendingStarts();
    for (int i = 0; i < 30; ++i) rt.frame(1.0f / 60.0f);
  }

  static GameOptions options() {
    PlaySelection::reset();  // before the game reads it
    GameOptions opts;
    opts.contentDir = QUORVEL_SOURCE_CONTENT;
    opts.persistent = false;
    return opts;
  }
  static Services quietServices() {
    Services services = Services::headless();
    services.log->echoToStderr = false;
    return services;
  }

  Game game;
  Runtime& rt;
};

/// The window's pixels after a frame.
std::vector<uint8_t> readPixels(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

TEST(SceneCulling, WhatTheCameraCannotSeeIsNotDrawnAndAStillSceneKeepsItsShadowMap) {
  withGlWindow([] {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) failures += what + "\n";
    };
    DrivingLevel level;
    Runtime& rt = level.rt;
    TextRaster raster;
    TextCache texts(raster);
    SceneRenderer scene(texts);
    std::string error;
    if (!scene.init(&error)) return "the scene renderer: " + error + "\n";
    PoseInterpolator poses;
    const int w = 320, h = 180;
    auto draw = [&] {
      poses.clear();
      scene.render(rt, poses, w, h, 1.0f);
      glFinish();
      return readPixels(w, h);
    };
    Camera* cam = Camera::main();
    if (!cam) return std::string("the level has no main camera\n");

    // Floors cast no shadow (nothing lies under them) and the map holds only
    // what the light's box reaches; the pieces' and cars' shadows still fall.
    std::vector<uint8_t> shadowed = draw();
    SceneStats ahead = scene.stats;
    expect(ahead.drawn > 0 && ahead.shadowCasters > 0, "the level shows, with shadow casters");
    scene.shadowsEnabled = false;
    std::vector<uint8_t> unshadowed = draw();
    scene.shadowsEnabled = true;
    expect(shadowed != unshadowed, "the pieces' shadows show on the floor");

    // A still frame drawn again keeps its shadow map and shows the same
    // picture as one drawn with a fresh map; a caster that moves makes it again.
    std::vector<uint8_t> fresh = draw();
    expect(!scene.stats.shadowMapKept, "the frame after one without shadows makes its map");
    std::vector<uint8_t> kept = draw();
    expect(scene.stats.shadowMapKept, "nothing moved: the shadow map is kept");
    expect(kept == fresh, "the kept shadow map shades the picture as a fresh one does");
    GameObject* car = nullptr;
    rt.forEachObject(
        [&](GameObject* o) {
          auto* mr = o->getComponent<MeshRenderer>();
          if (!car && mr && mr->castShadows && mr->model.find("cars/") != std::string::npos) car = o;
        },
        false);
    expect(car != nullptr, "the level has a car");
    if (car) {
      car->setPosition(car->position() + Vec3{0.5f, 0, 0});
      draw();
      expect(!scene.stats.shadowMapKept, "a moved car makes the shadow map again");
    }

    // Looking straight up at the sky: the level's meshes lie outside the view.
    GameObject* eye = cam->gameObject();
    Quat was = eye->rotation();
    eye->setRotation(Quat::euler(-90, 0, 0));
    draw();
    expect(scene.stats.culled > 0 && scene.stats.drawn < ahead.drawn,
           "looking up: " + std::to_string(scene.stats.drawn) + " drawn, " +
               std::to_string(scene.stats.culled) + " culled, against " + std::to_string(ahead.drawn) +
               " ahead");
    eye->setRotation(was);
    return failures;
  });
}

// Where shadows have faded out the lookups find none, so meshes wholly
// there take the shader variant without them: the picture must not change.
TEST(FadedShadows, MeshesBeyondTheShadowsReachSkipTheLookupsAndLookTheSame) {
  withGlWindow([] {
    std::string failures;
    DrivingLevel level;
    TextRaster raster;
    TextCache texts(raster);
    SceneRenderer scene(texts);
    std::string error;
    if (!scene.init(&error)) return "the scene renderer: " + error + "\n";
    PoseInterpolator poses;
    const int w = 320, h = 180;
    auto draw = [&](bool spare) {
      scene.spareFadedShadowLookups = spare;
      poses.clear();
      scene.render(level.rt, poses, w, h, 1.0f);
      glFinish();
      return readPixels(w, h);
    };
    for (float reach : {40.0f, 12.0f}) {
      const std::string at = "shadows out to " + std::to_string(static_cast<int>(reach)) + " m: ";
      scene.shadowDistance_m = reach;
      std::vector<uint8_t> everyLookup = draw(false);
      if (scene.stats.unshadowed != 0) failures += at + "with every lookup kept, none is spared\n";
      std::vector<uint8_t> spared = draw(true);
      if (scene.stats.unshadowed == 0 || scene.stats.unshadowed >= scene.stats.drawn)
        failures += at + std::to_string(scene.stats.unshadowed) + " of " + std::to_string(scene.stats.drawn) +
                    " draws spared: the far scenery, not the near\n";
      int differing = 0;
      for (size_t i = 0; i < spared.size(); ++i) differing += spared[i] != everyLookup[i];
      if (differing > 0) failures += at + std::to_string(differing) + " channel values changed\n";
    }
    return failures;
  });
}

// The shadow map is sized for a software renderer's depth pass, whose cost
// goes with its area: at the default size the picture must match one drawn
// with a finer map but for a shadow edge's texel here and there (a map of
// half the default's side already breaks both bounds below).
TEST(ShadowMapSize, TheDefaultMapShadesAsAFinerOneDoes) {
  withGlWindow([] {
    DrivingLevel level;
    TextRaster raster;
    TextCache texts(raster);
    const int w = 640, h = 360;
    auto drawWithMap = [&](int size, std::vector<uint8_t>* pixels) -> std::string {
      SceneRenderer scene(texts);
      if (size > 0) scene.shadowMapSize = size;
      std::string error;
      if (!scene.init(&error)) return "the scene renderer: " + error + "\n";
      PoseInterpolator poses;
      scene.render(level.rt, poses, w, h, 1.0f);
      glFinish();
      *pixels = readPixels(w, h);
      if (scene.stats.shadowCasters == 0) return "no shadow casters in the level\n";
      return "";
    };
    std::vector<uint8_t> fine, standard;
    std::string failures = drawWithMap(2048, &fine) + drawWithMap(0, &standard);
    if (!failures.empty()) return failures;
    double sum = 0;
    int far = 0;
    for (size_t i = 0; i < fine.size(); ++i) {
      int d = std::abs(int(fine[i]) - int(standard[i]));
      sum += d;
      far += d > 24;
    }
    double mean = sum / fine.size(), farShare = double(far) / fine.size();
    if (mean > 0.04 || farShare > 0.0002)
      failures += "against a 2048 map: mean difference " + std::to_string(mean) + ", " +
                  std::to_string(farShare * 100) + " % of channel values off by more than 24\n";
    return failures;
  });
}

TEST(HiddenUi, AFullScreenOpaquePanelHidesTheViewAndEverythingUnderIt) {
  withGlWindow([] {
    struct Case {
      const char* what;
      Color color;
      Vec3 anchorMax;
    };
    const Case cases[] = {
        {"opaque, whole screen", {0.1f, 0.1f, 0.1f, 1}, {1, 1, 0}},
        {"translucent dimmer", {0, 0, 0, 0.6f}, {1, 1, 0}},
        {"opaque, left half", {0.1f, 0.1f, 0.1f, 1}, {0.5f, 1, 0}},
    };
    std::string failures;
    auto expect = [&](bool ok, const char* what, const std::string& detail) {
      if (!ok) failures += std::string(what) + ": " + detail + "\n";
    };
    PlaySelection::reset();
    GameOptions opts;
    opts.contentDir = QUORVEL_SOURCE_CONTENT;
    opts.persistent = false;
    Services services = Services::headless();
    services.log->echoToStderr = false;
    Game game(opts, std::move(services));
    Runtime& rt = game.runtime();
    TextRaster raster;
    TextCache texts(raster);
    UIRenderer ui(texts);
    std::string error;
    if (!ui.init(&error)) return "the UI renderer: " + error + "\n";
    for (const Case& c : cases) {
      rt.loadSceneNow(rt.sceneIndex("MainMenu"));
      rt.runPendingStarts();
      for (int i = 0; i < 30; ++i) rt.frame(1.0f / 60.0f);
      // What the menu's own opaque panels hide, before the cover.
      UILayout bare;
      bare.build(rt, 1280, 720);
      ui.render(bare, 1280, 720);
      const int ownSkips = ui.skippedCount();
      coverScreen(rt, c.color, c.anchorMax);
      UILayout layout;
      layout.build(rt, 1280, 720);
      ui.render(layout, 1280, 720);
      int visibleBefore = 0;
      for (const UIElement& e : layout.elements()) {
        if (e.object->name == "TestCover") break;
        if (e.visible) ++visibleBefore;
      }
      bool fullScreenOpaque = c.color.a >= 1 && c.anchorMax.x >= 1;
      std::string counts = "skipped " + std::to_string(ui.skippedCount()) + " of " +
                           std::to_string(visibleBefore) + " under it";
      expect(ui.coversScreen(layout) == fullScreenOpaque, c.what, "whether the 3D view is hidden");
      if (fullScreenOpaque) {
        // The whole menu, and the cover's own canvas.
        expect(ui.skippedCount() == visibleBefore + 1, c.what, counts);
      } else if (c.color.a < 1) {
        expect(ui.skippedCount() == ownSkips, c.what,
               "everything shows through (the menu's own panels hide " + std::to_string(ownSkips) + "); " +
                   counts);
      } else {
        expect(ui.skippedCount() > ownSkips && ui.skippedCount() < visibleBefore, c.what,
               "what lies wholly in the left half, not the right; " + counts);
      }
      rt.find("TestCover")->setActive(false);
    }
    return failures;
  });
}

/// A new player's menu with the reward calendar up over the mode page.
std::unique_ptr<Game> menuWithCalendar() {
  PlaySelection::reset();
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  Services services = Services::headless();
  services.log->echoToStderr = false;
  auto game = std::make_unique<Game>(opts, std::move(services));
  Runtime& rt = game->runtime();
  rt.loadSceneNow(rt.sceneIndex("MainMenu"));
  rt.runPendingStarts();
  for (int i = 0; i < 90; ++i) rt.frame(1.0f / 60.0f);
  return game;
}

TEST(HiddenUi, UnderAPopupsOpaqueWindowNeitherTheViewNorTheDimmerIsDrawnAndThePictureIsTheSame) {
  withGlWindow([] {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) failures += what + "\n";
    };
    auto game = menuWithCalendar();
    Runtime& rt = game->runtime();
    GameObject* calendar = rt.find("RewardsCanvas");
    if (!calendar || !calendar->activeSelf()) return std::string("the calendar is not up for a new player\n");
    Image* window = calendar->child(0)->getComponent<Image>();
    if (!window) return std::string("the calendar has no window picture\n");
    TextRaster raster;
    TextCache texts(raster);
    SceneRenderer scene(texts);
    UIRenderer ui(texts);
    std::string error;
    if (!scene.init(&error) || !ui.init(&error)) return "the renderers: " + error + "\n";
    const int w = 320, h = 180;
    PoseInterpolator poses;
    struct Frame {
      std::vector<uint8_t> pixels;
      float hidden = 0, overdraw = 0;
    };
    // The frame as the window draws it, or with the whole view drawn under the UI.
    auto draw = [&](bool leaveHiddenUndrawn) {
      UILayout layout;
      layout.build(rt, w, h);
      poses.clear();
      scene.render(rt, poses, w, h, 1.0f,
                   leaveHiddenUndrawn ? ui.opaqueCovers(layout) : std::vector<ScreenRect>{});
      ui.render(layout, w, h);
      glFinish();
      return Frame{readPixels(w, h), scene.stats.hiddenFraction, ui.overdraw()};
    };
    Frame skipping = draw(true), whole = draw(false);
    expect(skipping.hidden > 0.4f,
           "most of the view lies under the window, left undrawn: " + std::to_string(skipping.hidden));
    expect(whole.hidden == 0, "nothing is left undrawn when asked to draw it all");
    expect(skipping.pixels == whole.pixels, "the picture is the same, pixel for pixel");

    // A window that lets the page show through hides nothing: the dimmer
    // and the page under it are drawn over the whole screen again.
    Color opaque = window->color;
    window->color.a = 0.92f;
    Frame seeThrough = draw(true);
    window->color = opaque;
    expect(seeThrough.hidden == 0, "a translucent window leaves the view drawn");
    expect(seeThrough.overdraw > skipping.overdraw + 0.4f,
           "the UI covers the screen " + std::to_string(seeThrough.overdraw) +
               " times with a translucent window, " + std::to_string(skipping.overdraw) +
               " with an opaque one");
    return failures;
  });
}

/// Rec. 601 brightness of a pixel, 0 to 1.
float lumaAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
}

/// A white panel from `anchorMin` to `anchorMax` of its parent.
Image* whitePanel(Runtime& rt, const char* name, GameObject* parent, Vec3 anchorMin, Vec3 anchorMax) {
  GameObject* o = rt.createObject(name, parent);
  auto* r = o->addComponent<UIRect>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->sizeDelta = {0, 0, 0};
  return o->addComponent<Image>();
}

TEST(UiFade, AHalfFadedPanelDrawsAtHalfStrengthWhateverMakesTheFade) {
  withGlWindow([] {
    std::string failures;
    PlaySelection::reset();
    GameOptions opts;
    opts.contentDir = QUORVEL_SOURCE_CONTENT;
    opts.persistent = false;
    Services services = Services::headless();
    services.log->echoToStderr = false;
    Game game(opts, std::move(services));
    Runtime& rt = game.runtime();
    rt.loadSceneNow(rt.sceneIndex("MainMenu"));
    rt.runPendingStarts();
    rt.frame(1.0f / 60.0f);
    // Over the menu, on black: white panels side by side, each at half
    // strength one way: its own colour, its sprite's tint, or a fading
    // parent (a panel its animator fades, which fades all under it).
    coverScreen(rt, {0, 0, 0, 1}, {1, 1, 0});
    GameObject* cover = rt.find("TestCover");
    whitePanel(rt, "OwnAlpha", cover, {0, 0, 0}, {0.25f, 1, 0})->color.a = 0.5f;
    Image* tinted = whitePanel(rt, "Tinted", cover, {0.25f, 0, 0}, {0.5f, 1, 0});
    auto tint = std::make_shared<Sprite>();
    tint->tint = {1, 1, 1, 0.5f};
    tinted->sprite = tint;
    // A half-clear panel that its animator fades to half: it and the white
    // panel filling it each draw at half, so together three quarters.
    Image* fader = whitePanel(rt, "Fader", cover, {0.5f, 0, 0}, {0.75f, 1, 0});
    auto fade = std::make_shared<AnimationController>();
    fade->initial = "Half";
    AnimationTrack alpha;
    alpha.property = "alpha";
    alpha.keys = {{0, {0.5f, 0, 0}}};
    fade->states["Half"].tracks.push_back(alpha);
    fader->gameObject()->addComponent<Animator>()->controller = fade;
    fader->color.a = 0.5f;
    whitePanel(rt, "OnFader", fader->gameObject(), {0, 0, 0}, {1, 1, 0});
    TextRaster raster;
    TextCache texts(raster);
    UIRenderer ui(texts);
    std::string error;
    if (!ui.init(&error)) return "the UI renderer: " + error + "\n";
    const int w = 320, h = 180;
    UILayout layout;
    layout.build(rt, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui.render(layout, w, h);
    glFinish();
    std::vector<uint8_t> px = readPixels(w, h);
    const struct {
      const char* what;
      float x;         // fraction of the width
      float expected;  // brightness over the black
    } probes[] = {{"its own colour's alpha", 0.125f, 0.5f},
                  {"its sprite's tint", 0.375f, 0.5f},
                  {"a fading parent (over the parent at half)", 0.625f, 0.75f}};
    for (const auto& p : probes) {
      float v = lumaAt(px, w, static_cast<int>(p.x * w), h / 2);
      // Within what 8-bit values round.
      if (std::fabs(v - p.expected) > 0.02f)
        failures += std::string("a panel half faded by ") + p.what + " draws at " + std::to_string(v) +
                    ", not " + std::to_string(p.expected) + "\n";
    }
    float black = lumaAt(px, w, static_cast<int>(0.875f * w), h / 2);
    if (black > 0.02f) failures += "the black cover shows beside the panels: " + std::to_string(black) + "\n";
    return failures;
  });
}

TEST(EdgeFilter, TheSoftwareRenderersFilterSoftensEdgesAndLeavesFlatAreasAsTheyAre) {
  withGlWindow([] {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) failures += what + "\n";
    };
    DrivingLevel level;
    Runtime& rt = level.rt;
    const int w = 320, h = 180;
    auto picture = [&](gl::EdgeSmoothing smoothing, std::string* error) {
      TextRaster raster;
      TextCache texts(raster);
      SceneRenderer scene(texts);
      scene.smoothingOverride = smoothing;
      if (!scene.init(error)) return std::vector<uint8_t>{};
      PoseInterpolator poses;
      scene.render(rt, poses, w, h, 1.0f);
      glFinish();
      return readPixels(w, h);
    };
    std::string error;
    std::vector<uint8_t> plain = picture(gl::EdgeSmoothing::None, &error);
    std::vector<uint8_t> filtered = picture(gl::EdgeSmoothing::PostFilter, &error);
    if (plain.empty() || filtered.empty()) return "the scene renderer: " + error + "\n";
    int changed = 0, flatChanged = 0;
    for (int y = 1; y < h - 1; ++y) {
      for (int x = 1; x < w - 1; ++x) {
        size_t i = (static_cast<size_t>(y) * w + x) * 4;
        // A step of one either way is the two targets' rounding, not the filter.
        bool differs = false;
        for (int c = 0; c < 3; ++c) differs |= std::abs(plain[i + c] - filtered[i + c]) > 1;
        if (!differs) continue;
        ++changed;
        float l[5] = {lumaAt(plain, w, x, y), lumaAt(plain, w, x - 1, y), lumaAt(plain, w, x + 1, y),
                      lumaAt(plain, w, x, y - 1), lumaAt(plain, w, x, y + 1)};
        float lo = *std::min_element(l, l + 5), hi = *std::max_element(l, l + 5);
        if (hi - lo < 0.03f) ++flatChanged;
      }
    }
    const int pixels = (w - 2) * (h - 2);
    expect(changed > pixels / 200,
           "the filter softens the edges: " + std::to_string(changed) + " pixels changed");
    expect(changed < pixels / 4, "the filter changes edges only: " + std::to_string(changed) + " of " +
                                     std::to_string(pixels) + " pixels changed");
    expect(flatChanged == 0, std::to_string(flatChanged) + " pixels changed where the picture is flat");
    return failures;
  });
}

}  // namespace
}  // namespace qv
