// The driving HUD: the chances as icons, hints that go away once read.
#include <gtest/gtest.h>

#include "game/levelrun/ChanceIcons.h"
#include "game/levelrun/HudHint.h"
#include "platform/ui/UI.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Each test starts a run with play(), acts through the game manager's own calls, lets time pass
// with frames() or seconds(), then reads the result off the scene. Icons are judged by their
// alpha, hints by whether their object is active in the hierarchy. Stored values last from one run
// to the next inside a test, so a hint read in one run can stay away in the next.
class Hud : public GameFixture {
 protected:
  ChanceIcons& chances() {
    GameObject* o = find("ChancesText");
    EXPECT_NE(o, nullptr);
    return *o->getComponent<ChanceIcons>();
  }
  int lit(const ChanceIcons& c) {
    int n = 0;
    for (const auto& icon : c.icons) n += icon && icon->color.a > 0.9f;
    return n;
  }
  /// A hit that costs a chance, as a prop's touch reports it.
  void hit(GameManager& gm) {
    // The flag stays false through the grace that follows a hit and turns true when the grace
    // ends.
    gm.isdeduct = false;
    gm.ChanceDeducted();
  }
  bool shown(const char* name) {
    GameObject* o = find(name);
    return o && o->activeInHierarchy();
  }
};

TEST_F(Hud, TheIconsShowTheHitsThePlayerCanStillTakeFromTheMomentOfTheHit) {
  GameManager& gm = play(1, 1);
  frames(1);
  ChanceIcons& c = chances();
  ASSERT_EQ(c.icons.size(), 2u);
  EXPECT_EQ(lit(c), 2);
  EXPECT_EQ(gm.ChancesText->text, "2");

  // The last icon is the first one spent; its size is taken before the hit so the pop can be
  // measured against it.
  UIRect* popped = c.icons[1]->gameObject()->getComponent<UIRect>();
  const Vec3 size = popped->sizeDelta;
  hit(gm);
  frames(1);
  EXPECT_EQ(lit(c), 1) << "the chance is gone with the hit, not when its grace ends";
  EXPECT_EQ(gm.ChancesText->text, "1");
  seconds(0.2f);
  EXPECT_GT(popped->sizeDelta.x, size.x * 1.1f) << "the spent icon pops";
  seconds(1.5f);
  EXPECT_EQ(gm.chances_left, 1);
  EXPECT_EQ(lit(c), 1) << "the grace ending changes nothing on screen";
  EXPECT_FLOAT_EQ(popped->sizeDelta.x, size.x) << "and the pop is over";

  hit(gm);
  seconds(1.6f);
  EXPECT_EQ(gm.chances_left, 0);
  EXPECT_EQ(lit(c), 0) << "the next touch fails the run";
  EXPECT_EQ(gm.ChancesText->text, "0");
}

TEST_F(Hud, AHintGoesAfterAFewSecondsAndComesBackNextRunUntilItsControlIsUsed) {
  play(1, 1);
  ASSERT_TRUE(shown("ControlHints"));
  seconds(4.0f);
  EXPECT_TRUE(shown("ControlHints")) << "long enough to read";
  seconds(2.0f);
  EXPECT_FALSE(shown("ControlHints")) << "then it goes";

  play(1, 1);
  EXPECT_TRUE(shown("ControlHints")) << "not read yet: it shows again";
  frames(2);
  GameManager::_instance->ChangeControl();  // what the hint names
  frames(1);
  EXPECT_FALSE(shown("ControlHints")) << "gone the moment the player does what it says";
  EXPECT_EQ(prefs().getInt("HintControlsRead", 0), 1);

  play(1, 1);
  frames(1);
  EXPECT_FALSE(shown("ControlHints")) << "read for good";
}

TEST_F(Hud, AHintStillGoesBehindThePausePanel) {
  GameManager& gm = play(1, 1);
  frames(2);
  gm._buttons("pause");
  ASSERT_TRUE(gm.pausePanelOpen());
  // The pause brings the time scale to zero after 0.2 s, so a hint timed on game time would still
  // be up after these 6 s.
  seconds(6.0f);
  EXPECT_FALSE(shown("ControlHints"));
}

}  // namespace
}  // namespace qv
