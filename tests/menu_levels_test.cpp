// The way into the game: the splash scene, the menu's start-up, the coin and
// progress labels, buying mode 2 and the level page, on the shipped scenes.
#include <gtest/gtest.h>

#include "menu/IntroLoader.h"
#include "menu/MainMenu.h"
#include "platform/ui/RichText.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Tests compare this colour for equality, so the channels are written as fractions of 255 to give
// the same floats as the menu's own yellow.
constexpr Color kYellow = {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

// The helpers reach the parts of the level page by child index, so reordering children in the menu
// scene breaks them even if the page looks the same.
class MenuPages : public GameFixture {
 protected:
  // Loads the scene and runs its start code without advancing a frame, so whatever is refreshed
  // per frame needs a frames(1) afterwards. Calling it again stands in for a restart: the stored
  // values remain, but the menu is a new object and references from an earlier call must not be
  // used any more.
  MainMenu& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    EXPECT_NE(MainMenu::instance, nullptr);
    return *MainMenu::instance;
  }
  /// A tap: only on an active, interactable button; selects it first.
  bool press(GameObject* o) {
    auto* b = o ? o->getComponent<Button>() : nullptr;
    if (!b || !o->activeInHierarchy() || !b->interactable) return false;
    // The selection has to be set before the click, because _load_level finds out which level was
    // pressed from the selected object.
    rt().services.ui->currentSelectedGameObject = Ref<GameObject>(o);
    b->click();
    return true;
  }
  // Indices are zero-based, so level 1 is child 0. Within a button, child 0 is the number, child 1
  // the lock and child 2 the time, whose text is again its child 1.
  GameObject* level(MainMenu& m, int i) { return m.level_panel->child(i); }
  Button* levelButton(MainMenu& m, int i) { return level(m, i)->getComponent<Button>(); }
  std::string timeOf(MainMenu& m, int i) {
    return level(m, i)->child(2)->child(1)->getComponent<Text>()->text;
  }
  // The position is 1 with no level finished and drops by 0.01 for each finished one, down to 0.
  float scroll(MainMenu& m) {
    return m.level_panel->parent()->getComponent<ScrollRect>()->verticalNormalizedPosition;
  }
  int openCount(MainMenu& m) {
    int n = 0;
    for (int i = 0; i < m.level_panel->childCount(); ++i) n += levelButton(m, i)->interactable ? 1 : 0;
    return n;
  }
  // Searches the whole kept log, not only what is new since the last call, and counts a line once
  // however often the fragment occurs in it.
  int logLinesWith(const std::string& fragment) {
    int n = 0;
    for (const auto& l : log().all()) n += l.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(MenuPages, SplashFillsItsBarForTwoSecondsThenHandsOverToTheMenu) {
  rt().loadSceneNow(rt().sceneIndex("splash"));
  rt().runPendingStarts();
  auto* loader = rt().findObjectOfType<introLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->LoadingTime, 2.0f);
  seconds(1.0f);
  // The fill is drawn by moving the right anchor of the bar's child, so half of the two seconds
  // puts it at 0.5.
  EXPECT_NEAR(find("LoadingBar")->child(0)->getComponent<UIRect>()->anchorMax.x, 0.5f, 0.02f);
  // This brings the total to 1.95 s, just short of the change; the 0.1 s below crosses it.
  seconds(0.95f);
  EXPECT_EQ(rt().activeSceneName(), "splash");
  seconds(0.1f);
  EXPECT_EQ(rt().activeSceneName(), "MainMenu");
  EXPECT_NE(MainMenu::instance, nullptr);
}

TEST_F(MenuPages, FirstStartWithEmptyStorage) {
  MainMenu& m = openMenu();
  // The coin and progress labels are written in the frame update, so one frame must pass before
  // they are read.
  frames(1);
  EXPECT_EQ(prefs().getInt("vehicle0"), 1);
  EXPECT_EQ(PlaySelection::_current_vehicle, 0);
  EXPECT_EQ(m.coinText->text, "0");
  EXPECT_EQ(m.compP1->text, "0 %");
  EXPECT_EQ(m.compP2->text, "0 %");
  EXPECT_TRUE(m.unlockMode_panel->activeInHierarchy()) << "mode 2 starts locked";
  EXPECT_FALSE(m.LevelSelectionObj->activeSelf());
  EXPECT_FALSE(m.vehicle_panel->activeSelf());
  EXPECT_TRUE(m.vehicle_panel->parent()->child(0)->activeSelf()) << "the mode page is the first page";
  EXPECT_EQ(m._current_vehicle_object.get(), m._vehicles->child(0));
  for (int i = 0; i < m._vehicles->childCount(); ++i)
    EXPECT_EQ(m._vehicles->child(i)->activeSelf(), i == 0) << i;
  EXPECT_FALSE(m.prev->activeSelf());
  EXPECT_TRUE(m.next->activeSelf());
  // The first child's first child, the mode page backdrop, ignores touches on its faint parts.
  EXPECT_EQ(m.gameObject()->child(0)->child(0)->getComponent<Image>()->alphaHitTestMinimumThreshold, 0.5f);

  // Both modes are built on the same page in turn, so the second pass also shows that nothing of
  // the first is left over.
  for (int mode : {1, 2}) {
    m.ModeSelection(mode);
    EXPECT_EQ(PlaySelection::_current_mode, mode);
    EXPECT_EQ(openCount(m), 1) << "mode " << mode;
    EXPECT_TRUE(levelButton(m, 0)->interactable);
    EXPECT_EQ(levelButton(m, 0)->getNormalColor(), kYellow);
    EXPECT_TRUE(level(m, 0)->child(2)->activeSelf());
    EXPECT_FALSE(level(m, 0)->child(1)->activeSelf());
    EXPECT_EQ(timeOf(m, 0), "00:00");
    EXPECT_TRUE(level(m, 1)->child(1)->activeSelf()) << "locked buttons show the lock";
    EXPECT_FALSE(level(m, 1)->child(2)->activeSelf()) << "and hide the time";
    EXPECT_FLOAT_EQ(scroll(m), 1.0f);
  }
}

TEST_F(MenuPages, ThreeLevelsDoneOpenFourButtonsWithTheFourthYellow) {
  prefs().setInt("levels1", 3);
  // The key is mode 1 followed by button index 2, so this is the time of the third level.
  prefs().setString("level12", "01:05");
  MainMenu& m = openMenu();
  m.ModeSelection(1);
  ASSERT_EQ(m.level_panel->childCount(), 20) << "twenty buttons a mode";
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // With three levels done, indices 0 to 2 are finished and 3 is the next to play; only that one
    // is yellow, and the lock shows from index 4 on.
    EXPECT_EQ(levelButton(m, i)->interactable, i <= 3);
    EXPECT_EQ(level(m, i)->child(1)->activeSelf(), i > 3);
    EXPECT_EQ(levelButton(m, i)->getNormalColor(), i == 3 ? kYellow : m.defaultbtn);
    EXPECT_EQ(level(m, i)->name, std::to_string(i));
    EXPECT_EQ(level(m, i)->child(0)->getComponent<Text>()->text, std::to_string(i + 1));
    // A locked tile is solid: the showroom behind does not show through it.
    EXPECT_EQ(levelButton(m, i)->currentTint().a, 1.0f);
  }
  EXPECT_EQ(timeOf(m, 2), "01:05");
  EXPECT_EQ(timeOf(m, 3), "00:00");
  // Three finished levels at 0.01 each: 1 - 0.03 = 0.97.
  EXPECT_FLOAT_EQ(scroll(m), 0.97f);
  // The other mode has its own count.
  m.ModeSelection(2);
  EXPECT_EQ(openCount(m), 1);
  EXPECT_EQ(timeOf(m, 2), "00:00");
}

TEST_F(MenuPages, StoredCountsOutsideTheModeStillBuildThePage) {
  // A count below zero is treated as 0, and the open buttons are the count plus one, at most 20.
  // With 19 done the last button is yellow; with 20 there is no next level, so none is. The scroll
  // follows the raw count, 1 - 0.19 = 0.81 for 19, and stops at 0 for a million.
  struct Case {
    int32_t stored;
    int open;
    int yellow;  // -1: none
    float scroll;
  } cases[] = {
      {-5, 1, 0, 1.0f}, {0, 1, 0, 1.0f}, {19, 20, 19, 0.81f}, {20, 20, -1, 0.8f}, {1000000, 20, -1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    prefs().setInt("levels2", c.stored);
    MainMenu& m = openMenu();
    m.ModeSelection(2);
    EXPECT_EQ(openCount(m), c.open);
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(levelButton(m, i)->getNormalColor(), i == c.yellow ? kYellow : m.defaultbtn) << i;
    EXPECT_NEAR(scroll(m), c.scroll, 1e-5f);
  }
  EXPECT_GE(logLinesWith("levels2 is -5"), 1);
}

TEST_F(MenuPages, ModeOneThenModeTwoThenALevelStartsOneLoadOfThatLevel) {
  MainMenu& m = openMenu();
  int loads = 0;
  // The hook already installed is kept and called from the new one, so counting the loads does not
  // switch off what depends on it.
  auto previous = rt().onSceneLoading;
  rt().onSceneLoading = [&](int i) {
    ++loads;
    if (previous) previous(i);
  };
  // Stored after the menu has opened: the count is read when a mode is chosen, not at start. Four
  // done levels open indices 0 to 4, so index 5 is refused below.
  prefs().setInt("levels2", 4);
  ASSERT_TRUE(press(find("Mode1Button")));
  EXPECT_TRUE(m.LevelSelectionObj->activeSelf());
  ASSERT_TRUE(press(find("BackButton")));
  ASSERT_TRUE(press(find("Mode2Button")));
  EXPECT_FALSE(press(level(m, 5))) << "level 6 of mode 2 is locked";
  for (int i = 0; i < 20; ++i) {
    int ours = 0;
    // The page has been built for mode 1 and again for mode 2 on the same buttons. If each build
    // added its handler to the old one, a single press would run the load twice.
    for (const Handler& h : levelButton(m, i)->onClick) ours += h.method == "_load_level" ? 1 : 0;
    ASSERT_EQ(ours, 1) << "one click handler on button " << i << " after two builds";
  }
  ASSERT_TRUE(press(level(m, 1)));
  EXPECT_EQ(PlaySelection::_current_level, 2);
  EXPECT_TRUE(m.loading_panel->activeSelf());
  // One check before and one after the 0.25 s delay: 0.2 s is too early, 0.3 s is past it.
  seconds(0.2f);
  EXPECT_EQ(rt().activeSceneName(), "MainMenu") << "the scene waits 0.25 s";
  seconds(0.1f);
  EXPECT_EQ(rt().activeSceneName(), "GamePlay");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(PlaySelection::_current_mode, 2);
  EXPECT_EQ(PlaySelection::_current_level, 2);
  EXPECT_NE(find("Level_2_02"), nullptr) << "the second level of mode 2 is played";
}

TEST_F(MenuPages, ALevelPressWithNoLevelButtonSelectedLoadsNothing) {
  MainMenu& m = openMenu();
  rt().services.ui->currentSelectedGameObject = Ref<GameObject>(find("GarageButton"));
  // Called directly, since press() would select the button it clicks. The half second below is
  // twice the usual delay, so a load started by mistake would show.
  m._load_level();
  seconds(0.5f);
  EXPECT_EQ(rt().activeSceneName(), "MainMenu");
  EXPECT_EQ(logLinesWith("is not a level button"), 1);
}

TEST_F(MenuPages, ModeTwoCostsTenThousandCoins) {
  struct Case {
    int32_t coins;
    bool confirm;
  } cases[] = {{9999, false}, {10000, true}};
  // Both cases run in the same game, so the refused purchase must come first and leave no key
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    prefs().setInt("coins", c.coins);
    MainMenu& m = openMenu();
    ASSERT_TRUE(press(find("Mode2Lock")));
    EXPECT_EQ(m.confirmUnlock_panel->activeSelf(), c.confirm);
    EXPECT_EQ(m.NoCoin_panel->activeSelf(), !c.confirm);
    if (!c.confirm) {
      const std::string& notice = m.NoCoin_panel->child(0)->child(0)->getComponent<Text>()->text;
      // The notice names the missing amount, not the price: 10000 - 9999 = 1.
      EXPECT_EQ(notice, "You need additional <color=green><size=30>1</size></color>");
      EXPECT_EQ(stripRichText(notice), "You need additional 1");
      EXPECT_EQ(prefs().getInt("coins"), 9999);
      EXPECT_FALSE(prefs().hasKey("mode2Locked"));
      continue;
    }
    ASSERT_TRUE(press(find("YesButton")));
    EXPECT_EQ(prefs().getInt("coins"), 0);
    // Despite its name, a stored 1 means that mode 2 is open; the key is absent while it is
    // locked.
    EXPECT_EQ(prefs().getInt("mode2Locked"), 1);
    EXPECT_FALSE(m.unlockMode_panel->activeSelf());
    EXPECT_FALSE(m.confirmUnlock_panel->activeSelf());
    MainMenu& again = openMenu();
    EXPECT_FALSE(again.unlockMode_panel->activeSelf()) << "open for good, also after a restart";
  }
}

TEST_F(MenuPages, LabelsFollowTheStoreOnTheNextFrame) {
  MainMenu& m = openMenu();
  prefs().setInt("coins", 1234);
  prefs().setInt("levels1", 3);
  prefs().setInt("levels2", 7);
  // The menu is not reopened: the labels read the store again in the next frame.
  frames(1);
  EXPECT_EQ(m.coinText->text, "1234");
  EXPECT_EQ(m.compP1->text, "7 %") << "compP1 shows mode 2";
  EXPECT_EQ(m.compP2->text, "3 %");
}

TEST_F(MenuPages, TestSwitchOpensEverythingOncePerInstallation) {
  struct Case {
    bool cheatAlreadyUsed;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cheatAlreadyUsed);
    // Each case needs a new game with empty storage, or the unlocks of the first case would still
    // be there in the second.
    game.reset();
    SetUp();
    if (c.cheatAlreadyUsed) prefs().setInt("cheat", 1);
    // openMenu() cannot be used here: the switch and its level counts must be set after the scene
    // is loaded but before the start code reads them.
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    auto* m = rt().findObjectOfType<MainMenu>();
    m->cheatCode = true;
    m->lvlm1 = 12;
    m->lvlm2 = 5;
    rt().runPendingStarts();
    EXPECT_EQ(prefs().getInt("cheat"), 1);
    EXPECT_EQ(prefs().getInt("mode2Locked"), c.cheatAlreadyUsed ? 0 : 1);
    EXPECT_EQ(prefs().getInt("levels1"), c.cheatAlreadyUsed ? 0 : 12);
    EXPECT_EQ(prefs().getInt("levels2"), c.cheatAlreadyUsed ? 0 : 5);
    // Car 0 is left out because it is granted in any case. The list ends at index 14, so no key
    // may be written for 15.
    for (int i = 1; i <= 14; ++i)
      EXPECT_EQ(prefs().getInt("vehicle" + std::to_string(i)), c.cheatAlreadyUsed ? 0 : 1);
    EXPECT_FALSE(prefs().hasKey("vehicle15"));
  }
}

TEST_F(MenuPages, AStoredCarBeyondTheListShowsCarZero) {
  // 15 is the first index past the end, 99 lies far beyond it and -3 before the start; each falls
  // back to car 0.
  for (int32_t stored : {15, 99, -3}) {
    SCOPED_TRACE(stored);
    prefs().setInt("vehicle", stored);
    MainMenu& m = openMenu();
    EXPECT_EQ(PlaySelection::_current_vehicle, 0);
    EXPECT_EQ(m._current_vehicle_object.get(), m._vehicles->child(0));
    EXPECT_TRUE(m._vehicles->child(0)->activeSelf());
  }
}

}  // namespace
}  // namespace qv
