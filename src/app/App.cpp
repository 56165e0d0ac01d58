#include "app/App.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "ads/AdDriverCommands.h"
#include "app/AutopilotLevels.h"
#include "app/Game.h"
#include "game/AudioRender.h"
#include "game/DesktopControls.h"
#include "game/autopilot/Autopilot.h"
#include "game/levelrun/GameManager.h"
#include "game/replay/ReplaySession.h"
#include "platform/ads/HouseAds.h"
#include "platform/audio/Audio.h"
#include "platform/driver/Driver.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"
#include "platform/window/FrontEnd.h"
#include "session/PlaySelection.h"

namespace qv {

namespace {

const char* kUsage =
    "Usage: quorvel [OPTIONS]\n"
    "A 3D car-parking game: drive through ramps, containers, barriers, lifts\n"
    "and mines into the parking bay without running out of chances.\n"
    "\n"
    "Options:\n"
    "  --help               show this text and exit\n"
    "  --version            show the version and exit\n"
    "  --data-dir DIR       where the saved progress and logs live\n"
    "                       (default: $XDG_DATA_HOME/quorvel or ~/.local/share/quorvel)\n"
    "  --content DIR        the content folder (default: the installed one)\n"
    "  --headless           run without window or sound device\n"
    "  --script FILE        run the automation script FILE ('-' = stdin): with\n"
    "                       --headless as fast as it goes, else in the window, each\n"
    "                       frame shown (its 'shot FILE' writes the frame as a PNG)\n"
    "  --render-audio FILE SECONDS   with --headless: drive the level (or play the\n"
    "                       --scene, or the --autopilot run) that long and write the\n"
    "                       mixed sound to a WAV file\n"
    "  --mode M --level L --car C   the play selection to start with\n"
    "  --autopilot [M L]    drive the levels along their routes; with --headless\n"
    "                       play level L of mode M once, print one JSON line and\n"
    "                       exit 0 only if it was completed; in the window, play\n"
    "                       every level one after another as a demo\n"
    "  --autopilot all | M:L,M:L,...   headless: play every level (or the listed\n"
    "                       ones) in one process, each as a fresh run would, one\n"
    "                       JSON line each; exit 0 only if all were completed\n"
    "  --record FILE        write the run's recording to FILE when it ends (the\n"
    "                       window, a --script run or an --autopilot run)\n"
    "  --replay FILE        play a recording: in the window with the normal\n"
    "                       cameras (P pause, C camera, 1/2/4 playback speed);\n"
    "                       with --headless print the same JSON line as\n"
    "                       --autopilot and exit 0 only if it completes its level\n"
    "\n"
    "In a window (the default):\n"
    "  --scene NAME         start on that scene (default: splash, then the menu;\n"
    "                       GamePlay jumps straight into the chosen level)\n"
    "  --touch              the phone's controls: on-screen pedals and wheel\n"
    "                       (default: the keyboard, W/A/S/D or arrows, Space brakes)\n"
    "  --size WxH           window size (default: 1280x720)\n"
    "  --fullscreen         start in fullscreen (F11 switches)\n"
    "  --fps N              frame rate cap, 0 = none (default: the game's own)\n"
    "  --no-vsync           do not wait for the display's refresh\n"
    "  --mute               no sound (M switches while playing)\n"
    "  --screenshot FILE --after SECONDS   write a PNG after that much play, then exit\n"
    "  --stats              print the frame rate at exit\n"
    "  --render-level M L FILE   write a top-down picture of level L of mode M\n"
    "                       (a PNG, at the window size) and exit\n"
    "Keys: C camera view, V bonnet camera, G gear, P or Escape pause, F12 screenshot\n"
    "into the data directory, F11 fullscreen.\n";

struct Args {
  std::string dataDir, contentDir, script;
  std::string renderAudio;             ///< --render-audio: the WAV file
  std::string recordFile, replayFile;  ///< --record, --replay
  double renderAudioSeconds = 0;
  bool headless = false, autopilot = false;
  std::string autopilotLevels;  ///< --autopilot all or M:L,...: many levels in one run
  int mode = 1, level = 1, car = 0;
  bool levelGiven = false, carGiven = false;  ///< checked against the content once it is loaded
  std::string scene = "splash", screenshot;
  bool renderLevel = false;  ///< --render-level: the top-down picture of one level
  double after = -1;
  bool touch = false, fullscreen = false, vsync = true, mute = false, stats = false;
  int width = 1280, height = 720, fps = -1;
};

// Option values are read whole: "64x64junk", "1e3" for a count, a number
// beyond the type's range or "nan" seconds are refused, not cut or wrapped.
bool parseInt(const char* s, int* out) {
  const char* end = s + std::strlen(s);
  int v = 0;
  auto [ptr, ec] = std::from_chars(s, end, v);
  if (ec != std::errc() || ptr != end || ptr == s) return false;
  *out = v;
  return true;
}

bool parseSeconds(const char* s, double* out) {
  const char* end = s + std::strlen(s);
  double v = 0;
  auto [ptr, ec] = std::from_chars(s, end, v);
  if (ec != std::errc() || ptr != end || ptr == s || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

/// "WxH", both whole numbers.
bool parseSize(const char* s, int* w, int* h) {
  const char* x = std::strchr(s, 'x');
  if (!x) return false;
  std::string width(s, x);
  return parseInt(width.c_str(), w) && parseInt(x + 1, h);
}

/// A text from outside (an option value, an error) as it can be shown on one line.
std::string shown(const char* s, size_t maxLength = 80) {
  std::string out;
  for (const char* p = s; *p && out.size() < maxLength; ++p)
    out += static_cast<unsigned char>(*p) < 0x20 ? '?' : *p;
  return out;
}

int badValue(const std::string& option, const char* needs, const char* value) {
  std::fprintf(stderr, "quorvel: %s needs %s, got '%s'\n", option.c_str(), needs, shown(value).c_str());
  return 2;
}

// The window sizes a framebuffer read and a PNG can take (pixels a side).
constexpr int kMinWindowSide = 64, kMaxWindowSide = 8192;
constexpr double kMaxAfterSeconds = 24 * 3600;
constexpr double kMaxRenderAudioSeconds = 3600;
constexpr int kMaxFps = 1000;
/// The exit status of an error nothing else handled (an internal software error).
constexpr int kUnexpectedErrorStatus = 70;

/// The level run controller as the driving scene authors it, or null.
GameManager* authoredGameManager(Game& game) {
  const auto& order = game.content().buildOrder();
  auto it = std::find(order.begin(), order.end(), "GamePlay");
  if (it == order.end()) return nullptr;
  GameManager* found = nullptr;
  for (const auto& root : game.content().sceneRoots(static_cast<int>(it - order.begin())))
    root->forEachDescendant([&](GameObject* o) {
      if (!found) found = o->getComponent<GameManager>();
    });
  return found;
}

/// --level and --car against the levels and cars the content has.
bool selectionFitsContent(Game& game, const Args& a) {
  GameManager* gm = authoredGameManager(game);
  if (!gm) return true;  // no driving scene: the run itself reports it
  const std::vector<TemplateRef>& levels = a.mode == 1 ? gm->Levels : gm->Levels2;
  if (a.levelGiven && !levels.empty() && static_cast<size_t>(a.level) > levels.size()) {
    std::fprintf(stderr, "quorvel: --level needs a level of mode %d (1 to %zu), got %d\n", a.mode,
                 levels.size(), a.level);
    return false;
  }
  if (a.carGiven && !gm->Cars.empty() && static_cast<size_t>(a.car) >= gm->Cars.size()) {
    std::fprintf(stderr, "quorvel: --car needs a car number from 0 to %zu, got %d\n", gm->Cars.size() - 1,
                 a.car);
    return false;
  }
  return true;
}

/// Starts the driving scene headless and reports the level run it built.
int headlessLevelStart(Game& game, const Args& a) {
  Runtime& rt = game.runtime();
  PlaySelection::_current_mode = a.mode;
  PlaySelection::_current_level = a.level;
  PlaySelection::_current_vehicle = a.car;
  int scene = rt.sceneIndex("GamePlay");
  if (scene < 0) {
    std::fprintf(stderr, "quorvel: the content has no GamePlay scene\n");
    return 2;
  }
  rt.services.input->editorControls = false;  // the accelerator pedal, as on the phone
  rt.loadSceneNow(scene);
  rt.runPendingStarts();
  GameManager::accelerate = true;
  for (int i = 0; i < 180; ++i) rt.frame(1.0f / 60.0f);
  GameManager* gm = GameManager::_instance;
  std::printf("quorvel %s: a headless level start (no window, no sound).\n", QUORVEL_VERSION);
  std::printf("  scene        %s\n", rt.activeSceneName().c_str());
  std::printf("  mode/level   %d / %d\n", PlaySelection::_current_mode, PlaySelection::_current_level);
  if (gm) {
    std::printf("  clock        %s\n", gm->secsText ? gm->secsText->text.c_str() : "-");
    std::printf("  speed mode   %d\n", gm->Setspeed);
    if (gm->_vehicles) {
      Vec3 p = gm->_vehicles->position();
      std::printf("  car          %s at (%.2f, %.2f, %.2f)\n", gm->_vehicles->name.c_str(), p.x, p.y, p.z);
    }
  }
  std::printf("  data dir     %s\n", game.options().dataDir.c_str());
  return 0;
}

/// Turns the driving scene into a map: the HUD hidden, the scene's cameras
/// retired and one camera high above the level's 60 x 60 ground looking
/// straight down (the finish side at the top of the picture).
void lookDownOnLevel(Runtime& rt) {
  rt.forEachObject(
      [](GameObject* o) {
        if (o->tag == "MainCamera") o->tag = "Untagged";
        if (auto* cam = o->getComponent<Camera>()) cam->setEnabled(false);
      },
      true);
  if (GameObject* canvas = rt.find("Canvas")) canvas->setActive(false);
  constexpr float kFieldOfView = 30;  // narrow, so tall props lean little
  constexpr float kHalfHeight = 31;   // half the ground and a margin
  float height = kHalfHeight / std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
  GameObject* eye = rt.createObject("TopDownCamera");
  eye->tag = "MainCamera";
  eye->setPositionAndRotation({0, height, 0}, Quat::euler(90, 0, 0));
  Camera* cam = eye->addComponent<Camera>();
  cam->fieldOfView = kFieldOfView;
  cam->nearClip = 1;
  // The distance haze thins with the far clip: far beyond the ground, the map stays clear.
  cam->farClip = height * 20;
  cam->depth = 100;
}

/// The window's front end, opened at the first call (null, said on stderr,
/// when it cannot be). A headless run never calls this, so it never loads
/// the window's libraries.
const FrontEnd* frontEnd() {
#ifdef __EMSCRIPTEN__
  return quorvel_front_end();
#else
  static const FrontEnd* const loaded = []() -> const FrontEnd* {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
      std::fprintf(stderr, "quorvel: cannot find the window's front end: %s\n", ec.message().c_str());
      return nullptr;
    }
    // Beside the executable in a build tree; PREFIX/lib/quorvel once installed.
    std::string why;
    for (const fs::path& candidate : {exe.parent_path() / kFrontEndModule,
                                      exe.parent_path().parent_path() / "lib/quorvel" / kFrontEndModule}) {
      if (!fs::exists(candidate, ec)) continue;
      void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        why = dlerror();
        continue;
      }
      using Entry = const FrontEnd* (*)();
      if (auto entry = reinterpret_cast<Entry>(dlsym(module, kFrontEndEntry))) return entry();
      why = candidate.string() + " has no entry point";
    }
    std::fprintf(stderr, "quorvel: cannot load the window's front end (%s): %s\n", kFrontEndModule,
                 why.empty() ? "not installed beside the game" : why.c_str());
    return nullptr;
  }();
  return loaded;
#endif
}

/// Plays in a window, from the chosen scene with the chosen play selection.
int playInWindow(Game& game, const Args& a, const Recording* replayed) {
  const FrontEnd* front = frontEnd();
  if (!front) return 2;
  Runtime& rt = game.runtime();
  // On the desktop the ads are the game's own house promotions.
  rt.services.ads = makeHouseAdNetworks();
  int scene = rt.sceneIndex(a.scene);
  if (scene < 0) {
    std::fprintf(stderr, "quorvel: the content has no scene '%s'\n", a.scene.c_str());
    return 2;
  }
  PlaySelection::_current_mode = a.mode;
  PlaySelection::_current_level = a.level;
  PlaySelection::_current_vehicle = a.car;
  PlayOptions o;
  o.window.width = a.width;
  o.window.height = a.height;
  o.window.fullscreen = a.fullscreen;
  o.window.vsync = a.vsync;
  o.window.title = "Quorvel - Parking Challenge";
  o.dataDir = game.options().dataDir;
  o.screenshotFile = a.screenshot;
  o.screenshotAfter = a.screenshot.empty() ? -1 : a.after;
  o.targetFps = a.fps;
  o.stats = a.stats;
  // The music tracks take a large fraction of a second each to make.
  const auto& assets = game.content().allAssets();
  if (auto clips = assets.find(AudioClip::kKind); clips != assets.end())
    for (const auto& [name, asset] : clips->second)
      if (auto clip = std::dynamic_pointer_cast<const AudioClip>(asset); clip && clip->length >= 10)
        o.soundToPrepare.push_back(clip);
  rt.services.audio->muted = a.mute;
  // Keys press the HUD's own buttons, so they do exactly what a tap does.
  o.shortcuts = desktopShortcuts(rt);
  // The desktop stands in for the phone: the exit button closes the game,
  // links open in the browser, and a share to the messenger shows on screen
  // and goes to the clipboard.
  front->connectDesktopServices(rt, {"com.whatsapp"});
  // Under the keyboard controls the on-screen pedals and wheel drive too.
  DesktopDriving::install(rt);
  if (a.autopilot) {
    // The demo drives with the on-screen buttons, as a player on the phone.
    GameManager::control_type = Control::IsButtons;
    rt.services.input->editorControls = false;
    GameObject* demo = rt.createObject("AutopilotDemo");
    demo->addComponent<AutopilotDemo>();
    rt.markDontDestroyOnLoad(demo);
    scene = rt.sceneIndex("GamePlay");  // the demo drives; it does not browse the menu
  }
  // The window's frames go through the replay, which paces a watched recording.
  o.stepFrame = [&rt](float dt) { replay::windowFrame(rt, dt); };
  if (replayed) {
    o.shortcuts["1"] = [] { replay::setPlaybackSpeed(1); };
    o.shortcuts["2"] = [] { replay::setPlaybackSpeed(2); };
    o.shortcuts["4"] = [] { replay::setPlaybackSpeed(4); };
    replay::startReplay(rt, *replayed, true, true);
    return front->runWindowed(rt, o);
  }
  rt.loadSceneNow(scene);
  if (a.renderLevel) {
    GameManager* gm = GameManager::_instance;
    size_t levels = gm ? gm->levelsOfCurrentMode().size() : 0;
    if (a.level < 1 || static_cast<size_t>(a.level) > levels) {
      std::fprintf(stderr, "quorvel: mode %d has no level %d (it has %zu)\n", a.mode, a.level, levels);
      return 2;
    }
    lookDownOnLevel(rt);
  }
  return front->runWindowed(rt, o);
}

}  // namespace

static int runCommandLine(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto need = [&](const char* what) -> const char* {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "quorvel: %s needs %s\n", arg.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("quorvel %s\n", QUORVEL_VERSION);
      return 0;
    } else if (arg == "--data-dir") {
      a.dataDir = need("a directory");
    } else if (arg == "--content") {
      a.contentDir = need("a directory");
    } else if (arg == "--headless") {
      a.headless = true;
    } else if (arg == "--script") {
      a.script = need("a file");
    } else if (arg == "--mode") {
      const char* v = need("a mode (1 or 2)");
      if (!parseInt(v, &a.mode) || a.mode < 1 || a.mode > 2) return badValue(arg, "a mode (1 or 2)", v);
    } else if (arg == "--level") {
      const char* v = need("a level number");
      if (!parseInt(v, &a.level) || a.level < 1) return badValue(arg, "a level number from 1", v);
      a.levelGiven = true;
    } else if (arg == "--car") {
      const char* v = need("a car number");
      if (!parseInt(v, &a.car) || a.car < 0) return badValue(arg, "a car number from 0", v);
      a.carGiven = true;
    } else if (arg == "--autopilot") {
      a.autopilot = true;
      int m = 0, l = 0;
      if (i + 2 < argc && parseInt(argv[i + 1], &m) && parseInt(argv[i + 2], &l)) {
        if (m < 1 || m > 2) return badValue(arg, "a mode (1 or 2)", argv[i + 1]);
        if (l < 1) return badValue(arg, "a level number from 1", argv[i + 2]);
        a.mode = m;
        a.level = l;
        a.levelGiven = true;
        i += 2;
      } else if (i + 1 < argc && (std::string(argv[i + 1]) == "all" || std::strchr(argv[i + 1], ':'))) {
        a.autopilotLevels = argv[++i];
        a.headless = true;  // a list of levels only runs headless
      }
    } else if (arg == "--record") {
      a.recordFile = need("a file");
    } else if (arg == "--replay") {
      a.replayFile = need("a file");
    } else if (arg == "--render-level") {
      const char* m = need("a mode, a level and a file");
      const char* l = need("a level and a file");
      // The level is checked against the content's levels once they are loaded.
      if (!parseInt(m, &a.mode) || !parseInt(l, &a.level) || a.mode < 1 || a.mode > 2) {
        std::fprintf(stderr, "quorvel: --render-level needs a mode (1 or 2), a level and a file\n");
        return 2;
      }
      a.screenshot = need("a file");
      a.renderLevel = true;
    } else if (arg == "--render-audio") {
      a.renderAudio = need("a file and seconds");
      const char* v = need("seconds");
      if (!parseSeconds(v, &a.renderAudioSeconds) || a.renderAudioSeconds <= 0 ||
          a.renderAudioSeconds > kMaxRenderAudioSeconds)
        return badValue(arg, "seconds above 0 up to 3600", v);
    } else if (arg == "--scene") {
      a.scene = need("a scene name");
    } else if (arg == "--touch") {
      a.touch = true;
    } else if (arg == "--fullscreen") {
      a.fullscreen = true;
    } else if (arg == "--no-vsync") {
      a.vsync = false;
    } else if (arg == "--mute") {
      a.mute = true;
    } else if (arg == "--stats") {
      a.stats = true;
    } else if (arg == "--screenshot") {
      a.screenshot = need("a file");
    } else if (arg == "--after") {
      const char* v = need("seconds");
      if (!parseSeconds(v, &a.after) || a.after < 0 || a.after > kMaxAfterSeconds)
        return badValue(arg, "seconds from 0 to 86400", v);
    } else if (arg == "--fps") {
      const char* v = need("a number");
      if (!parseInt(v, &a.fps) || a.fps < 0 || a.fps > kMaxFps)
        return badValue(arg, "a frame rate from 0 to 1000", v);
    } else if (arg == "--size") {
      const char* v = need("WxH");
      if (!parseSize(v, &a.width, &a.height) || a.width < kMinWindowSide || a.height < kMinWindowSide ||
          a.width > kMaxWindowSide || a.height > kMaxWindowSide)
        return badValue(arg, "WIDTHxHEIGHT, each from 64 to 8192", v);
    } else {
      std::fprintf(stderr, "quorvel: unknown option '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  if (a.renderLevel && a.headless) {
    std::fprintf(stderr, "quorvel: --render-level draws in a window; it cannot be --headless\n");
    return 2;
  }
  if (!a.renderAudio.empty() && (!a.headless || !a.script.empty())) {
    std::fprintf(stderr, "quorvel: --render-audio needs --headless, without --script\n");
    return 2;
  }
  if (!a.script.empty() && a.script != "-") {
    // A directory opens as a stream that reads nothing: it would run as an
    // empty script. A pipe is left to the run itself: opening it here waits
    // for its writer.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(a.script, ec);
    if (std::filesystem::is_directory(st) ||
        (std::filesystem::is_regular_file(st) && !std::ifstream(a.script)) || !std::filesystem::exists(st)) {
      std::fprintf(stderr, "quorvel: --script needs a readable file, got '%s'\n",
                   shown(a.script.c_str()).c_str());
      return 2;
    }
  }
  if (!a.replayFile.empty() &&
      (a.autopilot || !a.script.empty() || a.renderLevel || !a.renderAudio.empty())) {
    std::fprintf(stderr,
                 "quorvel: --replay plays a recording on its own (no --autopilot, --script or renders)\n");
    return 2;
  }
  std::optional<Recording> replayed;
  if (!a.replayFile.empty()) {
    std::string why;
    replayed = replay::readRecordingFile(a.replayFile, &why);
    if (!replayed) {
      std::fprintf(stderr, "quorvel: --replay: '%s' %s\n", shown(a.replayFile.c_str()).c_str(), why.c_str());
      return 2;
    }
  }
  if (a.renderLevel) {
    a.scene = "GamePlay";
    a.mute = true;
    if (a.after < 0) a.after = 0.1;  // a few frames: the car settles on its wheels
  }
  if (!a.screenshot.empty() && a.after < 0) a.after = 0;

  GameOptions opts;
  opts.dataDir = a.dataDir.empty() ? defaultDataDir() : a.dataDir;
  opts.contentDir = a.contentDir.empty() ? defaultContentDir() : a.contentDir;
  // Headless runs play as the phone does (on-screen pedals and wheel); the
  // window defaults to the desktop's keyboard controls.
  // A script plays as the phone too, in the window or not, so both runs agree.
  opts.editorControls = !a.headless && !a.touch && a.script.empty();
  // An autopilot run proves a level and a rendered one only shows it; both
  // leave the player's saved progress alone.
  // A replay shows a run already paid for: it leaves them alone too.
  if (a.autopilot || a.renderLevel || replayed) opts.persistent = false;

  std::unique_ptr<Game> game;
  try {
    game = std::make_unique<Game>(opts);
  } catch (const ContentError& e) {
    std::fprintf(stderr, "quorvel: bad content: %s\n", e.what());
    return 2;
  }
  if (!selectionFitsContent(*game, a)) return 2;
  if (replayed) {
    std::string why = replay::refusal(*replayed, game->content());
    if (!why.empty()) {
      std::fprintf(stderr, "quorvel: --replay: %s\n", why.c_str());
      return 2;
    }
  }
  if (!a.recordFile.empty()) replay::setRecordFile(a.recordFile);
  if (!a.autopilotLevels.empty()) {
    GameManager* gm = authoredGameManager(*game);
    int levels1 = gm ? static_cast<int>(gm->Levels.size()) : 0;
    int levels2 = gm ? static_cast<int>(gm->Levels2.size()) : 0;
    std::vector<LevelChoice> levels;
    std::string error;
    if (!parseLevelChoices(a.autopilotLevels, levels1, levels2, &levels, &error)) {
      std::fprintf(stderr, "quorvel: --autopilot needs all or MODE:LEVEL,...: %s\n",
                   shown(error.c_str()).c_str());
      return 2;
    }
    return runAutopilotLevels(std::move(game), opts, levels, stdout) ? 0 : 1;
  }

  int rc = 0;
  if (!a.script.empty()) {
    // The window runs the same driver on the same services as the headless
    // run (no house ads, no desktop links), so its answers are the same.
    WindowOptions wo;
    wo.width = a.width;
    wo.height = a.height;
    wo.title = "Quorvel - script";
    auto adCommands = [&](Driver& d) { addAdCommands(d, game->runtime()); };
    auto runScript = [&](std::istream& in) {
      if (!a.headless) {
        const FrontEnd* front = frontEnd();
        return front ? front->runScriptInWindow(game->runtime(), in, std::cout, wo, adCommands) : 2;
      }
      Driver driver(game->runtime(), std::cout);
      adCommands(driver);
      return driver.run(in);
    };
    if (a.script == "-") {
      rc = runScript(std::cin);
    } else {
      std::ifstream in(a.script);
      if (!in) {
        std::fprintf(stderr, "quorvel: --script needs a readable file, got '%s'\n",
                     shown(a.script.c_str()).c_str());
        return 2;
      }
      rc = runScript(in);
    }
  } else if (!a.renderAudio.empty()) {
    bool ok =
        a.autopilot
            ? renderAutopilotAudio(game->runtime(), a.mode, a.level, a.renderAudioSeconds, a.renderAudio)
        : a.scene != "splash"
            ? renderSceneAudio(game->runtime(), a.scene, a.renderAudioSeconds, a.renderAudio)
            : renderDriveAudio(game->runtime(), a.mode, a.level, a.car, a.renderAudioSeconds, a.renderAudio);
    if (!ok)
      std::fprintf(stderr, "quorvel: --render-audio could not write '%s'\n",
                   shown(a.renderAudio.c_str()).c_str());
    rc = ok ? 0 : 1;
  } else if (a.headless && replayed) {
    AutopilotResult r = replay::playHeadless(game->runtime(), *replayed);
    std::printf("%s\n", r.json().c_str());
    rc = r.completed ? 0 : 1;
  } else if (a.headless && a.autopilot) {
    AutopilotResult r = runAutopilot(game->runtime(), a.mode, a.level);
    std::printf("%s\n", r.json().c_str());
    rc = r.completed ? 0 : 1;
  } else if (a.headless) {
    rc = headlessLevelStart(*game, a);
  } else {
    rc = playInWindow(*game, a, replayed ? &*replayed : nullptr);
  }
  // The run still going at the end (a script's, the autopilot's, the window's) is written as it stands.
  if (!a.recordFile.empty() && replay::lastRecording() && !replay::writeLastRecording(a.recordFile)) {
    std::fprintf(stderr, "quorvel: --record could not write '%s'\n", shown(a.recordFile.c_str()).c_str());
    if (rc == 0) rc = 1;
  }
  game->shutdown();
  return rc;
}

int runApp(int argc, char** argv) {
  // Whatever escapes ends the game with one line and a status, never an abort.
  try {
    return runCommandLine(argc, argv);
  } catch (const ContentError& e) {
    std::fprintf(stderr, "quorvel: bad content: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel: stopped by an unexpected error: %s\n", shown(e.what(), 1000).c_str());
  } catch (...) {
    std::fprintf(stderr, "quorvel: stopped by an unexpected error\n");
  }
  return kUnexpectedErrorStatus;
}

}  // namespace qv
