// How a level ends and what it pays, and the pause and navigation actions.
#include <gtest/gtest.h>

#include "game/vehicle/EngineSound.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/services/Analytics.h"
#include "platform/services/Device.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Runs the shipped level scene to an end, by completing, failing or leaving it, and checks what is
// stored, paid, shown and loaded. Most tests start a run with play(), override the level number or
// the clock, call the game manager directly, and then step time past its delays: three seconds
// before an end panel, 1.5 s of grace after a hit, 0.2 s before a pause freezes. Those overrides
// must come after play() and before finish(), because the rewards are worked out inside Complete.
// Coins, progress and times persist across the runs of one test, so tests that loop set what they
// depend on again for each case.
class Outcome : public GameFixture {
 protected:
  std::string text(const Ref<Text>& t) { return t ? t->text : "<none>"; }
  /// Completes as the finish trigger does: Complete, then the flag.
  void finish(GameManager& gm) {
    gm.Complete();
    gm.isCompleted = true;
  }
};

// The cases stand on both sides of each limit: levels 100 and 200 raise the level reward, and 30 s
// and 60 s lower the time reward. A limit belongs to the far side, so exactly 30 s already pays
// the smaller bonus.
TEST_F(Outcome, RewardTablesAtTheirBoundaries) {
  struct Case {
    int level;
    float secs;
    bool first;
    int levelReward, timeReward;
  } cases[] = {
      {99, 10, true, 50, 150},   {100, 10, true, 75, 150},   {199, 10, true, 75, 150},
      {200, 10, true, 100, 150}, {99, 10, false, 25, 50},    {100, 10, false, 50, 50},
      {199, 10, false, 50, 50},  {200, 10, false, 75, 50},   {5, 29.99f, true, 50, 150},
      {5, 30.0f, true, 50, 100}, {5, 59.99f, true, 50, 100}, {5, 60.0f, true, 50, 50},
      {5, 30.0f, false, 25, 10}, {5, 29.99f, false, 25, 50},
  };
  for (const auto& c : cases) {
    GameManager& gm = play(1, 1);
    // The scene stays level 1-01; only the number the rewards are worked out from changes, so a
    // case can use level 200 without loading it.
    PlaySelection::_current_level = c.level;
    // A completion counts as the first when the stored progress is below the level. For level 100,
    // a stored 99 pays 75 and a stored 100 pays the repeat reward of 50.
    prefs().setInt("levels1", c.first ? c.level - 1 : c.level);
    prefs().setInt("coins", 1000);
    gm.secs = c.secs;
    finish(gm);
    SCOPED_TRACE("level " + std::to_string(c.level) + " at " + std::to_string(c.secs) +
                 (c.first ? " first" : " again"));
    EXPECT_EQ(text(gm.coinText), std::to_string(c.levelReward));
    EXPECT_EQ(text(gm.CompleteSecsRewardText), std::to_string(c.timeReward));
    // Level 100 done for the first time in 10 s pays 75 + 150, so the store goes from 1000 to
    // 1225.
    EXPECT_EQ(prefs().getInt("coins"), 1000 + c.levelReward + c.timeReward);
    EXPECT_EQ(gm.tempo, c.levelReward + c.timeReward);
    EXPECT_EQ(prefs().getInt("levels1"), c.level) << "progress holds the highest level completed";
  }
}

TEST_F(Outcome, AFirstCompletionStoresPaysCountsUpAndAsksForARating) {
  prefs().setInt("levels1", 4);
  GameManager& gm = play(1, 2);
  PlaySelection::_current_level = 5;
  gm.secs = 25;
  finish(gm);
  EXPECT_FALSE(gm._HUD->activeSelf());
  // Progress 4 makes level 5 a first completion, worth 50, and 25 s is under the 30 s limit, worth
  // 150.
  EXPECT_EQ(prefs().getInt("coins"), 200);
  EXPECT_EQ(prefs().getInt("levels1"), 5);
  // The key follows the overridden level, not the scene that was loaded: level 5 of mode 1 is
  // stored under a name ending in 4, one below its number.
  EXPECT_EQ(prefs().getString("level14"), "00:25");
  EXPECT_EQ(text(gm.TotalCointText), "200");
  EXPECT_EQ(text(gm.CompleteSecsText), "00:25");
  EXPECT_TRUE(gm.adButton->activeSelf());
  EXPECT_TRUE(SaveData::is_game_completed);
  // The start event of the run is waiting in the same queue, so the completion event is looked for
  // at the end of it.
  auto events = rt().services.analytics->drain();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().name, "level_complete1");
  EXPECT_EQ(events.back().values.at("level_index").toInt(), 5);

  seconds(2.95f);
  EXPECT_FALSE(gm._level_complete_panel->activeSelf()) << "the panel waits three seconds";
  std::vector<std::string> shown;
  // Samples the counter once a frame for four seconds and keeps a text only when it differs from
  // the one before. The list is then the sequence the player sees: the text before the count, 5,
  // further steps up to 205, then 200.
  for (int i = 0; i < 60 * 4; ++i) {
    frames(1);
    std::string t = text(gm.TotalRewardText);
    if (shown.empty() || shown.back() != t) shown.push_back(t);
  }
  EXPECT_TRUE(gm._level_complete_panel->activeSelf());
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1], "5");
  EXPECT_EQ(shown[shown.size() - 2], "205") << "the counter passes the total by one step";
  EXPECT_EQ(shown.back(), "200") << "then settles on it";
  EXPECT_TRUE(gm.rateUsPanel->activeSelf()) << "level 5 is a multiple of five";
  auto* anim = gm._level_complete_panel->getComponent<Animator>();
  EXPECT_EQ(anim->triggerHistory().back(), "go");
}

TEST_F(Outcome, ARepeatedCompletionPaysLessAndOverwritesTheTime) {
  prefs().setInt("levels1", 5);
  prefs().setString("level14", "00:25");
  GameManager& gm = play(1, 1);
  PlaySelection::_current_level = 5;
  gm.secs = 45;
  finish(gm);
  // A repeat of a level below 100 pays 25, and 45 s falls between 30 and 60, which pays 10 on a
  // repeat.
  EXPECT_EQ(prefs().getInt("coins"), 35);
  EXPECT_EQ(prefs().getInt("levels1"), 5);
  EXPECT_EQ(prefs().getString("level14"), "00:45") << "slower or not, the latest time is kept";
}

TEST_F(Outcome, TheRatingPromptOpensOnEveryFifthLevelUntilRated) {
  struct Case {
    int level;
    int rate;
    bool prompt;
  } cases[] = {{5, 0, true}, {10, 0, true}, {4, 0, false}, {5, 1, false}};
  for (const auto& c : cases) {
    prefs().setInt("rate", c.rate);
    GameManager& gm = play(1, 1);
    PlaySelection::_current_level = c.level;
    finish(gm);
    // Just past the three-second wait for the complete panel, which is when the prompt is decided.
    seconds(3.2f);
    EXPECT_EQ(gm.rateUsPanel->activeSelf(), c.prompt) << "level " << c.level << " rate " << c.rate;
  }
}

// Two values follow a hit at different times. The text drops to 1 at once, while chances_left
// stays at 2 until the grace ends, so code that reads chances_left during the grace still sees the
// old count.
TEST_F(Outcome, AHitCountsAfterItsGraceEnds) {
  GameManager& gm = play(1, 1);
  auto* hit = gm.totaledCar->getComponent<Animator>();
  ASSERT_EQ(gm.chances_left, 2);
  gm.isdeduct = false;
  gm.ChanceDeducted();
  EXPECT_EQ(text(gm.ChancesText), "1") << "what the player has left after this hit";
  EXPECT_TRUE(hit->GetBool("hit"));
  // This wait and the next one bracket the grace: at 1.45 s it is still running, at 1.55 s it is
  // over.
  seconds(1.45f);
  EXPECT_FALSE(gm.isdeduct);
  EXPECT_EQ(gm.chances_left, 2);
  seconds(0.1f);
  EXPECT_TRUE(gm.isdeduct);
  EXPECT_EQ(gm.chances_left, 1);
  EXPECT_FALSE(hit->GetBool("hit"));
  gm.InstantiateWarningSign({1, 2, 3});
  GameObject* sign = find("WarningSign");
  ASSERT_NE(sign, nullptr);
  EXPECT_LT(distance(sign->position(), {1, 2, 3}), 1e-4f);
}

TEST_F(Outcome, FailingShowsTheFailPanelAfterThreeSeconds) {
  GameManager& gm = play(1, 1);
  // The completed flag and the half speed are set to the opposite of what a failure leaves, so the
  // checks below show that Fail itself resets both.
  SaveData::is_game_completed = true;
  rt().time.timeScale = 0.5f;
  gm.isFailed = true;
  gm.Fail();
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1.0f);
  EXPECT_FALSE(gm._HUD->activeSelf());
  EXPECT_FALSE(SaveData::is_game_completed);
  seconds(2.9f);
  EXPECT_FALSE(gm._level_fail_panel->activeSelf());
  seconds(0.2f);
  EXPECT_TRUE(gm._level_fail_panel->activeSelf());
  // With the panel hidden again, only the second Fail can bring it back.
  gm._level_fail_panel->setActive(false);
  gm.Fail();  // a mine may fail the level again
  seconds(3.1f);
  EXPECT_TRUE(gm._level_fail_panel->activeSelf());
}

TEST_F(Outcome, PauseFreezesAfterAFifthOfASecondAndResumeRestores) {
  GameManager& gm = play(1, 1);
  AudioSource* engine = gm._vehicles->getComponentInChildren<AudioSource>();
  // A car without an audio source gets one here, so that the pause has a sound to stop and the
  // resume one to restart.
  if (!engine) engine = gm._vehicles->addComponent<AudioSource>();
  engine->Play();
  gm._buttons("pause");
  EXPECT_TRUE(gm._level_pause_panel->activeSelf());
  EXPECT_TRUE(engine->isPaused());
  // The panel and the silence come at once, but game time runs on for another 0.2 s before the
  // freeze.
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1.0f);
  seconds(0.25f);
  EXPECT_FLOAT_EQ(rt().time.timeScale, 0.0f);
  seconds(1);
  gm._buttons("resume");
  EXPECT_FLOAT_EQ(rt().time.timeScale, 1.0f);
  EXPECT_FALSE(gm._level_pause_panel->activeSelf());
  EXPECT_TRUE(engine->isPlaying());
}

TEST_F(Outcome, LeavingThePauseBeforeItFreezesCancelsTheFreeze) {
  struct Case {
    const char* action;
    const char* scene;
  } cases[] = {{"resume", "GamePlay"}, {"restart", "GamePlay"}, {"home", "MainMenu"}, {"next", "GamePlay"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    rt().time.timeScale = 1;  // whatever the case before left
    GameManager& gm = play(1, 1);
    // The reference gm must not be used once the scene has been replaced. The Ref turns false when
    // its run is destroyed, which is how the test tells a fresh run from the old one.
    Ref<GameManager> old(&gm);
    gm._buttons("pause");
    frames(11);  // the freeze is due 0.2 s after the pause: in the next frame
    ASSERT_FLOAT_EQ(rt().time.timeScale, 1.0f);
    gm._buttons(c.action);
    // Long enough for a freeze that was left pending to strike, and for the new scene to load and
    // start its clock.
    seconds(1);
    EXPECT_FLOAT_EQ(rt().time.timeScale, 1.0f) << "nothing freezes the game after the press";
    EXPECT_EQ(rt().activeSceneName(), c.scene);
    if (std::string(c.action) == "resume") {
      EXPECT_FALSE(gm._level_pause_panel->activeSelf());
      // The clock stands still behind the pause panel, so nearly all of this comes from the second
      // after the resume.
      EXPECT_GT(gm.secs, 0.9f) << "the clock runs on";
    } else if (std::string(c.scene) == "GamePlay") {
      ASSERT_NE(GameManager::_instance, nullptr);
      EXPECT_FALSE(old) << "a fresh run";
      EXPECT_GT(GameManager::_instance->secs, 0.3f) << "and its clock runs";
    }
  }
}

TEST_F(Outcome, FallingOffTheLevelFailsTheRunAsAFatalHitDoes) {
  // Counts how often a clip was started as a one-shot since the log began; the engine's looping
  // sound is not among them.
  auto sounds = [&](const std::string& clip) {
    int n = 0;
    for (const auto& e : rt().services.audio->all())
      if (e.clip == clip && e.kind == "oneshot") ++n;
    return n;
  };
  GameManager& gm = play(1, 1);
  SaveData::is_game_completed = true;
  GameObject* car = gm._vehicles.get();
  AudioSource* engine = EngineSound::Instance->gameObject()->getComponent<AudioSource>();
  seconds(2);  // past the engine's switch to its loop
  ASSERT_TRUE(engine->isPlaying());
  // Rolling off the near edge of the lot, 10 m behind the start: outside
  // its fence, which stands on that edge.
  car->setPosition(car->position() + Vec3{0, 0.2f, -12.5f});
  car->getComponent<Rigidbody>()->setVelocity(car->forward() * -3.0f);
  // The device keeps a running total, so the crash is checked as one more than this.
  const int buzz = rt().services.device->vibrationCount();
  float fellAt = -1;
  // Steps one frame at a time and notes the height in the very frame the run fails. The fall must
  // be deeper than kFallDepth but by less than 2 m, which a late check would miss. Five seconds is
  // the limit if it never fails.
  for (int i = 0; i < 60 * 5 && !gm.isFailed; ++i) {
    frames(1);
    if (gm.isFailed) fellAt = car->position().y;
  }
  ASSERT_TRUE(gm.isFailed) << "the car is at y " << car->position().y;
  EXPECT_LT(fellAt, -GameManager::kFallDepth);
  EXPECT_GT(fellAt, -GameManager::kFallDepth - 2) << "it fails as soon as it is clearly below the level";
  EXPECT_FALSE(gm.isdeduct);
  EXPECT_FALSE(gm._HUD->activeSelf());
  EXPECT_FALSE(SaveData::is_game_completed);
  EXPECT_FALSE(engine->isPlaying());
  EXPECT_TRUE(car->getComponent<Rigidbody>()->isKinematic) << "the car freezes where it is";
  EXPECT_EQ(sounds("crash"), 1);
  EXPECT_EQ(rt().services.device->vibrationCount(), buzz + 1);
  // The clock and the position are taken right after the failure and compared again 3.1 s later,
  // when the fail panel is up.
  const float secs = gm.secs;
  const Vec3 frozen = car->position();
  seconds(0.6f);
  EXPECT_EQ(sounds("game_over"), 1);
  seconds(2.5f);
  EXPECT_TRUE(gm._level_fail_panel->activeSelf());
  EXPECT_EQ(gm.secs, secs) << "the clock stops";
  EXPECT_LT(distance(car->position(), frozen), 1e-3f);
  EXPECT_EQ(sounds("crash"), 1) << "it fails once";
}

TEST_F(Outcome, NavigationLoadsTheRightScenes) {
  // One run is started just to read how many levels mode 2 has, so the cases at its end follow the
  // scene when levels are added.
  const int last2 = static_cast<int>(play(2, 1).Levels2.size());
  struct Case {
    const char* action;
    int mode, level;
    const char* scene;
    int levelAfter;
  } cases[] = {
      {"restart", 1, 1, "GamePlay", 1},
      {"home", 1, 2, "MainMenu", 2},
      {"next", 1, 1, "GamePlay", 2},
      {"next", 2, last2 - 1, "GamePlay", last2},
      {"next", 2, last2, "MainMenu", last2 + 1},  // past the last level of the mode
  };
  for (const auto& c : cases) {
    GameManager& gm = play(c.mode, c.level);
    Ref<GameManager> old(&gm);
    rt().time.timeScale = 0;  // leaving always unpauses
    gm._buttons(c.action);
    EXPECT_FLOAT_EQ(rt().time.timeScale, 1.0f);
    EXPECT_TRUE(gm._loading_panel->activeSelf());
    // The time scale and the loading panel change with the press itself; the scene needs this
    // short wait before it is replaced.
    seconds(0.6f);
    EXPECT_EQ(rt().activeSceneName(), c.scene) << c.action;
    EXPECT_EQ(PlaySelection::_current_level, c.levelAfter) << c.action;
    if (std::string(c.scene) == "GamePlay") {
      ASSERT_NE(GameManager::_instance, nullptr);
      EXPECT_FALSE(old) << "a fresh level run replaces the old one";
      EXPECT_EQ(GameManager::_instance->chances_left, 2);
      EXPECT_FALSE(GameManager::_instance->isCompleted);
    }
  }
}

TEST_F(Outcome, RatingStoresItAndOpensTheGamesPage) {
  GameManager& gm = play(1, 1);
  gm.rateUsPanel->setActive(true);
  gm._buttons("rate");
  EXPECT_EQ(prefs().getInt("rate"), 1);
  EXPECT_FALSE(gm.rateUsPanel->activeSelf());
  ASSERT_EQ(rt().services.device->openedURLs().size(), 1u);
  // rfind with position 0 matches only at the start of the string, so this checks that the address
  // begins with https and leaves the rest open.
  EXPECT_EQ(rt().services.device->openedURLs()[0].rfind("https://", 0), 0u);
  gm._buttons("no such action");  // does nothing
  EXPECT_EQ(rt().activeSceneName(), "GamePlay");
}

TEST_F(Outcome, DoublingPaysTwiceTheShownRewardOnce) {
  prefs().setInt("levels1", 4);
  GameManager& gm = play(1, 1);
  PlaySelection::_current_level = 5;
  gm.secs = 25;
  finish(gm);
  // Three seconds until the panel opens, then time for the count-up to settle, because Reward2
  // pays from the number on screen at that moment.
  seconds(3 + 2.5f);
  ASSERT_EQ(text(gm.TotalRewardText), "200");
  gm.Reward2();
  EXPECT_EQ(text(gm.TotalRewardText), "400");
  EXPECT_EQ(prefs().getInt("coins"), 600) << "200 at completion and 400 for the video";
  EXPECT_EQ(text(gm.TotalCointText), "600");
  EXPECT_FALSE(gm.adButton->activeSelf());
}

TEST_F(Outcome, DoublingDuringTheCountUpDoublesWhatIsShownThenTheCountGoesOn) {
  prefs().setInt("levels1", 4);
  GameManager& gm = play(1, 1);
  PlaySelection::_current_level = 5;
  gm.secs = 25;
  finish(gm);
  seconds(3.3f);
  // The count is caught midway and its exact value is left open. If it reads 90, Reward2 adds 180
  // to the 200 already paid and the store holds 380, although the counter still runs on to 200.
  int shown = std::stoi(text(gm.TotalRewardText));
  ASSERT_GT(shown, 0);
  ASSERT_LT(shown, 200);
  gm.Reward2();
  EXPECT_EQ(prefs().getInt("coins"), 200 + 2 * shown);
  seconds(3);
  EXPECT_EQ(text(gm.TotalRewardText), "200") << "the count-up still ends on the completion reward";
}

TEST_F(Outcome, GoingOnAfterAFailureStartsTheNextLevel) {
  GameManager& gm = play(1, 1);
  gm.isFailed = true;
  gm.Fail();
  seconds(3.1f);
  // Reward1 leads from the failed level to the one after it, here from 1 to 2, without a
  // completion in between.
  gm.Reward1();
  seconds(0.6f);
  EXPECT_EQ(rt().activeSceneName(), "GamePlay");
  EXPECT_EQ(PlaySelection::_current_level, 2);
  EXPECT_NE(find("Level_1_02"), nullptr);
}

}  // namespace
}  // namespace qv
