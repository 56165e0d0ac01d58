// The ad manager with the scriptable networks: payouts, fallbacks, banners,
// the single-manager rule, focus, and callbacks from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ads/AdsManager.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/audio/Audio.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Starts each test in the splash scene, whose load brings the manager to life, and keeps typed
// pointers to both scripted networks. A test fires network events through those pointers and then
// runs a frame or more, so that the manager's handlers have run before anything is checked.
class Ads : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The scene must be loaded and its pending starts run before _instance is read, because the
    // manager comes from that scene.
    rt().loadSceneNow(rt().sceneIndex("splash"));
    rt().runPendingStarts();
    ads = _ads_manager::_instance;
    ASSERT_NE(ads, nullptr);
    // The casts give null when the services hold some other network, and the assertion below then
    // stops the test before a null pointer is used.
    sdk = dynamic_cast<ScriptedAdSdk*>(rt().services.ads->sdk.get());
    fallback = dynamic_cast<ScriptedFallbackNetwork*>(rt().services.ads->fallback.get());
    ASSERT_TRUE(sdk && fallback);
  }
  void toScene(const std::string& name) {
    rt().loadSceneNow(rt().sceneIndex(name));
    rt().runPendingStarts();
  }
  _ads_manager* ads = nullptr;
  ScriptedAdSdk* sdk = nullptr;
  ScriptedFallbackNetwork* fallback = nullptr;
};

TEST_F(Ads, StartsWithAVideoInReadinessAndTheFallbackInitialised) {
  EXPECT_TRUE(sdk->iosPause);
  ASSERT_NE(sdk->currentVideo, nullptr);
  EXPECT_TRUE(sdk->currentVideo->requested);
  EXPECT_TRUE(sdk->currentVideo->request.keywords.empty()) << "videos load with an empty request";
  EXPECT_TRUE(fallback->initialized);
  EXPECT_EQ(fallback->gameId, ads->_fallback_game_id);
  EXPECT_FALSE(fallback->testMode);
  // This request is built apart from the video's own: it carries the keyword, the profile and the
  // extras, while the video above was requested without keywords.
  AdRequest r = _ads_manager::CreateAdRequest();
  EXPECT_EQ(r.testDevices, (std::vector<std::string>{"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF"}));
  EXPECT_EQ(r.keywords, (std::vector<std::string>{"game"}));
  EXPECT_EQ(r.gender, "male");
  // Packing year, month and day into one number lets a single comparison check all three fields.
  EXPECT_EQ(r.birthYear * 10000 + r.birthMonth * 100 + r.birthDay, 19850101);
  EXPECT_TRUE(r.childDirectedSet);
  EXPECT_FALSE(r.childDirected);
  EXPECT_EQ(r.extras.at("color_bg"), "9B30FF");
}

// The stored 40 coins make the sum tell more than a plain 250 would: 40 + 250 = 290 shows that the
// payout is added to the balance, does not replace it, and is paid once although two events follow
// the show.
TEST_F(Ads, AVideoWatchedInTheMenuPaysExactly250) {
  toScene("MainMenu");
  prefs().setInt("coins", 40);
  sdk->videoEvent("loaded");
  frames(1);
  ads->WatchRewardedAd();
  EXPECT_TRUE(sdk->currentVideo->showing);
  sdk->videoEvent("earned");
  sdk->videoEvent("closed");
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), 290);
  EXPECT_FALSE(prefs().hasUnflushedWrites()) << "the menu payout is flushed at once";
  EXPECT_EQ(sdk->videosCreated, 2) << "a new video is requested on close";
  EXPECT_TRUE(log().contains("HandleRewardedAdClosed event received"));
}

// The same path as a paid video but without "earned": closing alone leaves the balance at 0 and
// still requests the next video, so the count reaches 2.
TEST_F(Ads, AVideoClosedEarlyPaysNothing) {
  toScene("MainMenu");
  sdk->videoEvent("loaded");
  frames(1);
  ads->WatchRewardedAd();
  sdk->videoEvent("closed");
  frames(2);
  EXPECT_EQ(prefs().getInt("coins"), 0);
  EXPECT_EQ(sdk->videosCreated, 2);
}

// Plays the same level twice, once completed and once failed, and sends the same "skip" button
// each time. What the video then pays depends on the outcome: coins in the first run, a step to
// the next level in the second.
TEST_F(Ads, InTheDrivingSceneTheOutcomeChoosesThePayout) {
  // After a completion the video doubles the reward; after a failure it goes on.
  GameManager& gm = play(1, 1);
  gm.Complete();
  gm.isCompleted = true;
  seconds(6);
  // The balance is read only after the six seconds, so what the completion itself paid is already
  // in it and the difference checked below is the video's share alone.
  int coins = prefs().getInt("coins");
  sdk->videoEvent("loaded");
  frames(1);
  gm._buttons("skip");
  sdk->videoEvent("earned");
  sdk->videoEvent("closed");
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), coins + 400) << "Reward2 once";
  EXPECT_FALSE(gm.adButton->activeSelf());

  GameManager& next = play(1, 1);
  next.isFailed = true;
  next.Fail();
  seconds(3.2f);
  sdk->videoEvent("loaded");
  frames(1);
  next._buttons("skip");
  // No "closed" follows here: the earned event by itself is enough to move the selection from
  // level 1 to level 2.
  sdk->videoEvent("earned");
  frames(1);
  EXPECT_EQ(PlaySelection::_current_level, 2) << "Reward1 once: on to the next level";
  // The selection changes within a frame, but the new level's objects are looked for only after
  // this wait, since the scene change comes later than the number.
  seconds(0.6f);
  EXPECT_NE(find("Level_1_02"), nullptr);
}

// Goes through the three results a fallback video can end with. Skipped and Failed leave the
// balance at 0, so the final 250 can come only from the Finished show.
TEST_F(Ads, WithoutALoadedVideoTheFallbackShowsAndPaysOnlyWhenFinished) {
  toScene("MainMenu");
  ads->WatchRewardedAd();
  EXPECT_TRUE(fallback->shows.empty()) << "nothing ready anywhere: nothing happens";
  fallback->ready = true;
  ads->WatchRewardedAd();
  ASSERT_EQ(fallback->shows.size(), 1u);
  EXPECT_EQ(fallback->shows[0], "rewardedVideo");
  fallback->finish(ShowResult::Skipped);
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), 0);
  // Calls the fallback directly, past the choice between networks that WatchRewardedAd makes; the
  // payout rule has to hold on this way in too.
  ads->ShowFallbackRewardedVideo();
  fallback->finish(ShowResult::Failed);
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), 0);
  ads->WatchRewardedAd();
  fallback->finish(ShowResult::Finished);
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), 250);
}

// Covers the two orders that are easy to get wrong: a second show while the first banner is still
// loading, and a hide that arrives before the banner it is meant for exists.
TEST_F(Ads, BannersReplaceTheirPredecessorAndStayHiddenOnceHidden) {
  ads->HideLargeBanner();  // before any show: nothing happens
  EXPECT_FALSE(ads->largeBannerObject());
  ads->SmallBannerShow(AdSize::Banner(), AdPosition::Top);
  ads->SmallBannerShow(AdSize::Banner(), AdPosition::TopLeft);
  frames(2);
  int smalls = 0;
  // Counts by name among the canvas's children, because smallBannerObject() gives just the current
  // banner and would not reveal a leftover one.
  for (int i = 0; i < adsCanvas()->childCount(); ++i)
    if (adsCanvas()->child(i)->name == "SmallBanner") ++smalls;
  EXPECT_EQ(smalls, 1) << "the first banner is destroyed";
  ASSERT_TRUE(ads->smallBannerObject());
  EXPECT_TRUE(ads->smallBannerObject()->activeSelf());
  EXPECT_EQ(ads->smallBannerObject()->getComponent<BannerInfo>()->position, "top-left");
  EXPECT_EQ(ads->smallBannerObject()->getComponent<BannerInfo>()->size, (Vec3{320, 50, 0}));

  // The level start loads the large banner and hides it before the load lands.
  ads->LargeBannerShow();
  // No banner object exists yet at this point, so the manager has to remember the hide and apply
  // it when the load lands: three frames later the object is there but inactive.
  ads->HideLargeBanner();
  frames(3);
  ASSERT_TRUE(ads->largeBannerObject());
  EXPECT_FALSE(ads->largeBannerObject()->activeSelf());
  EXPECT_EQ(ads->largeBannerObject()->getComponent<BannerInfo>()->position, "bottom-right");
}

// Loads the splash scene a second time, which brings a second manager. The first must outlive the
// scene load with its loaded video and its banner, and the newcomer must be gone a frame later.
TEST_F(Ads, ALaterManagerDestroysItselfAndTheFirstKeepsItsState) {
  ads->SmallBannerShow(AdSize::Banner(), AdPosition::Top);
  sdk->videoEvent("loaded");
  frames(1);
  // The Ref tells whether the manager is still alive after the scene load; the raw pointer would
  // stay non-null even if the object had been destroyed.
  Ref<_ads_manager> first(ads);
  toScene("splash");  // brings its own copy
  frames(1);
  EXPECT_TRUE(first);
  EXPECT_EQ(_ads_manager::_instance, first.get());
  int managers = 0;
  rt().forEachObject([&](GameObject* o) {
    if (o->getComponent<_ads_manager>()) ++managers;
  });
  EXPECT_EQ(managers, 1);
  EXPECT_TRUE(first->videoLoaded());
  EXPECT_TRUE(first->smallBannerObject());
}

// Regaining focus sets the time scale back to 1 at once, while the audio and an open pause panel
// are settled about a quarter second later. That is why the checks come in pairs, one right after
// setFocus(true) and one after a 0.3 s wait.
TEST_F(Ads, LosingFocusFreezesAndRegainingItResumesUnlessPaused) {
  GameManager& gm = play(1, 1);
  rt().setFocus(false);
  EXPECT_FLOAT_EQ(rt().time.timeScale, 0);
  EXPECT_TRUE(rt().services.audio->globalPause());
  rt().setFocus(true);
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1);
  seconds(0.3f);
  EXPECT_FALSE(rt().services.audio->globalPause());
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1);

  gm._buttons("pause");
  seconds(0.3f);
  ASSERT_FLOAT_EQ(rt().time.timeScale, 0);
  rt().setFocus(false);
  rt().setFocus(true);
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1) << "the game runs for a quarter second";
  seconds(0.3f);
  EXPECT_FLOAT_EQ(rt().time.timeScale, 0) << "then the open pause panel freezes it again";
}

// Runs the four combinations of music switch and scene. The global pause serves both the switch
// and the loss of focus, so coming back must restore what the switch says: paused when the music
// is off, playing when it is on.
TEST_F(Ads, RegainingFocusRestoresTheMusicSwitchRatherThanOverridingIt) {
  struct Case {
    bool switchOff;
    bool inLevel;
  } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.switchOff ? "music off" : "music on") +
                 (c.inLevel ? " in a level" : " in the menu"));
    // The button toggles, so each case has to start from a known state; otherwise a switch left
    // off by the case before would be turned on by the click. The audio pause is cleared for the
    // same reason.
    PlaySelection::isMusic = true;  // a new process
    rt().services.audio->setGlobalPause(false);
    toScene("MainMenu");
    if (c.switchOff) find("MusicButton")->getComponent<Button>()->click();
    ASSERT_EQ(rt().services.audio->globalPause(), c.switchOff);
    if (c.inLevel) play(1, 1);
    ASSERT_EQ(rt().services.audio->globalPause(), c.switchOff);
    // The second round catches a state that is wrongly taken over from the first focus loss, when
    // the audio was paused for another reason than the switch.
    for (int round = 0; round < 2; ++round) {
      rt().setFocus(false);
      EXPECT_TRUE(rt().services.audio->globalPause()) << "all audio waits while out of focus";
      rt().setFocus(true);
      seconds(0.3f);
      EXPECT_EQ(rt().services.audio->globalPause(), c.switchOff);
    }
  }
  // The switch still works after a focus change: off, focus back, on plays again.
  toScene("MainMenu");
  // The last case above left the music on, so this click turns it off and the one after the focus
  // change turns it on again.
  find("MusicButton")->getComponent<Button>()->click();
  rt().setFocus(false);
  rt().setFocus(true);
  seconds(0.3f);
  ASSERT_TRUE(rt().services.audio->globalPause());
  find("MusicButton")->getComponent<Button>()->click();
  EXPECT_TRUE(PlaySelection::isMusic);
  EXPECT_FALSE(rt().services.audio->globalPause());
}

// A second thread fires 200 pairs of callbacks while the main thread keeps running frames, so
// delivery and firing overlap. The coins prove that no reward is lost or doubled (250 * 200 =
// 50000), and the numbers in the log prove the order.
TEST_F(Ads, CallbacksFromOtherThreadsRunOnceEachInOrderOnTheMainThread) {
  toScene("MainMenu");
  const int n = 200;
  // The pointer is fetched before the thread starts, so the thread itself never goes through the
  // manager.
  RewardedAd* video = ads->rewardedAd.get();
  std::atomic<bool> done{false};
  std::thread network([&] {
    for (int i = 0; i < n; ++i) {
      video->OnAdFailedToLoad(std::to_string(i));
      video->OnUserEarnedReward();
    }
    done = true;
  });
  while (!done) frames(1);
  network.join();
  // Callbacks fired after the loop's last frame are still waiting when the thread ends; this frame
  // delivers them.
  frames(1);
  EXPECT_EQ(prefs().getInt("coins"), 250 * n);
  std::vector<int> order;
  const std::string prefix = "HandleRewardedAdFailedToLoad event received with message: ";
  for (const auto& l : log().all())
    if (l.rfind(prefix, 0) == 0) order.push_back(std::stoi(l.substr(prefix.size())));
  // The size is asserted first because the loop below indexes order up to n - 1.
  ASSERT_EQ(order.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(order[i], i);
}

}  // namespace
}  // namespace qv

#include "support/HouseAdsFixture.h"

namespace qv {
namespace {

/// The desktop's house networks, as a player meets them.
class HouseAds : public HouseAdsFixture {};

// Watches one video for two seconds and a second one for five and a half. The overlay's own clock
// has to run on while the time scale is 0, or the second video could never be earned behind the
// frozen game.
TEST_F(HouseAds, TheVideoOverlayTakesTheFocusAndPaysOnlyWhenWatchedToTheEnd) {
  _ads_manager& ads = *_ads_manager::_instance;
  seconds(1.2f);  // the house video "loads"
  ASSERT_TRUE(ads.videoLoaded());
  ads.WatchRewardedAd();
  GameObject* overlay = find("HouseVideo");
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(rt().hasFocus());
  EXPECT_FLOAT_EQ(rt().time.timeScale, 0) << "the game freezes behind the overlay";
  seconds(2);
  // Closing early pays nothing and gives the focus back.
  overlay->getComponent<HouseVideoOverlay>()->Close();
  seconds(0.5f);
  EXPECT_TRUE(rt().hasFocus());
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1);
  EXPECT_EQ(prefs().getInt("coins"), 0);

  seconds(1.2f);  // the next video loads
  ASSERT_TRUE(ads.videoLoaded());
  ads.WatchRewardedAd();
  seconds(5.5f);
  // The overlay is looked up again because the earlier pointer belongs to the video that was
  // closed.
  overlay = find("HouseVideo");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->getComponent<HouseVideoOverlay>()->earned);
  overlay->getComponent<HouseVideoOverlay>()->Close();
  seconds(0.5f);
  EXPECT_EQ(prefs().getInt("coins"), 250);
}

// Unlike the test above, this one does not wait before watching, so the first network has nothing
// to show and the fallback opens its overlay, found under the same object name.
TEST_F(HouseAds, TheFallbackHouseVideoPaysWhenTheFirstIsNotReady) {
  _ads_manager& ads = *_ads_manager::_instance;
  ads.WatchRewardedAd();  // the first network's video is still loading
  GameObject* overlay = find("HouseVideo");
  ASSERT_NE(overlay, nullptr);
  seconds(4.5f);
  overlay->getComponent<HouseVideoOverlay>()->Close();
  seconds(0.5f);
  EXPECT_EQ(prefs().getInt("coins"), 250);
}

}  // namespace
}  // namespace qv
