// The menu's settings and outward links: stored volumes, the music switch,
// the store pages with the one-time rating gift, the promotion rotation, the
// rewarded-video button and the exit button.
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "menu/MainMenu.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/android/AndroidBridge.h"
#include "platform/audio/Audio.h"
#include "platform/content/ContentLibrary.h"
#include "platform/services/Device.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class MenuSettings : public GameFixture {
 protected:
  // Each call builds a new menu over the same storage and process-wide state, which is how the
  // tests imitate a later visit.
  MainMenu& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    return *MainMenu::instance;
  }
  float mixer(MainMenu& m, const char* p) {
    // The start value is far outside the levels used here, so it cannot be mistaken for a real one
    // if the parameter is not found.
    float v = 1234;
    EXPECT_TRUE(m.audio->getFloat(p, v)) << p;
    return v;
  }
  const std::vector<std::string>& opened() { return rt().services.device->openedURLs(); }
  // Expected addresses come from the game's own settings, so a changed link does not break the
  // tests.
  std::string setting(const char* name) {
    return game->content().settings()["links"][name].get<std::string>();
  }
  /// Which picture (0..2) each promotion slot shows; -1 none, -2 several.
  std::vector<int> promoShown(MainMenu& m) {
    // The four slots are separate lists that should move together. Within a slot the first active
    // picture gives its index, and a second one turns the result into -2: pictures 0 and 2 both on
    // would go from 0 to -2.
    std::vector<int> out;
    for (auto* slot : {&m.AdPromo1, &m.Adpromo2, &m.AdPromo3, &m.AdPromo4}) {
      int shown = -1;
      for (int i = 0; i < static_cast<int>(slot->size()); ++i)
        if ((*slot)[i]->activeSelf()) shown = shown == -1 ? i : -2;
      out.push_back(shown);
    }
    return out;
  }
};

TEST_F(MenuSettings, FirstStartPlaysMusicAtMinusTenWhileTheControlsReadFull) {
  MainMenu& m = openMenu();
  EXPECT_EQ(mixer(m, "sounds"), 0.0f);
  // With nothing stored the mixer gets -10 for music while the slider reads 0, so the slider
  // cannot be used to tell the actual level.
  EXPECT_EQ(mixer(m, "musics"), -10.0f);
  EXPECT_TRUE(m.soundToggle->isOn);
  EXPECT_TRUE(m.musicToggle->isOn);
  EXPECT_EQ(m.soundSlider->value, 0.0f);
  EXPECT_EQ(m.musicSlider->value, 0.0f);
  // Setting a slider or toggle from code could run the same handlers as a touch. If the start code
  // let them store, the first visit would write 0 over the -10 default.
  EXPECT_FALSE(prefs().hasKey("sounds")) << "setting the controls stores nothing";
  EXPECT_FALSE(prefs().hasKey("musics"));
}

TEST_F(MenuSettings, StoredLevelsComeBackWithoutTheControlsOverwritingThem) {
  // A toggle is on for anything above -80: -79.5 still counts as on, while -80 and -100 are off.
  struct Case {
    float sounds, musics;
    bool soundOn, musicOn;
    float soundSlider;
  } cases[] = {{-30, -80, true, false, -30},
               {-80, -45.5f, false, true, -80},
               {0, -79.5f, true, true, 0},
               // Below the slider's range: the slider shows its end, the store keeps the level.
               {-100, -10, false, true, -80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sounds);
    prefs().setFloat("sounds", c.sounds);
    prefs().setFloat("musics", c.musics);
    MainMenu& m = openMenu();
    // A frame is run so that a late write from the controls would also be caught by the checks
    // below.
    frames(1);
    EXPECT_EQ(prefs().getFloat("sounds"), c.sounds);
    EXPECT_EQ(prefs().getFloat("musics"), c.musics);
    EXPECT_EQ(mixer(m, "sounds"), c.sounds);
    EXPECT_EQ(mixer(m, "musics"), c.musics);
    EXPECT_EQ(m.soundSlider->value, c.soundSlider);
    EXPECT_EQ(m.musicSlider->value, c.musics);
    EXPECT_EQ(m.soundToggle->isOn, c.soundOn);
    EXPECT_EQ(m.musicToggle->isOn, c.musicOn);
  }
}

TEST_F(MenuSettings, SliderThenSwitchOffAndOnStoresMinusThirtyMinusEightyZero) {
  MainMenu& m = openMenu();
  // The order matters: the slider moves first, so that switching off and on has a level of -30 it
  // could wrongly return to. Off stores -80 and on stores 0.
  struct Step {
    const char* what;
    float expected;
  } steps[] = {{"slider", -30}, {"off", -80}, {"on", 0}};
  // Sound and music go through the same steps, each pair of controls matched with the key that
  // names both its stored value and its mixer parameter.
  for (auto [controls, key] : {std::pair{std::pair{m.soundSlider, m.soundToggle}, "sounds"},
                               std::pair{std::pair{m.musicSlider, m.musicToggle}, "musics"}}) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(key) + " " + s.what);
      if (std::string(s.what) == "slider")
        controls.first->set(-30);
      else
        controls.second->set(std::string(s.what) == "on");
      EXPECT_EQ(prefs().getFloat(key), s.expected);
      EXPECT_EQ(mixer(m, key), s.expected);
    }
    EXPECT_EQ(controls.first->value, -30.0f) << "switching on restores full volume, not the slider's level";
  }
}

TEST_F(MenuSettings, MusicButtonTwiceReturnsEveryIndicatorAndTheAudio) {
  MainMenu& m = openMenu();
  AudioSystem& audio = *rt().services.audio;
  GameObject* button = find("MusicButton");
  ASSERT_NE(button, nullptr);
  button->getComponent<Button>()->click();
  EXPECT_FALSE(PlaySelection::isMusic);
  // The switch pauses the whole audio system and does not touch the mixer levels.
  EXPECT_TRUE(audio.globalPause());
  // The indicators read the other way round from their names: soundOn shows while the music is
  // off, SoundOff while it plays.
  EXPECT_TRUE(m.soundOn->activeSelf());
  EXPECT_FALSE(m.SoundOff->activeSelf());
  // The switch is not stored but lasts the process: the next menu visit shows it.
  MainMenu& again = openMenu();
  EXPECT_TRUE(again.soundOn->activeSelf());
  // The button is looked up again because the earlier pointer belongs to the menu that was
  // replaced.
  find("MusicButton")->getComponent<Button>()->click();
  EXPECT_TRUE(PlaySelection::isMusic);
  EXPECT_FALSE(audio.globalPause());
  EXPECT_FALSE(again.soundOn->activeSelf());
  EXPECT_TRUE(again.SoundOff->activeSelf());
}

TEST_F(MenuSettings, RatingPaysOnceAndOpensTheStorePageEveryTime) {
  MainMenu& m = openMenu();
  GameObject* rate = find("RateButton");
  rate->getComponent<Button>()->click();
  EXPECT_EQ(prefs().getInt("coins"), 500);
  // This stored mark is what keeps the second click from paying again; the page is opened
  // regardless of it.
  EXPECT_EQ(prefs().getInt("rewardRate"), 1);
  EXPECT_FALSE(m.rateRewardCoin->activeSelf());
  rate->getComponent<Button>()->click();
  EXPECT_EQ(prefs().getInt("coins"), 500);
  ASSERT_EQ(opened().size(), 2u);
  EXPECT_EQ(opened()[0], setting("gamePage"));
  EXPECT_EQ(opened()[1], setting("gamePage"));
  EXPECT_FALSE(openMenu().rateRewardCoin->activeSelf()) << "the badge stays hidden after a restart";
}

TEST_F(MenuSettings, LinksOpenTheConfiguredPagesAndNothingButWebAddresses) {
  MainMenu& m = openMenu();
  // These are called directly, not through their buttons. rateUs() opens the page without the
  // gift, which is why the coins are still 0 at the end.
  m.rateUs();
  m.More();
  m.AD();
  m.AD2();
  m.OpenURL("https://example.com/quorvel");
  // The list covers other schemes, a space inside a web address, plain text and an empty string;
  // none of them may reach the device.
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "https://a b", "; rm -rf ~", ""})
    m.OpenURL(bad);
  std::vector<std::string> expected = {setting("gamePage"), setting("developerPage"), setting("otherGame1"),
                                       setting("otherGame2"), "https://example.com/quorvel"};
  EXPECT_EQ(opened(), expected);
  EXPECT_EQ(prefs().getInt("coins"), 0) << "only the rate button pays";
  EXPECT_EQ(ContentLibrary::settingText("/links/gamePage").rfind("https://", 0), 0u);
}

TEST_F(MenuSettings, PromotionsCycleThroughThreePicturesEveryFiveSeconds) {
  MainMenu& m = openMenu();
  using V = std::vector<int>;
  EXPECT_EQ(promoShown(m), V(4, 0));
  // The times count from the opening of the menu and lie 0.1 s before or after a change. After
  // picture 2 the rotation wraps, so 15.1 s shows 0 again.
  struct Step {
    float at;
    int picture;
  } steps[] = {{4.9f, 0}, {5.1f, 1}, {9.9f, 1}, {10.1f, 2}, {15.1f, 0}, {20.1f, 1}};
  float t = 0;
  for (const Step& s : steps) {
    // Only the difference to the previous step is played, so the clock reaches each absolute time
    // in turn.
    seconds(s.at - t);
    t = s.at;
    EXPECT_EQ(promoShown(m), V(4, s.picture)) << "at " << s.at << " s";
    EXPECT_EQ(m.currentPromoID, s.picture);
  }
  // Starting the rotation again keeps a single pending change.
  m.SetAdpromo(m.currentPromoID);
  // The old change was due 4.9 s from here and the restarted one is due at 5 s. If both were
  // pending, the picture would advance twice, from 1 past 2 to 0.
  seconds(5.0f);
  EXPECT_EQ(m.currentPromoID, 2);
  // A tap on a picture opens its page.
  m.AdPromo1[2]->getComponent<Button>()->click();
  EXPECT_EQ(opened().size(), 1u);
}

TEST_F(MenuSettings, TheVideoButtonAsksTheAdManagerAndAWatchedVideoPaysIntoTheLabel) {
  // The manager comes with the splash scene and stays.
  rt().loadSceneNow(rt().sceneIndex("splash"));
  rt().runPendingStarts();
  // The tests play the ad network themselves through this scripted one: nothing loads, pays or
  // closes until they send the event.
  auto* sdk = dynamic_cast<ScriptedAdSdk*>(rt().services.ads->sdk.get());
  ASSERT_NE(sdk, nullptr);
  MainMenu& m = openMenu();
  // The menu's start puts the small banner at the top.
  _ads_manager* ads = _ads_manager::Instance();
  ASSERT_NE(ads, nullptr);
  ASSERT_TRUE(ads->smallBannerObject());
  EXPECT_EQ(ads->smallBannerObject()->getComponent<BannerInfo>()->position, "top");
  // The video has to be loaded before the button is pressed, so that the press can show it at
  // once.
  sdk->videoEvent("loaded");
  frames(1);
  EXPECT_TRUE(ads->SmallBannerView->visible()) << "once its ad has loaded";
  // Either state will do: no large banner was ever made, or there is one and it is hidden.
  EXPECT_TRUE(!ads->LargeBannerView || !ads->LargeBannerView->visible());
  find("VideoButton")->getComponent<Button>()->click();
  ASSERT_NE(sdk->currentVideo, nullptr);
  EXPECT_TRUE(sdk->currentVideo->showing);
  // The order is that of a video watched to the end: the reward is earned first, then the video
  // closes. The coins reach the label in the next frame.
  sdk->videoEvent("earned");
  sdk->videoEvent("closed");
  frames(1);
  EXPECT_EQ(m.coinText->text, "250");
  m.bannerShow(true);  // does nothing
}

TEST_F(MenuSettings, TheVideoButtonWithoutAnAdManagerOnlySaysSo) {
  MainMenu& m = openMenu();
  // The menu brings a manager of its own; take it away.
  ASSERT_NE(_ads_manager::Instance(), nullptr);
  // The object is gone only after a frame has run, so Instance() is checked after that.
  rt().destroy(_ads_manager::Instance()->gameObject());
  frames(1);
  ASSERT_EQ(_ads_manager::Instance(), nullptr);
  size_t before = log().all().size();
  find("VideoButton")->getComponent<Button>()->click();
  // Exactly one new line is required, which also makes sure that the last line read below is the
  // one from this click.
  ASSERT_EQ(log().all().size(), before + 1);
  EXPECT_NE(log().all().back().find("no live ad manager"), std::string::npos);
  frames(1);
  EXPECT_EQ(m.coinText->text, "0");
}

TEST_F(MenuSettings, ExitSendsTheAppToTheBackgroundThroughTheActivity) {
  auto recording = std::make_shared<RecordingAndroidBridge>();
  // The recording bridge notes each call and passes it on to the bridge it wraps. The cast relies
  // on that inner one being the desktop bridge, whose hook lets the test count the calls that get
  // through.
  auto& desktop = static_cast<DesktopAndroidBridge&>(recording->inner());
  int minimised = 0;
  desktop.moveTaskToBack = [&] { ++minimised; };
  // The bridge is replaced before the menu opens, so the exit button can only reach the recording
  // one.
  rt().services.android = recording;
  openMenu();
  find("ExitButton")->getComponent<Button>()->click();
  // The list is compared whole and in order: the current activity is fetched first and then told
  // to move back, with no further call in between or after.
  std::vector<std::string> expected = {"getStatic com.quorvel.runtime.PlayerActivity.currentActivity",
                                       "call android.app.Activity.moveTaskToBack(true)"};
  EXPECT_EQ(recording->calls, expected);
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(rt().activeSceneName(), "MainMenu") << "not ended";
}

}  // namespace
}  // namespace qv
