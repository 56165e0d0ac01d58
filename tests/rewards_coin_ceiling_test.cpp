// Every way the game pays coins, from a balance at the top of the 32-bit
// range: the balance stops at 2147483647 instead of turning negative.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "ads/AdsManager.h"
#include "menu/DailyRewardsInterface.h"
#include "menu/DateTimeExtension.h"
#include "menu/MainMenu.h"
#include "menu/OneDayReward.h"
#include "menu/ShareApp.h"
#include "platform/ads/ScriptedAds.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class CoinCeiling : public GameFixture {
 public:
  // The payout table below drives the game through these.
  using GameFixture::find;
  using GameFixture::frames;
  using GameFixture::play;
  using GameFixture::prefs;
  using GameFixture::rt;
  using GameFixture::seconds;

  /// A new game and store for every case, at a clock with half a second past
  /// the minute.
  void fresh() {
    game.reset();
    GameFixture::SetUp();
    rt().services.device->setClock(
        LocalTime{parseLocalDateTime("2024-05-01 12:00:00")->microseconds + kMicrosPerSecond / 2});
  }
  void openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
  }
  DailyRewardsInterface& calendar() { return *rt().findObjectOfType<DailyRewardsInterface>(); }
  ScriptedAdSdk& sdk() { return *dynamic_cast<ScriptedAdSdk*>(rt().services.ads->sdk.get()); }
};

struct Payout {
  const char* path;
  int32_t amount;                             ///< what the path pays below the ceiling
  std::function<void(CoinCeiling&)> prepare;  ///< up to the moment before the payout
  std::function<void(CoinCeiling&)> pay;
};

TEST_F(CoinCeiling, EveryPayoutStopsAtTheLargestBalance) {
  const Payout payouts[] = {
      {"level completion (first, under 30 s)", 50 + 150,
       [](CoinCeiling& t) {
         GameManager& gm = t.play(1, 1);
         gm.secs = 10;
       },
       [](CoinCeiling&) {
         GameManager::_instance->Complete();
         GameManager::_instance->isCompleted = true;
       }},
      {"doubling video after a completion", 2 * 200,
       [](CoinCeiling& t) {
         GameManager& gm = t.play(1, 1);
         gm.secs = 10;
         gm.Complete();
         gm.isCompleted = true;
         t.seconds(3 + 2.5f);  // the count-up has reached 200
       },
       [](CoinCeiling& t) {
         // Through the ad manager, as a watched video pays.
         t.sdk().videoEvent("loaded");
         t.frames(1);
         GameManager::_instance->_buttons("skip");
         t.sdk().videoEvent("earned");
         t.frames(1);
       }},
      {"rating gift", 500, [](CoinCeiling& t) { t.openMenu(); },
       [](CoinCeiling&) { MainMenu::instance->rateReward(); }},
      {"share gift", 500, [](CoinCeiling& t) { t.openMenu(); },
       [](CoinCeiling& t) { t.rt().findObjectOfType<ShareApp>()->shareButton->click(); }},
      {"once-a-day bonus", 500, [](CoinCeiling& t) { t.openMenu(); },
       [](CoinCeiling& t) {
         t.find("DailyBonusButton")
             ->getComponent<oneDayReward>()
             ->RewardButton->getComponent<Button>()
             ->click();
       }},
      {"calendar day 1", 100, [](CoinCeiling& t) { t.openMenu(); },
       [](CoinCeiling& t) { t.calendar().buttonClaim->click(); }},
      {"calendar day 8 with car 11 owned", 5000,
       [](CoinCeiling& t) {
         t.prefs().setInt("vehicle11", 1);
         t.prefs().setInt("LastReward", 7);
         t.prefs().setString("LastRewardTime", formatRoundTripTime(t.rt().services.device->now() +
                                                                   TimeSpan{-25 * kMicrosPerHour}));
         t.openMenu();
       },
       [](CoinCeiling& t) { t.calendar().buttonClaim->click(); }},
      {"video watched in the menu", 250, [](CoinCeiling& t) { t.openMenu(); },
       [](CoinCeiling& t) {
         t.sdk().videoEvent("loaded");
         t.frames(1);
         MainMenu::instance->RewardedAd();
         t.sdk().videoEvent("earned");
         t.frames(1);
       }},
  };
  for (const Payout& p : payouts) {
    // Just below (the full amount fits), one short of the top, and at the top.
    const int32_t starts[] = {INT_MAX - p.amount - 1, INT_MAX - 1, INT_MAX};
    const int32_t expected[] = {INT_MAX - 1, INT_MAX, INT_MAX};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(p.path) + " from " + std::to_string(starts[i]));
      fresh();
      p.prepare(*this);
      prefs().setInt("coins", starts[i]);
      p.pay(*this);
      EXPECT_EQ(prefs().getInt("coins"), expected[i]);
      frames(1);
      if (MainMenu::instance) {
        EXPECT_EQ(MainMenu::instance->coinText->text, std::to_string(expected[i]));
      }
      if (GameManager::_instance && GameManager::_instance->TotalCointText) {
        EXPECT_EQ(GameManager::_instance->TotalCointText->text, std::to_string(expected[i]));
      }
    }
  }
}

}  // namespace
}  // namespace qv
