// The top-down picture of a level (`--render-level MODE LEVEL FILE`): the real
// game under a virtual X server draws the level from high above, writes the
// PNG and exits; selections that name no level are refused before any
// window opens.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/window/Screenshot.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string d;
  while (std::getline(dirs, d, ':')) {
    std::error_code ec;
    if (!d.empty() && fs::exists(fs::path(d) / tool, ec)) return true;
  }
  return false;
}

class RenderLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quorvel-render-level-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  /// Runs the game with these options (under `prefix`) and returns its exit code.
  int run(const std::string& prefix, const std::string& extra) {
    // Leak checking is for our code; the X and GL libraries keep their own caches.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + prefix + std::string(QUORVEL_BINARY) + " --data-dir " +
                      (dir / "data").string() + " " + extra + " >" + (dir / "out.txt").string() + " 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const {
    std::ifstream in(dir / "out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

TEST_F(RenderLevel, DrawsTheLevelFromAboveWithTheStartAtTheBottom) {
  if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian: xvfb xauth); no picture drawn";
  std::string file = (dir / "level.png").string();
  ASSERT_EQ(run("xvfb-run -a -s '-screen 0 1600x900x24' ", "--render-level 1 1 " + file), 0) << output();
  ASSERT_TRUE(fs::exists(file)) << output();
  RgbImage img;
  std::string err;
  ASSERT_TRUE(readPng(file, &img, &err)) << err;
  EXPECT_GT(img.width, img.height) << "a landscape picture, as the window";

  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < img.rgb.size(); i += 3)
    colours.insert(img.rgb[i] << 16 | img.rgb[i + 1] << 8 | img.rgb[i + 2]);
  EXPECT_GT(colours.size(), 20u) << "not one colour: ground, props, the car and the surroundings";

  // Level 1-01 starts the car 20 m before the centre, on the line to the
  // finish: seen from above with the finish at the top, its red body lies
  // on the middle column, below the centre.
  int redBelow = 0, redAbove = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = img.width * 2 / 5; x < img.width * 3 / 5; ++x) {
      const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
      if (p[0] > 150 && p[1] < 80 && p[2] < 80) ++(y > img.height / 2 ? redBelow : redAbove);
    }
  EXPECT_GT(redBelow, 50) << "the car, below the centre";
  EXPECT_LT(redAbove, redBelow / 4) << "nothing as red above the centre";
}

struct Refusal {
  const char* options;  ///< followed by the picture's file
  const char* says;
};

TEST_F(RenderLevel, SelectionsThatNameNoLevelAreRefusedBeforeAWindowOpens) {
  // Each is refused with exit code 2 and a reason, with or without a display.
  const Refusal table[] = {
      {"--render-level 3 1", "a mode (1 or 2)"},
      {"--render-level 1", "a mode (1 or 2)"},
      {"--render-level 1 99", "mode 1 has no level 99"},
      {"--render-level 2 0", "mode 2 has no level 0"},
      {"--headless --render-level 1 1", "cannot be --headless"},
  };
  const fs::path file = dir / "never.png";
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.options);
    EXPECT_EQ(run("", std::string(r.options) + " " + file.string()), 2) << output();
    EXPECT_NE(output().find(r.says), std::string::npos) << output();
    EXPECT_FALSE(fs::exists(file));
  }
}

}  // namespace
}  // namespace qv
