// The level clock counts driving time only: a level that starts behind a
// full-screen video, or while the app is out of focus, starts its clock when
// both are over. Played through the desktop's house video networks.
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "platform/ads/HouseAds.h"
#include "support/HouseAdsFixture.h"

namespace qv {
namespace {

class VideoClock : public HouseAdsFixture {
 protected:
  HouseVideoOverlay* video() {
    GameObject* o = find("HouseVideo");
    return o ? o->getComponent<HouseVideoOverlay>() : nullptr;
  }
};

TEST_F(VideoClock, TheLevelAfterASkipVideoStartsItsClockWhenTheVideoIsClosed) {
  GameManager& failed = play(1, 1);
  failed.isFailed = true;
  failed.Fail();
  seconds(3.1f);  // the fail panel; the house video has loaded meanwhile
  ASSERT_TRUE(failed._level_fail_panel->activeSelf());
  failed._buttons("skip");
  ASSERT_NE(video(), nullptr);
  seconds(5.7f);  // watched to the end: it pays out, and the next level loads behind it
  ASSERT_EQ(PlaySelection::_current_level, 2);
  ASSERT_NE(find("Level_1_02"), nullptr);
  ASSERT_NE(video(), nullptr) << "the video still covers the screen";
  ASSERT_FALSE(rt().hasFocus());
  GameManager& next = *GameManager::_instance;
  seconds(3);
  EXPECT_EQ(next.secs, 0.0f) << "no clock under the video";
  EXPECT_EQ(next.secsText->text, "00:00");

  // The app has its focus back, but the video still shows.
  rt().setFocus(true);
  seconds(1);
  EXPECT_EQ(next.secs, 0.0f);

  video()->Close();
  seconds(2);
  EXPECT_NEAR(next.secs, 2.0f, 0.05f) << "the clock starts once the video is gone";
  EXPECT_EQ(next.secsText->text, "00:02");
}

TEST_F(VideoClock, OutOfFocusTheClockStandsStillEvenAtFullTimeScale) {
  GameManager& gm = play(1, 1);
  seconds(1);
  rt().setFocus(false);
  rt().time.timeScale = 1;  // as leaving for the next level leaves it
  seconds(2);
  EXPECT_NEAR(gm.secs, 1.0f, 0.02f);
  rt().setFocus(true);
  seconds(1);
  EXPECT_NEAR(gm.secs, 2.0f, 0.05f);
}

}  // namespace
}  // namespace qv
