// The executable's command line: every option value is read whole and
// checked against its range (levels and cars against the content), and a bad
// one ends the game with status 2 and one line naming the option.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/GameTypes.h"
#include "game/levelrun/GameManager.h"
#include "platform/content/ContentLibrary.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-cli-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  struct Outcome {
    int status = -1;  ///< -1: ended by a signal
    std::string out, err;
  };
  /// Runs the game with `args` (headless unless they say otherwise), no input.
  Outcome run(const std::string& args) {
    std::string cmd = std::string(QUORVEL_BINARY) + " --data-dir " + dir + "/data " + args + " </dev/null >" +
                      dir + "/out.txt 2>" + dir + "/err.txt";
    int status = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(dir + "/out.txt");
    o.err = slurp(dir + "/err.txt");
    return o;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

/// How many levels each mode and how many cars the shipped driving scene has.
struct Counts {
  size_t mode1 = 0, mode2 = 0, cars = 0;
};
Counts shippedCounts() {
  registerGameTypes();
  ContentLibrary lib;
  lib.load(QUORVEL_SOURCE_CONTENT);
  const auto& order = lib.buildOrder();
  int scene = static_cast<int>(std::find(order.begin(), order.end(), "GamePlay") - order.begin());
  Counts c;
  for (const auto& root : lib.sceneRoots(scene))
    root->forEachDescendant([&](GameObject* o) {
      if (auto* gm = o->getComponent<GameManager>())
        c = {gm->Levels.size(), gm->Levels2.size(), gm->Cars.size()};
    });
  return c;
}

TEST_F(CommandLine, BadOptionValuesEndWithStatus2AndOneLineNamingTheOption) {
  Counts n = shippedCounts();
  ASSERT_GT(n.mode2, 0u);
  ASSERT_GT(n.cars, 0u);
  fs::create_directories(dir + "/scripts");
  struct Case {
    std::string args, option;
  } cases[] = {
      {"--script " + dir + "/scripts", "--script"},  // a directory reads as an empty script
      {"--script " + dir + "/no-such-script", "--script"},
      {"--after nan", "--after"},
      {"--after inf", "--after"},
      {"--after -1", "--after"},
      {"--after 2s", "--after"},
      {"--mode 7", "--mode"},
      {"--mode 0", "--mode"},
      {"--mode 1x", "--mode"},
      {"--level 4294967297", "--level"},  // wrapped to level 1 once
      {"--level 0", "--level"},
      {"--level ' 3'", "--level"},
      {"--mode 2 --level " + std::to_string(n.mode2 + 1), "--level"},
      {"--car -1", "--car"},
      {"--car " + std::to_string(n.cars), "--car"},
      {"--size 64x64junk", "--size"},
      {"--size 4294967360x64", "--size"},  // wraps to 64 in a 32-bit read
      {"--size 64x", "--size"},
      {"--size 63x64", "--size"},
      {"--size 100000x100000", "--size"},
      {"--fps 1e3", "--fps"},
      {"--fps -1", "--fps"},
      {"--autopilot 7 1", "--autopilot"},
      {"--data-dir ''", "--data-dir"},
  };
  for (const auto& c : cases) {
    Outcome o = run("--headless " + c.args);
    EXPECT_EQ(o.status, 2) << c.args << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << ": " << o.err;
    EXPECT_EQ(o.err.rfind("quorvel: " + c.option, 0), 0u) << c.args << ": " << o.err;
  }
}

TEST_F(CommandLine, GoodValuesAtTheEdgesOfTheirRangesAreTaken) {
  Counts n = shippedCounts();
  std::string last = std::to_string(n.mode2);
  Outcome o = run("--headless --mode 2 --level " + last + " --car " + std::to_string(n.cars - 1) +
                  " --size 8192x64 --after 0.5 --fps 0");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("mode/level   2 / " + last), std::string::npos) << o.out;

  std::ofstream(dir + "/script.qvs") << "# nothing to do\n";
  o = run("--headless --script " + dir + "/script.qvs");
  EXPECT_EQ(o.status, 0) << o.err;
}

// A headless start loads none of the window's libraries (SDL and what it
// pulls in were most of a headless start's time): the window's front end is
// a module opened only to show a window.
TEST_F(CommandLine, AHeadlessStartLoadsNoWindowLibraries) {
  // The dynamic loader lists what the executable loads at start, and stops.
  Outcome o = run("--headless");
  const std::string cmd =
      std::string("LD_TRACE_LOADED_OBJECTS=1 ") + QUORVEL_BINARY + " >" + dir + "/libs.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string libs = slurp(dir + "/libs.txt");
  EXPECT_NE(libs.find("libBulletDynamics"), std::string::npos) << libs;
  for (const char* windowLibrary : {"libSDL2", "libepoxy", "libpng", "libfreetype", "libX11", "libpulse"})
    EXPECT_EQ(libs.find(windowLibrary), std::string::npos) << windowLibrary << " is loaded:\n" << libs;
  EXPECT_EQ(o.status, 0) << o.err;
}

// The module finds everything it needs in the executable: a window run opens
// it (binding every symbol at once) before it tries the display.
TEST_F(CommandLine, AWindowRunOpensTheFrontEnd) {
  std::ofstream(dir + "/menu.script") << "load MainMenu\n";
  // GL drivers keep memory to the end, as in the other window runs.
  const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + QUORVEL_BINARY + " --data-dir " +
                          dir + "/data --script " + dir + "/menu.script --size 320x240 </dev/null >" + dir +
                          "/out.txt 2>" + dir + "/err.txt";
  const int status = std::system(cmd.c_str());
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = slurp(dir + "/err.txt");
  EXPECT_EQ(o.err.find("cannot load the window's front end"), std::string::npos) << o.err;
  EXPECT_TRUE(o.status == 0 || o.status == 2) << o.status << " " << o.err;
}

}  // namespace
}  // namespace qv
