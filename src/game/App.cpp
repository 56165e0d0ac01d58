/*
 * Turns the command line into one run of the game and an exit code. runApp reads the options into
 * Args, fills the gaps with defaults, builds the Game and then either feeds a script to the Driver
 * or plays a short headless level start. Bad usage, content that does not load and an unreadable
 * script print to stderr and give 2; a finished run gives its own code. The store is flushed
 * before returning.
 */
#include "game/App.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "game/Game.h"
#include "game/levelrun/GameManager.h"
#include "menu/PlaySelection.h"
#include "platform/driver/Driver.h"
#include "platform/physics/Physics.h"
#include "platform/services/Log.h"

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
    "  --script FILE        with --headless: run the automation script FILE ('-' = stdin)\n"
    "  --mode M --level L --car C   the play selection to start with\n";

// An empty string stands for an option not given: the folders then fall back to their defaults,
// and no script means the headless level start.
struct Args {
  std::string dataDir, contentDir, script;
  bool headless = false;
  int mode = 1, level = 1, car = 0;
};

// strtol stops at the first character it cannot use, so the text counts only if it was read to its
// end: "12" gives 12, "12x" stops at the x and is refused. Empty text would pass that test, hence
// the look at *s. On failure *out keeps its value.
bool parseInt(const char* s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

/// Starts the driving scene headless and reports the level run it built.
int headlessLevelStart(Game& game, const Args& a) {
  Runtime& rt = game.runtime();
  // The play selection travels in statics, so it has to be set before the scene loads and its
  // objects start.
  PlaySelection::_current_mode = a.mode;
  PlaySelection::_current_level = a.level;
  PlaySelection::_current_vehicle = a.car;
  int scene = rt.sceneIndex("GamePlay");
  if (scene < 0) {
    std::fprintf(stderr, "quorvel: the content has no GamePlay scene\n");
    return 2;
  }
  rt.loadSceneNow(scene);
  rt.runPendingStarts();
  GameManager::accelerate = true;
  // 180 steps of 1/60 s make three seconds of game time; the step is fixed, not measured.
  for (int i = 0; i < 180; ++i) rt.frame(1.0f / 60.0f);
  GameManager* gm = GameManager::_instance;
  std::printf("quorvel %s: no window yet, so this ran a headless level start.\n", QUORVEL_VERSION);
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

}  // namespace

int runApp(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the option's value by moving the loop's own i, so the value is not read again as an
    // option: with --mode at index 1 it returns argv[2] and the loop goes on at 3. A missing value
    // ends the process here with 2.
    auto need = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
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
    } else if (arg == "--mode" || arg == "--level" || arg == "--car") {
      int* slot = arg == "--mode" ? &a.mode : arg == "--level" ? &a.level : &a.car;
      if (!parseInt(need("a number"), slot)) {
        std::fprintf(stderr, "quorvel: %s needs a number\n", arg.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "quorvel: unknown option '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  // Checked after the loop so that --script and --headless may come in either order.
  if (!a.script.empty() && !a.headless) {
    std::fprintf(stderr, "quorvel: --script needs --headless\n");
    return 2;
  }

  GameOptions opts;
  opts.dataDir = a.dataDir.empty() ? defaultDataDir() : a.dataDir;
  opts.contentDir = a.contentDir.empty() ? defaultContentDir() : a.contentDir;
  opts.editorControls = true;

  std::unique_ptr<Game> game;
  // Only content errors become a message here; anything else thrown goes up to the caller.
  try {
    game = std::make_unique<Game>(opts);
  } catch (const ContentError& e) {
    std::fprintf(stderr, "quorvel: bad content: %s\n", e.what());
    return 2;
  }

  int rc = 0;
  if (!a.script.empty()) {
    Driver driver(game->runtime(), std::cout);
    if (a.script == "-") {
      rc = driver.run(std::cin);
    } else {
      std::ifstream in(a.script);
      if (!in) {
        std::fprintf(stderr, "quorvel: cannot read script %s\n", a.script.c_str());
        // This return skips the shutdown below, but Game's destructor does the same flush.
        return 2;
      }
      rc = driver.run(in);
    }
  } else {
    rc = headlessLevelStart(*game, a);
  }
  game->shutdown();
  return rc;
}

}  // namespace qv
