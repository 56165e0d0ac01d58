// The automation driver through the real executable: scripts in, JSON lines out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/DriverHarness.h"

namespace {

using nlohmann::json;
using qv::testing::ScriptRun;
using DriverRun = qv::testing::DriverHarness;

TEST_F(DriverRun, LevelStartControlsAndSpeedModesReadBackAsPlayed) {
  ScriptRun r = run(R"(# mode 1, level 2, accelerate held
set MainMenu::_current_mode 1
set MainMenu::_current_level 2
load GamePlay
get @LevelNumberSign/0:text
get GameManager._vehicles#Rigidbody.drag
call GameManager._accelerate true
get GameManager::accelerate
seconds 2
get GameManager.secsText:text
# cycle the control schemes: steering -> buttons -> tilt -> steering
call GameManager.ChangeControl
get GameManager::control_type
call GameManager.GetLR 1
seconds 1
get GameManager._current_axis_value
call GameManager.ChangeControl
get GameManager::control_type
get GameManager._HUD/1:active
call GameManager.ChangeControl
get GameManager::control_type
# speed modes: normal -> fast -> turbo -> normal
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
get GameManager.SpeedInfoBar/0:text
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
pref get speedSet
pref get FirstTime
events
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("@LevelNumberSign/0:text"), "Level <size=125><color=red>2</color></size>");
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 0), 2.5);
  EXPECT_EQ(r.get("GameManager::accelerate"), true);
  EXPECT_EQ(r.get("GameManager.secsText:text"), "00:02");
  EXPECT_EQ(r.get("GameManager::control_type", 0), 1);
  EXPECT_NEAR(r.get("GameManager._current_axis_value").get<double>(), 0.98, 0.005);
  EXPECT_EQ(r.get("GameManager::control_type", 1), 2);
  EXPECT_EQ(r.get("GameManager._HUD/1:active"), false);
  EXPECT_EQ(r.get("GameManager::control_type", 2), 0);
  EXPECT_EQ(r.get("GameManager.Setspeed", 0), 1);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 1), 1.5);
  EXPECT_EQ(r.get("GameManager.Setspeed", 1), 2);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 2), 0.75);
  EXPECT_EQ(r.get("GameManager.SpeedInfoBar/0:text"), "TURBO MODE");
  EXPECT_EQ(r.get("GameManager.Setspeed", 2), 0);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 3), 2.5);
  EXPECT_EQ(r.pref("speedSet"), 0);
  EXPECT_EQ(r.pref("FirstTime"), 1);
  bool started = false;
  for (const json& l : r.lines)
    if (l.contains("event") && l["event"] == "level_start1" && l["values"]["level_index"] == 2)
      started = true;
  EXPECT_TRUE(started);
}

TEST_F(DriverRun, EveryCommandIsUnderstood) {
  ScriptRun r = run(R"(fps 30
load 2
frames 3
seconds 0.5
set @HUD/0:activeSelf false
get @HUD/0:activeSelf
set GameManager._HUD/0:activeSelf true
get GameManager.ControlsUI:childCount
get GameManager.gearImage/1:name
press @ControlButton
get GameManager::control_type
key Space down
axis Vertical 0.5
accel 0.25 0 0
touch 1 began 100 200
frames 1
touch 1 moved 110 200
touch 1 ended 110 200
frames 1
focus off
focus on
pref set "greeting" text "hello world"
pref set lucky int 7
pref set ratio float 0.25
pref get greeting
pref get ratio
pref del lucky
pref get lucky
pref dump
clock 2026-12-24T08:00:00
clock +1.5
log
sounds
get MainMenu::_current_mode
get SaveData::Coins
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("@HUD/0:activeSelf"), false);
  EXPECT_EQ(r.get("GameManager.ControlsUI:childCount"), 3);
  EXPECT_EQ(r.get("GameManager.gearImage/1:name"), "GearReverse");
  EXPECT_EQ(r.get("GameManager::control_type"), 1) << "pressing the control button cycles the scheme";
  EXPECT_EQ(r.pref("greeting"), "hello world");
  EXPECT_EQ(r.pref("ratio"), 0.25);
  EXPECT_EQ(r.pref("lucky"), nullptr);
  EXPECT_EQ(r.get("MainMenu::_current_mode"), 2);
  EXPECT_EQ(r.get("SaveData::Coins"), 0);
}

TEST_F(DriverRun, TheFirstFailingCommandEndsTheRunWithItsLine) {
  struct Case {
    const char* script;
    int line;
  } cases[] = {
      {"load GamePlay\nget GameManager.noSuchField\nget GameManager.secs\n", 2},
      {"load GamePlay\n\n# comment\npress @PausePanel\n", 4},
      {"bogus command\n", 1},
      {"load Nowhere\n", 1},
      {"get GameManager.secs\n", 1},
      {"load GamePlay\nset GameManager.chances_left \"two\"\n", 2},
  };
  for (const auto& c : cases) {
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.exitCode, 1) << c.script;
    ASSERT_FALSE(r.lines.empty()) << c.script;
    EXPECT_TRUE(r.lines.back().contains("error")) << r.lines.back().dump();
    EXPECT_EQ(r.lines.back()["line"], c.line) << c.script;
  }
}

TEST_F(DriverRun, StoredProgressSurvivesAProcessRestart) {
  ScriptRun first = run("pref set coins int 1234\nload GamePlay\n");
  ASSERT_EQ(first.exitCode, 0);
  ScriptRun second = run("pref get coins\nget SaveData::Coins\n");
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.pref("coins"), 1234);
  EXPECT_EQ(second.get("SaveData::Coins"), 1234);
}

}  // namespace

namespace {

TEST_F(DriverRun, ALevelPlayedToTheFinishPaysAndStores) {
  ScriptRun r = run(R"(set MainMenu::_current_mode 1
set MainMenu::_current_level 1
load GamePlay
call GameManager._accelerate true
seconds 2
set GameManager._vehicles:position [0, 0.3, 18]
seconds 1
get GameManager.isCompleted
seconds 5
get GameManager._level_complete_panel:active
get GameManager.TotalRewardText:text
get GameManager.TotalCointText:text
pref get coins
pref get levels1
pref get level10
get SaveData::is_game_completed
press @NextButton
seconds 1
get MainMenu::_current_level
get @Level_1_02:name
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("GameManager.isCompleted"), true);
  EXPECT_EQ(r.get("GameManager._level_complete_panel:active"), true);
  EXPECT_EQ(r.get("GameManager.TotalRewardText:text"), "200") << "first completion under 30 s: 50 + 150";
  EXPECT_EQ(r.get("GameManager.TotalCointText:text"), "200");
  EXPECT_EQ(r.pref("coins"), 200);
  EXPECT_EQ(r.pref("levels1"), 1);
  EXPECT_EQ(r.pref("level10"), "00:02");
  EXPECT_EQ(r.get("SaveData::is_game_completed"), true);
  EXPECT_EQ(r.get("MainMenu::_current_level"), 2);
  EXPECT_EQ(r.get("@Level_1_02:name"), "Level_1_02");
}

TEST_F(DriverRun, HittingPropsUntilNoChanceIsLeftFailsAndTheButtonsNavigate) {
  ScriptRun r = run(R"(set MainMenu::_current_mode 1
set MainMenu::_current_level 1
load GamePlay
seconds 0.5
# the car back on its start and a cone against its nose, three times, each after the grace
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
set @cone_1:position [-30, 0, 0]
seconds 2
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
set @cone_1:position [-30, 0, 0]
seconds 2
get GameManager.chances_left
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
get GameManager.isFailed
seconds 3.5
get GameManager._level_fail_panel:active
sounds
press @FailPanel/1
seconds 0.5
get GameManager.isFailed
get GameManager.secs
press @PauseButton
seconds 0.5
get @PausePanel:active
press @PausePanel/3
seconds 0.5
get MainMenu.enabled
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("GameManager.chances_left"), 0);
  EXPECT_EQ(r.get("GameManager.isFailed", 0), true);
  EXPECT_EQ(r.get("GameManager._level_fail_panel:active"), true);
  EXPECT_EQ(r.get("GameManager.isFailed", 1), false) << "restart builds a fresh run";
  EXPECT_EQ(r.get("@PausePanel:active"), true);
  EXPECT_EQ(r.get("MainMenu.enabled"), true) << "home leads to the menu and its controller";
  int crashes = 0;
  for (const json& l : r.lines)
    if (l.contains("sound") && l["sound"] == "crash") ++crashes;
  EXPECT_EQ(crashes, 1);
}

}  // namespace

namespace {

TEST_F(DriverRun, TheScriptableAdNetworksAnswerTheAdCommands) {
  ScriptRun r = run(R"(load splash
ad video loaded
frames 1
get _ads_manager.videoLoaded
load MainMenu
pref set coins int 10
call _ads_manager.WatchRewardedAd
ad thread on
ad video earned
ad video closed
ad thread off
frames 1
pref get coins
call _ads_manager.SmallBannerShowTopLeft
frames 1
get _ads_manager.SmallBannerView:active
get _ads_manager.SmallBannerView#BannerInfo.position
call _ads_manager.HideSmallBanner
get _ads_manager.SmallBannerView:activeSelf
ad fallback ready
call _ads_manager.WatchRewardedAd
ad fallback finished
frames 1
pref get coins
log
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("_ads_manager.videoLoaded"), true);
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView:active"), true);
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView#BannerInfo.position"), "top-left");
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView:activeSelf"), false);
  std::vector<json> coins;
  for (const json& l : r.lines)
    if (l.contains("pref") && l["pref"] == "coins") coins.push_back(l["value"]);
  ASSERT_EQ(coins.size(), 2u);
  EXPECT_EQ(coins[0], 260) << "a video watched in the menu pays 250";
  EXPECT_EQ(coins[1], 510) << "so does a finished fallback video";
}

}  // namespace
