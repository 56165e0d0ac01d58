// Errors around the window: an F12 screenshot into a data directory that
// cannot be examined, and an error no frame handled, end in a message and a
// status, never in an abort.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/Runtime.h"
#include "platform/services/Device.h"
#include "platform/window/Screenshot.h"
#include "platform/window/WindowApp.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ScreenshotName, ADirectoryThatCannotBeExaminedStillYieldsAName) {
  // A directory name longer than the system takes: examining it fails.
  std::string dir = "/tmp/" + std::string(300, 'd');
  std::string path;
  ASSERT_NO_THROW(path = screenshotPath(dir));
  EXPECT_EQ(path.rfind(dir + "/screenshot-", 0), 0u) << path;
  EXPECT_EQ(fs::path(path).extension(), ".png");
}

TEST(ScreenshotName, TakenNamesGetANumber) {
  char tmpl[] = "/tmp/quorvel-shots-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string first = screenshotPath(dir);
  std::ofstream(first) << "x";
  std::string second = screenshotPath(dir);
  fs::remove_all(dir);
  // Unless the clock ticked over a second in between, the second name is numbered.
  if (second.substr(0, second.size() - 6) == first.substr(0, first.size() - 4)) {
    EXPECT_EQ(second.substr(second.size() - 6), "-2.png") << second;
  }
  EXPECT_NE(first, second);
}

/// A virtual X server of our own for the duration of one test.
class VirtualDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb); no window test";
    int display = 90 + ::getpid() % 400;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
    std::string name = ":" + std::to_string(display);
    server = ::fork();
    if (server == 0) {
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::setenv("DISPLAY", name.c_str(), 1);
  }
  void TearDown() override {
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
  pid_t server = 0;
};

/// Posts itself every frame; at frame 3 presses the key C (whose shortcut
/// throws a std::exception) or throws a non-standard exception itself, which
/// the runtime's own handlers do not take. Frame 600 ends a test gone wrong.
void everyFrame(Runtime& rt, int frame, bool pressKey) {
  if (frame == 3 && pressKey) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_c;
    key.key.keysym.scancode = SDL_SCANCODE_C;
    SDL_PushEvent(&key);
  } else if ((frame == 3 && !pressKey) || frame == 600) {
    throw 42;
  }
  rt.postToMainThread([&rt, frame, pressKey] { everyFrame(rt, frame + 1, pressKey); });
}

TEST_F(VirtualDisplay, AnErrorNoFrameHandledClosesTheWindowWithOneLineAndStatus70) {
  struct Case {
    const char* what;
    bool standard;  ///< a std::exception from a shortcut key, else a thrown int
    const char* line;
  } cases[] = {
      {"a standard exception", true,
       "quorvel: the window stopped on an unexpected error: a fault over two lines"},
      {"anything else", false, "quorvel: the window stopped on an unexpected error: an unknown error"},
  };
  for (const auto& c : cases) {
    Runtime rt;
    rt.postToMainThread([&rt, &c] { everyFrame(rt, 0, c.standard); });
    PlayOptions o;
    o.window.width = 320;
    o.window.height = 240;
    o.sound = false;
    o.dataDir = "/tmp";
    o.shortcuts["C"] = [] { throw std::runtime_error("a fault\nover two lines"); };
    // In a child process, which ends without the leak check: the X and GL
    // libraries keep caches of their own.
    auto play = [&] {
      int rc = runWindowed(rt, o);
      if (rt.services.device->onVibrate) rc = 99;  // still calling into the closed window's input
      std::fflush(stderr);
      std::_Exit(rc);
    };
    EXPECT_EXIT(play(), ::testing::ExitedWithCode(70), c.line) << c.what;
  }
}

}  // namespace
}  // namespace qv
