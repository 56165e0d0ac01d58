// The game in a real window under a virtual X server with software
// OpenGL: start on the driving scene, take a screenshot after three seconds of
// play (the speed banner of the level start has faded out by then) and check
// the picture shows the level and the HUD's texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/window/Screenshot.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path candidate = fs::path(p.substr(start, end - start)) / tool;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return true;
    start = end + 1;
  }
  return false;
}

struct Region {
  int x0, y0, x1, y1;  ///< pixels, from the top left, at 1280 x 720
};

/// Pixels in a region for which `test(r, g, b)` holds.
template <class F>
int count(const RgbImage& img, Region r, F test) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
      if (test(p[0], p[1], p[2])) ++n;
    }
  return n;
}

class WindowScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (onPath("xvfb-run")) {
      prefix = "xvfb-run -a -s '-screen 0 1600x900x24' ";
    } else if (onPath("Xvfb")) {
      startServer();
    } else {
      GTEST_SKIP() << "neither xvfb-run nor Xvfb is installed (Debian: xvfb xauth); no window test";
    }
    dir = fs::temp_directory_path() / ("quorvel-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }

  /// Our own virtual X server, on a display number nobody else uses.
  void startServer() {
    int display = 90 + ::getpid() % 400;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
    std::string name = ":" + std::to_string(display);
    server = ::fork();
    if (server == 0) {
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    prefix = "DISPLAY=" + name + " ";
  }

  /// Runs the game in a window and returns its exit code.
  int play(const std::string& extra) {
    // Leak checking is for our code; the X and GL libraries keep their own caches.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + prefix + std::string(QUORVEL_BINARY) + " --data-dir " +
                      (dir / "data").string() + " " + extra + " >" + (dir / "out.txt").string() + " 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() {
    std::string s;
    FILE* f = std::fopen((dir / "out.txt").c_str(), "r");
    if (!f) return s;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) s += buf;
    std::fclose(f);
    return s;
  }

  fs::path dir;
  std::string prefix;  ///< how the game reaches the virtual display
  pid_t server = 0;
};

TEST_F(WindowScreenshot, TheDrivingSceneShowsTheLevelAndTheHudTexts) {
  std::string shot = (dir / "shot.png").string();
  ASSERT_EQ(play("--scene GamePlay --mode 1 --level 1 --mute --screenshot " + shot + " --after 3"), 0)
      << output();
  RgbImage img;
  std::string err;
  ASSERT_TRUE(readPng(shot, &img, &err)) << err << "\n" << output();
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);

  // Not one colour: the city and its sky above, ground below, props and a car between.
  auto blueSky = [](int r, int, int b) { return b > r + 40; };
  auto greyGround = [](int r, int g, int b) {
    return std::abs(r - g) < 18 && std::abs(g - b) < 22 && r > 50 && r < 190;
  };
  // Over the lot's far fence the city's blocks stand against the sky: both show.
  const int sky = count(img, {300, 140, 940, 240}, blueSky);
  EXPECT_GT(sky, 640 * 100 / 20) << "sky over the upper part";
  EXPECT_LT(sky, 640 * 100 * 7 / 10) << "the city's buildings across the upper part";
  EXPECT_GT(count(img, {300, 0, 940, 40}, blueSky), 640 * 40 / 10) << "sky over the roofs";
  EXPECT_GT(count(img, {0, 620, 1280, 720}, greyGround), 1280 * 100 / 4) << "the parking lot below";
  // The red car of car slot 0 in the middle, and orange cones ahead of it.
  auto red = [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; };
  EXPECT_GT(count(img, {440, 300, 840, 600}, red), 4000) << "the car";
  auto orange = [](int r, int g, int b) { return r > 170 && g > 60 && g < 150 && b < 60; };
  EXPECT_GT(count(img, {400, 220, 880, 330}, orange), 40) << "the cones";
  // The lot is textured asphalt: along one row of flat shading the grey would
  // hardly change, the texture's grain and patches make it vary.
  int textured = 0;
  for (int y = 700; y < 716; ++y)
    for (int x0 = 320; x0 + 100 <= 880; x0 += 100) {
      int lo = 255, hi = 0;
      for (int x = x0; x < x0 + 100; ++x) {
        int g = img.rgb[(static_cast<size_t>(y) * img.width + x) * 3 + 1];
        lo = std::min(lo, g), hi = std::max(hi, g);
      }
      if (hi - lo >= 5) ++textured;
    }
  EXPECT_GT(textured, 16 * 5 / 2) << "the asphalt's texture";

  // The clock "00:03" in white at the top centre, over the sky.
  auto white = [](int r, int g, int b) { return r > 235 && g > 235 && b > 235; };
  int clockInk = count(img, {530, 15, 750, 75}, white);
  EXPECT_GT(clockInk, 250) << "the clock's text";
  EXPECT_LT(clockInk, 220 * 60 / 2) << "text, not a white box";
  // The chances as red hearts at the top left.
  auto heartRed = [](int r, int g, int b) { return r > 200 && g < 120 && b < 130; };
  EXPECT_GT(count(img, {40, 15, 160, 75}, heartRed), 400) << "the chances";
}

TEST_F(WindowScreenshot, ThePaintColoursTheBodyAndNotTheTyresLampsOrBumpers) {
  // The same car in a paint no other part of the picture has: the first of
  // the paint table (car 0's default) made a pure green.
  fs::path content = dir / "content";
  fs::copy(QUORVEL_SOURCE_CONTENT, content, fs::copy_options::recursive);
  {
    std::string rel = (content / "assets/values.json").string();
    std::ifstream in(rel);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find("\"#DC1E19\"");
    ASSERT_NE(at, std::string::npos) << "car 0's paint moved: update this test";
    text.replace(at, 9, "\"#00FF00\"");
    std::ofstream(rel) << text;
  }
  std::string shot = (dir / "shot.png").string();
  ASSERT_EQ(play("--content " + content.string() +
                 " --scene GamePlay --mode 1 --level 1 --car 0 --mute --screenshot " + shot + " --after 3"),
            0)
      << output();
  RgbImage img;
  std::string err;
  ASSERT_TRUE(readPng(shot, &img, &err)) << err << "\n" << output();
  auto green = [](int r, int g, int b) { return g > 120 && r < 90 && b < 90; };
  auto red = [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; };
  auto dark = [](int r, int g, int b) { return r < 45 && g < 45 && b < 45; };
  Region car{440, 300, 840, 600};
  EXPECT_GT(count(img, car, green), 4000) << "the body in the new paint";
  // Above the tail lamps, whose own red is as strong as the old paint.
  EXPECT_LT(count(img, {440, 300, 840, 460}, red), 400) << "no red paint left on the body";
  // Bumper and tyres keep their own near-black; the lamps their own red.
  EXPECT_GT(count(img, {440, 480, 840, 560}, dark), 3000) << "bumper and tyres";
  auto lamp = [](int r, int g, int b) { return r > 90 && r > 2 * g && r > 2 * b; };
  EXPECT_GT(count(img, car, lamp), 300) << "the tail lamps";
}

TEST_F(WindowScreenshot, AnUnknownSceneIsRefusedBeforeAnyWindowOpens) {
  EXPECT_EQ(play("--scene NoSuchScene --screenshot x.png"), 2);
  EXPECT_NE(output().find("no scene 'NoSuchScene'"), std::string::npos) << output();
}

}  // namespace
}  // namespace qv
