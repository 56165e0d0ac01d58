// The way into the game through the real executable and its automation
// driver: splash, menu, mode 1, level 1, the driving scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/DriverHarness.h"

namespace {

using nlohmann::json;
using qv::testing::ScriptRun;
using MenuScript = qv::testing::DriverHarness;

TEST_F(MenuScript, SplashMenuModeOneLevelOneIntoTheDrivingScene) {
  // The waits sit on both sides of the splash's two seconds: 1.9 s is still the splash, 2.1 s is
  // the menu. The final 0.3 s outlasts the short delay between pressing a level and its scene
  // loading. The stored level10 is the time of mode 1's button 0, since the key joins the mode and
  // the zero-based button index.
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
  // This must hold before the lookups below mean anything; on failure the last line of output is
  // printed.
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("@Subtitle:text"), "Parking Challenge") << "still on the splash";
  EXPECT_EQ(r.get("MainMenu.coinText:text"), "1234");
  // The two labels are crossed: compP1 shows mode 2's count and compP2 mode 1's.
  EXPECT_EQ(r.get("MainMenu.compP1:text"), "1 %");
  EXPECT_EQ(r.get("MainMenu.compP2:text"), "3 %");
  EXPECT_EQ(r.get("MainMenu::_current_mode"), 1);
  // Three finished levels open the buttons with index 0 to 3; index 4 is the first locked one.
  EXPECT_EQ(r.get("MainMenu.level_panel/3:interactable"), true);
  EXPECT_EQ(r.get("MainMenu.level_panel/4:interactable"), false);
  EXPECT_EQ(r.get("MainMenu.level_panel/0/2/1:text"), "01:05");
  EXPECT_EQ(r.get("MainMenu::_current_level"), 1);
  EXPECT_EQ(r.get("MainMenu.loading_panel:active"), true);
  EXPECT_EQ(r.get("@LevelNumberSign/0:text"), "Level <size=125><color=red>1</color></size>");
  EXPECT_EQ(r.get("GameManager._vehicles:name"), "Car00");
  // The script never stores this key; the first car is granted by the game itself.
  EXPECT_EQ(r.pref("vehicle0"), 1);
}

TEST_F(MenuScript, TheWholeLoopFromTheMenuThroughALevelAndBack) {
  // The car is placed in the bay by setting its position, so the test does not depend on steering.
  // The coin label is read twice, before and after the level.
  ScriptRun r = run(R"(load splash
seconds 2.1
get MainMenu.coinText:text
press @Mode1Button
press MainMenu.level_panel/0
seconds 0.3
# drive off, then into the bay
call GameManager._accelerate true
seconds 1
set GameManager._vehicles:position [0, 0.3, 18]
seconds 4.5
get GameManager._level_complete_panel:active
press @CompletePanel/5
seconds 0.1
get MainMenu.coinText:text
get MainMenu.compP2:text
get _ads_manager.SmallBannerView#BannerInfo.position
press @Mode1Button
get MainMenu.level_panel/1:interactable
get MainMenu.level_panel/0/2/1:text
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  // The second argument picks among several results of the same expression, in script order: 0 is
  // the first menu visit, 1 the return.
  EXPECT_EQ(r.get("MainMenu.coinText:text", 0), "0");
  EXPECT_EQ(r.get("GameManager._level_complete_panel:active"), true);
  EXPECT_EQ(r.get("MainMenu.coinText:text", 1), "200") << "the level paid 50 + 150";
  EXPECT_EQ(r.get("MainMenu.compP2:text"), "1 %") << "mode 1's progress label";
  EXPECT_EQ(r.get("MainMenu.level_panel/1:interactable"), true) << "level 2 is open now";
  EXPECT_EQ(r.get("MainMenu.level_panel/0/2/1:text"), "00:01");
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView#BannerInfo.position"), "top") << "the menu's banner";
}

TEST_F(MenuScript, PurchasesPaintVolumesAndRewardsSurviveARestart) {
  // The clock is set by the script so that the second run starts exactly one hour after the first.
  // Both runs must share one storage, as everything checked below was written by the first.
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
  // An hour of the 24 has passed since the claim at 12:00; the parts of the timer are not padded
  // with zeros.
  EXPECT_EQ(second.get("oneDayReward.txt_timer:text"), "23:0:0");
  EXPECT_EQ(second.get("DailyRewards.availableReward"), 0);
  // The paint is stored per car: the key ends in the car's index, the value is the number of the
  // paint pressed.
  EXPECT_EQ(second.pref("CarColor1"), 3);
}

}  // namespace
