// The start of a level run and its driving controls, on the shipped scene.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/vehicle/CarBase.h"
#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/services/Analytics.h"
#include "platform/ui/RichText.h"
#include "session/ClockText.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Checks what a level run sets up as it starts (level, car, sign, help, speed mode, control
// scheme, clock) and how the driving buttons change it. Speed mode and first-run help are kept in
// the stored preferences, while control scheme, gear and pedals are static members of the game
// manager, so each can reach the next run by its own path. Several tests therefore call play() a
// second time and look at what carried over and what was reset. Anything a run reads at its start
// has to be set before play().
class LevelStart : public GameFixture {
 protected:
  float carDrag(GameManager& gm) { return gm._vehicles->getComponent<Rigidbody>()->drag; }
  std::string bannerText(GameManager& gm) { return gm.SpeedInfoBar->child(0)->getComponent<Text>()->text; }
};

TEST_F(LevelStart, SpawnsTheLevelOfTheSelectedModeAndTheCarOnItsStartPoint) {
  struct Case {
    int mode, level;
    const char* root;
  } cases[] = {{1, 1, "Level_1_01"}, {1, 2, "Level_1_02"}, {2, 1, "Level_2_01"}, {2, 2, "Level_2_02"}};
  for (const auto& c : cases) {
    GameManager& gm = play(c.mode, c.level, 1);
    GameObject* level = find(c.root);
    ASSERT_NE(level, nullptr) << c.root;
    // The first child of a level's root is its start point, which gives both the place and the
    // heading of the car.
    GameObject* start = level->child(0);
    ASSERT_TRUE(gm._vehicles);
    EXPECT_EQ(gm._vehicles->name, "Car01");
    EXPECT_LT(distance(gm._vehicles->position(), start->position()), 1e-4f);
    EXPECT_LT(angleBetween(gm._vehicles->rotation(), start->rotation()), 0.01f);
  }
}

TEST_F(LevelStart, TheLevelSignLiesFlatOnTheStartPointWithTheLevelNumber) {
  GameManager& gm = play(1, 2);
  GameObject* sign = find("LevelNumberSign");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->child(0)->getComponent<Text>()->text, "Level <size=125><color=red>2</color></size>");
  // The label carries size and colour tags around the number; with the tags stripped it reads as
  // the player sees it.
  EXPECT_EQ(stripRichText(sign->child(0)->getComponent<Text>()->text), "Level 2");
  GameObject* start = find("Level_1_02")->child(0);
  EXPECT_LT(distance(sign->position(), start->position() + Vec3{0, 0.025f, 0}), 1e-4f);
  // Pitched 90 degrees: its face (forward) points at the ground.
  EXPECT_LT(distance(sign->forward(), {0, -1, 0}), 1e-3f);
  (void)gm;
}

TEST_F(LevelStart, FirstRunHelpShowsOnceAndClosesAfterThreeSeconds) {
  GameManager& gm = play(1, 1);
  EXPECT_TRUE(gm.SpeedInfo2->activeSelf());
  EXPECT_TRUE(gm.HelpingHand->activeSelf());
  // The mark is stored as soon as the help appears, not when it closes, so a run left early still
  // counts as the first one.
  EXPECT_EQ(prefs().getInt("FirstTime"), 1);
  seconds(2.9f);
  EXPECT_TRUE(gm.SpeedInfo2->activeSelf());
  seconds(0.2f);
  EXPECT_FALSE(gm.SpeedInfo2->activeSelf());
  EXPECT_FALSE(gm.HelpingHand->activeSelf());

  GameManager& again = play(1, 1);
  EXPECT_FALSE(again.SpeedInfo2->activeSelf()) << "the second run of an installation shows no help";
}

TEST_F(LevelStart, TheSpeedButtonHidesTheHelpAndCyclesModesThatCarryOver) {
  GameManager& gm = play(1, 1);
  EXPECT_EQ(gm.Setspeed, 0);
  EXPECT_FLOAT_EQ(carDrag(gm), 2.5f);
  EXPECT_EQ(bannerText(gm), "NORMAL MODE");
  gm.AdjustSpeed();
  EXPECT_FALSE(gm.SpeedInfo2->activeSelf()) << "pressing speed hides the help at once";
  struct Step {
    int mode;
    float drag;
    const char* text;
  } cycle[] = {
      {1, 1.5f, "FAST MODE"}, {2, 0.75f, "TURBO MODE"}, {0, 2.5f, "NORMAL MODE"}, {1, 1.5f, "FAST MODE"}};
  // The first press was made above, so the first row is checked without another. The four rows go
  // through fast, turbo and normal and back to fast, which covers the wrap from mode 2 to 0.
  for (size_t i = 0; i < std::size(cycle); ++i) {
    if (i > 0) gm.AdjustSpeed();
    EXPECT_EQ(gm.Setspeed, cycle[i].mode);
    EXPECT_FLOAT_EQ(carDrag(gm), cycle[i].drag);
    EXPECT_EQ(bannerText(gm), cycle[i].text);
    EXPECT_EQ(prefs().getInt("speedSet"), cycle[i].mode);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gm.SpeedImage[k]->activeSelf(), k == cycle[i].mode);
  }
  auto* anim = gm.SpeedInfoBar->getComponent<Animator>();
  ASSERT_GE(anim->triggerHistory().size(), 2u);
  // A press sends stop and then play. The stop comes first so that a banner still showing starts
  // again from its beginning.
  EXPECT_EQ(anim->triggerHistory()[anim->triggerHistory().size() - 2], "stop");
  EXPECT_EQ(anim->triggerHistory().back(), "play");

  GameManager& next = play(1, 2);
  // The cycle ended on mode 1, and that stored value is what the new run applies to its car,
  // banner and drag.
  EXPECT_EQ(next.Setspeed, 1) << "the next level run applies the stored mode";
  EXPECT_FLOAT_EQ(carDrag(next), 1.5f);
  EXPECT_EQ(bannerText(next), "FAST MODE");
}

TEST_F(LevelStart, TheControlButtonCyclesSchemesAndTheSchemeOutlivesTheLevel) {
  GameManager& gm = play(1, 1);
  GameObject* controls = gm.ControlsUI.get();
  GameObject* hudGroup = gm._HUD->child(1);
  // The three groups under the controls object are steering wheel, buttons and tilt, in the same
  // order as the values of Control.
  auto shown = [&] {
    return std::vector<bool>{controls->child(0)->activeSelf(), controls->child(1)->activeSelf(),
                             controls->child(2)->activeSelf()};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  gm.ChangeControl();
  EXPECT_EQ(GameManager::control_type, Control::IsButtons);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(hudGroup->activeSelf());
  gm.ChangeControl();
  EXPECT_EQ(GameManager::control_type, Control::IsTilt);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(hudGroup->activeSelf()) << "HUD child 1 hides only under tilt";

  // The new scene comes with its own controls, so the run has to switch them to the scheme that
  // was kept; the static value alone would not show the tilt group.
  GameManager& next = play(1, 2);
  EXPECT_EQ(GameManager::control_type, Control::IsTilt);
  EXPECT_FALSE(next._HUD->child(1)->activeSelf());
  EXPECT_TRUE(next.ControlsUI->child(2)->activeSelf());
  next.ChangeControl();
  EXPECT_EQ(GameManager::control_type, Control::IsSteering);
  EXPECT_TRUE(next._HUD->child(1)->activeSelf());
  EXPECT_TRUE(next.ControlsUI->child(0)->activeSelf());
  EXPECT_FALSE(next.ControlsUI->child(2)->activeSelf());
}

TEST_F(LevelStart, ARunShowsTheControlsOfTheCurrentSchemeOnly) {
  for (Control scheme : {Control::IsSteering, Control::IsButtons, Control::IsTilt}) {
    // Set directly on the static member before play(), so this tests the set-up at the start of a
    // run and not the switching by the button.
    GameManager::control_type = scheme;
    GameManager& gm = play(1, 1);
    // The value of the scheme doubles as the index of its group, so reordering Control or the
    // children of the controls object breaks this match.
    const int current = static_cast<int>(scheme);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(gm.ControlsUI->child(k)->activeSelf(), k == current)
          << "scheme " << current << ", group " << k;
    EXPECT_EQ(gm._HUD->child(1)->activeSelf(), scheme != Control::IsTilt) << "scheme " << current;
  }
}

TEST_F(LevelStart, TheSpeedBannerShowsAtTheStartAndAtEveryPress) {
  GameManager& gm = play(1, 1);
  auto alpha = [&] { return gm.SpeedInfoBar->getComponent<Image>()->color.a; };
  seconds(1);
  EXPECT_FLOAT_EQ(alpha(), 1.0f) << "the level start shows the banner";
  EXPECT_EQ(bannerText(gm), "NORMAL MODE");
  seconds(2);
  EXPECT_FLOAT_EQ(alpha(), 0.0f) << "and it fades out after its clip";

  gm.AdjustSpeed();
  seconds(1);
  EXPECT_FLOAT_EQ(alpha(), 1.0f) << "a press shows it again";
  EXPECT_EQ(bannerText(gm), "FAST MODE");
  gm.AdjustSpeed();  // pressed again while it shows: it starts over
  // This is 2.9 s after the first press and 1.9 s after the second. The last check shows a banner
  // gone 2.9 s after its press, so full alpha here means the second press restarted it.
  seconds(1.9f);
  EXPECT_FLOAT_EQ(alpha(), 1.0f);
  EXPECT_EQ(bannerText(gm), "TURBO MODE");
  seconds(1);
  EXPECT_FLOAT_EQ(alpha(), 0.0f);
}

TEST_F(LevelStart, ButtonSteeringEasesTowardTheHeldDirection) {
  GameManager& gm = play(1, 1);
  gm.ChangeControl();  // buttons
  gm.GetLR(1);
  frames(60);
  // In one second the value covers all but about 0.0167 of the way to its target. From 0 toward 1
  // that gives roughly 0.98, and after the release about 0.98 * 0.0167 = 0.016 is left.
  EXPECT_NEAR(gm._current_axis_value, 0.98f, 0.005f);
  gm.GetLR(0);
  frames(60);
  EXPECT_NEAR(gm._current_axis_value, 0.98f * 0.0167f, 0.01f);
  // Under another scheme the smoothed value stays where it is.
  gm.GetLR(-1);
  gm.ChangeControl();  // tilt
  // Left is held, but no frame has run under the button scheme since then, so easing that went on
  // under tilt would show as a move away from this value.
  float held = gm._current_axis_value;
  frames(30);
  EXPECT_FLOAT_EQ(gm._current_axis_value, held);
}

TEST_F(LevelStart, GearAndBrakeSwitchTheIndicatorsAndTheCarsLights) {
  GameManager& gm = play(1, 1);
  CarBase* car = gm._vehicles->getComponent<CarBase>();
  ASSERT_NE(car, nullptr);
  // True is forward and false is reverse; the first gear image and the dark back lights belong to
  // forward.
  EXPECT_TRUE(GameManager::gear);
  gm._gear();
  EXPECT_FALSE(GameManager::gear);
  EXPECT_FALSE(gm.gearImage[0]->activeSelf());
  EXPECT_TRUE(gm.gearImage[1]->activeSelf());
  EXPECT_TRUE(car->backLights->activeSelf());
  gm._gear();
  EXPECT_TRUE(gm.gearImage[0]->activeSelf());
  EXPECT_FALSE(car->backLights->activeSelf());

  gm._brake(true);
  EXPECT_TRUE(GameManager::brake);
  EXPECT_TRUE(car->stopLights->activeSelf());
  gm._brake(false);
  EXPECT_FALSE(car->stopLights->activeSelf());
  // The pedal is still down when the next run replaces this one. Being static, it would stay down
  // and the new car would drive off by itself if the start of a run did not clear it.
  gm._accelerate(true);
  EXPECT_TRUE(GameManager::accelerate);

  play(1, 1);
  EXPECT_FALSE(GameManager::accelerate) << "every run starts with the pedals up and forward gear";
  EXPECT_TRUE(GameManager::gear);
}

TEST_F(LevelStart, TheClockRunsOnlyWhilePlaying) {
  GameManager& gm = play(1, 1);
  EXPECT_EQ(gm.secsText->text, "00:00");
  seconds(2);
  EXPECT_EQ(gm.secsText->text, "00:02");
  rt().time.timeScale = 0;
  seconds(5);
  EXPECT_EQ(gm.secsText->text, "00:02") << "a paused game adds nothing";
  rt().time.timeScale = 1;
  // The panel is opened directly, without the pause action, so the time scale stays 1 and only the
  // panel can be what stops the clock.
  gm._level_pause_panel->setActive(true);
  seconds(2);
  EXPECT_EQ(gm.secsText->text, "00:02") << "the clock stops behind the pause panel";
  gm._level_pause_panel->setActive(false);
  seconds(1);
  EXPECT_EQ(gm.secsText->text, "00:03");
  gm.isCompleted = true;
  seconds(2);
  // Two seconds before the pause and one after it are all that counts; the time behind the panel,
  // at scale zero and after completion adds nothing.
  EXPECT_NEAR(gm.secs, 3.0f, 0.02f);
}

TEST_F(LevelStart, TheClockTextFollowsItsValueAndTheTextItIsShownOn) {
  GameManager& gm = play(1, 1);
  // Across a change of the shown seconds (it rounds, so 2.5 s reads "00:03"),
  // frame by frame: the text is only formatted when the value changes.
  seconds(2);
  // These 60 frames take the clock from about 2 s to 3 s, across the change at 2.5 s, and each
  // frame the shown text must match a fresh formatting of the value.
  for (int i = 0; i < 60; ++i) {
    frames(1);
    ASSERT_EQ(gm.secsText->text, clockText(gm.secs)) << "after " << gm.secs << " s";
  }
  EXPECT_EQ(gm.secsText->text, "00:03");

  // The clock still rounds to the same second after this frame, so skipping the write because the
  // seconds are unchanged would leave the dashes standing.
  gm.secsText->text = "--:--";
  frames(1);
  EXPECT_EQ(gm.secsText->text, "00:03") << "written over, the clock shows again at once";

  GameObject* other = rt().createObject("OtherClock");
  Text* second = other->addComponent<Text>();
  // The run must follow the reference to its new target and fill it, even though the time it shows
  // was already written to the old text.
  gm.secsText = Ref<Text>(second);
  frames(1);
  EXPECT_EQ(second->text, "00:03") << "a new clock text shows the time at once";
}

TEST_F(LevelStart, SendsTheStartEventNamedByMode) {
  play(2, 2);
  auto events = rt().services.analytics->drain();
  ASSERT_FALSE(events.empty());
  // The mode is the last character of the event name and the level travels as a value, so level 2
  // of mode 2 gives level_start2 with index 2.
  EXPECT_EQ(events.back().name, "level_start2");
  EXPECT_EQ(events.back().values.at("level_index").toInt(), 2);
}

TEST_F(LevelStart, OutOfRangeSelectionsUseTheNearestValidValue) {
  prefs().setInt("speedSet", 7);
  GameManager& gm = play(1, 99, 42);
  char last[16];
  // The expected name is built from the number of levels in the scene, padded to two digits, so it
  // holds when levels are added.
  std::snprintf(last, sizeof last, "Level_1_%02zu", gm.Levels.size());
  EXPECT_NE(find(last), nullptr) << "level 99 of " << gm.Levels.size() << " plays the last level";
  EXPECT_EQ(gm._vehicles->name, "Car14") << "car 42 of 15 plays the last car";
  // The stored 7 is above the highest mode, 2, so the run uses turbo with its drag of 0.75.
  EXPECT_EQ(gm.Setspeed, 2);
  EXPECT_FLOAT_EQ(gm._vehicles->getComponent<Rigidbody>()->drag, 0.75f);
  EXPECT_TRUE(log().contains("level number 99"));
  EXPECT_TRUE(log().contains("car index 42"));
  EXPECT_TRUE(log().contains("stored speed mode 7"));

  // The low end is held as well: level 0 plays level 1, and car -3 plays the first car, whose
  // index is 0.
  GameManager& low = play(1, 0, -3);
  EXPECT_NE(find("Level_1_01"), nullptr);
  EXPECT_EQ(low._vehicles->name, "Car00");
}

}  // namespace
}  // namespace qv
