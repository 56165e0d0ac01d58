// The menu shows the stars the driving scene stored: each open level's best
// on its button, each mode's total on the mode page.
#include <gtest/gtest.h>

#include "game/autopilot/Autopilot.h"
#include "game/stars/LevelStars.h"
#include "menu/MainMenu.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class MenuStars : public GameFixture {
 protected:
  MainMenu& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    EXPECT_NE(MainMenu::instance, nullptr);
    return *MainMenu::instance;
  }
  GameObject* starsOf(MainMenu& m, int i) { return m.level_panel->child(i)->child(3); }
};

TEST_F(MenuStars, ALevelPlayedShowsItsStarsOnItsButtonAndInTheModeTotal) {
  ASSERT_TRUE(runAutopilot(rt(), 1, 1).completed);
  ASSERT_EQ(storedStars(prefs(), 1, 1), 3);
  prefs().setInt(starsKey(1, 2), 1);  // an earlier, clumsier run of level 2
  prefs().setInt("levels1", 2);

  MainMenu& m = openMenu();
  EXPECT_EQ(m.starsMode1->text, "\u2605 4 / 60");
  EXPECT_EQ(m.starsMode2->text, "\u2605 0 / 60");

  m.ModeSelection(1);
  ASSERT_TRUE(starsOf(m, 0)->activeSelf());
  EXPECT_EQ(starsOf(m, 0)->getComponent<Text>()->text, "<color=#FFD633>\u2605\u2605\u2605</color>");
  EXPECT_EQ(starsOf(m, 1)->getComponent<Text>()->text,
            "<color=#FFD633>\u2605</color><color=#5A5E6C>\u2605\u2605</color>");
  // The next level to play is open and has no stars yet; the one after is locked and shows none.
  EXPECT_TRUE(starsOf(m, 2)->activeSelf());
  EXPECT_EQ(starsOf(m, 2)->getComponent<Text>()->text, "<color=#5A5E6C>\u2605\u2605\u2605</color>");
  EXPECT_FALSE(starsOf(m, 3)->activeSelf());

  // Mode 2's page reads mode 2's stars, not mode 1's.
  m.ModeSelection(2);
  EXPECT_EQ(starsOf(m, 0)->getComponent<Text>()->text, "<color=#5A5E6C>\u2605\u2605\u2605</color>");
}

TEST_F(MenuStars, ADamagedStoredCountShowsAsAtMostThree) {
  prefs().setInt(starsKey(1, 1), 99);
  prefs().setInt(starsKey(1, 2), -4);
  prefs().setInt("levels1", 2);
  MainMenu& m = openMenu();
  EXPECT_EQ(m.starsMode1->text, "\u2605 3 / 60");
  m.ModeSelection(1);
  EXPECT_EQ(starsOf(m, 0)->getComponent<Text>()->text, "<color=#FFD633>\u2605\u2605\u2605</color>");
  EXPECT_EQ(starsOf(m, 1)->getComponent<Text>()->text, "<color=#5A5E6C>\u2605\u2605\u2605</color>");
}

}  // namespace
}  // namespace qv
