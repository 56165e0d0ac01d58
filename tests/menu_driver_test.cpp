// The way into the game through the real executable and its automation
// driver: splash, menu, mode 1, level 1, the driving scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ScriptRun {
  int exitCode = -1;
  std::vector<json> lines;
  json get(const std::string& expr, int nth = 0) const {
    for (const json& l : lines)
      if (l.contains("get") && l["get"] == expr && nth-- == 0) return l["value"];
    ADD_FAILURE() << "no get of " << expr;
    return nullptr;
  }
  json pref(const std::string& key, int nth = 0) const {
    for (const json& l : lines)
      if (l.contains("pref") && l["pref"] == key && nth-- == 0) return l["value"];
    ADD_FAILURE() << "no pref line for " << key;
    return nullptr;
  }
};

class MenuScript : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-menu-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  /// Runs a script against the data directory of this test (kept between runs).
  ScriptRun run(const std::string& script) {
    std::string path = dir + "/script.qvs";
    std::ofstream(path) << script;
    std::string cmd = std::string(QUORVEL_BINARY) + " --headless --script " + path + " --data-dir " + dir +
                      "/data 2>" + dir + "/stderr.txt";
    ScriptRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    std::string all;
    while (fgets(buf, sizeof buf, p)) all += buf;
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      std::string line = all.substr(start, end - start);
      if (!line.empty()) r.lines.push_back(json::parse(line));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return r;
  }
  std::string dir;
};

TEST_F(MenuScript, SplashMenuModeOneLevelOneIntoTheDrivingScene) {
  ScriptRun r = run(R"(# stored progress of an earlier session
pref set coins int 1234
pref set levels1 int 3
pref set levels2 int 1
pref set level10 text "01:05"
load splash
seconds 1.9
get @Subtitle:text
seconds 0.2
get MainMenu.coinText:text
get MainMenu.compP1:text
get MainMenu.compP2:text
press @Mode1Button
get MainMenu::_current_mode
get MainMenu.level_panel/3:interactable
get MainMenu.level_panel/4:interactable
get MainMenu.level_panel/0/2/1:text
press MainMenu.level_panel/0
get MainMenu::_current_level
get MainMenu.loading_panel:active
seconds 0.3
get @LevelNumberSign/0:text
get GameManager._vehicles:name
pref get vehicle0
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("@Subtitle:text"), "Parking Challenge") << "still on the splash";
  EXPECT_EQ(r.get("MainMenu.coinText:text"), "1234");
  EXPECT_EQ(r.get("MainMenu.compP1:text"), "1 %");
  EXPECT_EQ(r.get("MainMenu.compP2:text"), "3 %");
  EXPECT_EQ(r.get("MainMenu::_current_mode"), 1);
  EXPECT_EQ(r.get("MainMenu.level_panel/3:interactable"), true);
  EXPECT_EQ(r.get("MainMenu.level_panel/4:interactable"), false);
  EXPECT_EQ(r.get("MainMenu.level_panel/0/2/1:text"), "01:05");
  EXPECT_EQ(r.get("MainMenu::_current_level"), 1);
  EXPECT_EQ(r.get("MainMenu.loading_panel:active"), true);
  EXPECT_EQ(r.get("@LevelNumberSign/0:text"), "Level <size=125><color=red>1</color></size>");
  EXPECT_EQ(r.get("GameManager._vehicles:name"), "Car00");
  EXPECT_EQ(r.pref("vehicle0"), 1);
}

TEST_F(MenuScript, PurchasesPaintVolumesAndRewardsSurviveARestart) {
  ScriptRun first = run(R"(clock 2024-05-01T12:00:00
pref set coins int 12600
load MainMenu
press @Mode2Lock
press @YesButton
press @GarageButton
press @NextButton
press @BuyButton
press @Paint3
call MainMenu.soundsMixer false
set MainMenu.soundSlider.value -30
call MainMenu.soundsMixer false
press @SelectButton
press @DailyBonusButton
press @ClaimButton
pref dump
)");
  ASSERT_EQ(first.exitCode, 0) << first.lines.back().dump();
  ScriptRun second = run(R"(clock 2024-05-01T13:00:00
load MainMenu
get MainMenu.unlockMode_panel:activeSelf
get MainMenu::_current_vehicle
get MainMenu.soundSlider.value
get MainMenu.coinText:text
get oneDayReward.txt_timer:text
get DailyRewards.availableReward
pref get CarColor1
)");
  ASSERT_EQ(second.exitCode, 0) << second.lines.back().dump();
  EXPECT_EQ(second.get("MainMenu.unlockMode_panel:activeSelf"), false);
  EXPECT_EQ(second.get("MainMenu::_current_vehicle"), 1);
  EXPECT_EQ(second.get("MainMenu.soundSlider.value"), -30.0);
  // 12600 - 10000 (mode 2) - 2500 (car 1) + 500 (daily bonus) + 100 (day 1)
  EXPECT_EQ(second.get("MainMenu.coinText:text"), "700");
  EXPECT_EQ(second.get("oneDayReward.txt_timer:text"), "23:0:0");
  EXPECT_EQ(second.get("DailyRewards.availableReward"), 0);
  EXPECT_EQ(second.pref("CarColor1"), 3);
}

}  // namespace
