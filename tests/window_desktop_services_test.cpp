// The desktop standing in for the phone, as the window wires it: the menu's
// exit button closes the game as closing the window does, store and web links
// open with the desktop's opener (a fake one on PATH here), and a share shows
// the message on screen and puts it on the clipboard.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "menu/MainMenu.h"
#include "menu/ShareApp.h"
#include "platform/android/AndroidBridge.h"
#include "platform/android/ScreenNotice.h"
#include "platform/services/Device.h"
#include "platform/window/DesktopServices.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class DesktopServices : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    connectDesktopServices(rt(), {"com.whatsapp"});
  }
  void openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
  }
  void press(const std::string& name) {
    GameObject* o = find(name);
    ASSERT_NE(o, nullptr) << name;
    o->getComponent<Button>()->click();
  }
  DesktopAndroidBridge& desktop() { return static_cast<DesktopAndroidBridge&>(*rt().services.android); }
};

// ---- exit ----

TEST_F(DesktopServices, TheExitButtonClosesTheGameAsClosingTheWindowDoes) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  openMenu();
  press("ExitButton");
  // The window's loop ends on the same event its close button sends.
  int quits = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_QUIT) ++quits;
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_EQ(quits, 1);
}

// ---- links ----

/// A stand-in for the desktop's opener on PATH: it waits until the test lets
/// it go (or 20 s), then writes each of its arguments on a line of its own.
class FakeOpener : public DesktopServices {
 protected:
  void SetUp() override {
    DesktopServices::SetUp();
    char tmpl[] = "/tmp/quorvel-opener-XXXXXX";
    dir = mkdtemp(tmpl);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
    DesktopServices::TearDown();
  }
  void installOpener(bool waitForGo) {
    fs::create_directories(dir / "bin");
    fs::path script = dir / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "d='" << dir.string() << "'\n"
                          << (waitForGo ? "i=0; while [ ! -e \"$d/go\" ] && [ $i -lt 200 ]; do sleep 0.1; "
                                          "i=$((i+1)); done\n"
                                        : "")
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\"\n"
                          << "mv \"$d/args.tmp\" \"$d/args\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  }
  /// The opener's arguments, once it has written them (empty after 20 s).
  std::vector<std::string> openerArgs() {
    for (int i = 0; i < 400 && !fs::exists(dir / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::ifstream in(dir / "args");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  fs::path dir;
  std::string oldPath;
};

TEST_F(FakeOpener, TheRateButtonOpensTheGamesStorePageWithTheDesktopsOpener) {
  installOpener(false);
  openMenu();
  press("RateButton");
  EXPECT_EQ(openerArgs(), std::vector<std::string>{MainMenu::gamePageURL()});
}

TEST_F(FakeOpener, TheAddressReachesTheOpenerAsOneArgumentThatNoShellSees) {
  installOpener(false);
  // Each of these would do something else in a shell command line.
  const std::string url = "https://example.com/a?b=1&c=$(touch${IFS}pwned);d|e`id`'\"#x";
  ASSERT_TRUE(rt().services.device->openURL(url));
  EXPECT_EQ(openerArgs(), std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(FakeOpener, TheFrameDoesNotWaitForTheOpener) {
  installOpener(true);
  ASSERT_TRUE(rt().services.device->openURL("https://example.com/slow"));
  frames(1);
  EXPECT_FALSE(fs::exists(dir / "args")) << "openURL came back only after the opener had finished";
  std::ofstream(dir / "go") << "";
  EXPECT_EQ(openerArgs(), std::vector<std::string>{"https://example.com/slow"});
}

TEST_F(FakeOpener, WithoutAnOpenerOneLineSaysSoAndTheGameGoesOn) {
  fs::create_directories(dir / "empty");
  setenv("PATH", (dir / "empty").string().c_str(), 1);
  openMenu();
  size_t before = log().all().size();
  press("RateButton");
  ASSERT_EQ(log().all().size(), before + 1);
  EXPECT_NE(log().all().back().find("xdg-open"), std::string::npos) << log().all().back();
  EXPECT_NE(log().all().back().find(MainMenu::gamePageURL()), std::string::npos) << log().all().back();
  frames(2);
  EXPECT_EQ(rt().activeSceneName(), "MainMenu");
}

// ---- sharing ----

TEST_F(DesktopServices, AShareShowsTheMessageOnScreenAndCopiesItToTheClipboard) {
  openMenu();
  auto* share = rt().findObjectOfType<ShareApp>();
  ASSERT_NE(share, nullptr);
  share->shareButton->click();
  frames(1);
  auto* notice = rt().findObjectOfType<ScreenNotice>();
  ASSERT_NE(notice, nullptr) << "nothing visible happened";
  EXPECT_EQ(notice->title, "Share your high score");
  EXPECT_NE(notice->message.find(ShareApp::message()), std::string::npos) << notice->message;
  EXPECT_EQ(desktop().clipboardText(), ShareApp::message());
  EXPECT_FALSE(share->isProcessing) << "the window keeps the focus: the share is over";
}

}  // namespace
}  // namespace qv
