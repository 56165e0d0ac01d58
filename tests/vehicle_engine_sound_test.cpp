// The engine sound: the start-up clip for 1.75 s, then the engine loop with
// pitch and volume from the car's speed; stopping it; the mute rule.
#include <gtest/gtest.h>

#include "platform/prefs/PreferenceStore.h"
#include "support/GameFixture.h"
#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using test::PhysicsScene;
using test::TestCar;

// Ground and a car, with no level run: the drive step then commands no torque, so a test can set
// the car's speed and motor torque itself. A test that needs the run adds it.
struct EngineScene {
  PhysicsScene scene;
  TestCar car;
  EngineScene() {
    scene.ground();
    car = scene.car();
  }
  /// Runs frames at 60 per second for `s` seconds.
  void seconds(float s) {
    // Adding 0.5 rounds to the nearest whole frame, so a product just under an integer doesn't
    // lose one: 1.7 s gives 102 frames.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) scene.rt().frame(1.0f / 60.0f);
  }
  /// One frame too short for a physics step: only the frame updates run.
  void frameAtSpeed(float speed) {
    // A physics step would overwrite this with the body's real speed, so the frame after it has to
    // stay short.
    car.car->speed = speed;
    scene.rt().frame(0.001f);
  }
};

TEST(EngineSound, StartUpClipStaysAsAuthoredUntilTheSwitchAtOnePointSevenFiveSeconds) {
  EngineScene e;
  e.seconds(1.7f);
  EXPECT_EQ(e.car.source->clip, e.car.startClip);
  e.frameAtSpeed(5);
  EXPECT_EQ(e.car.source->pitch, 1.1f);  // authored, not modulated
  EXPECT_EQ(e.car.source->volume, 0.9f);
  // 102 frames and the 1 ms one come to about 1.701 s; six more reach about 1.801 s, past the
  // switch.
  e.seconds(0.1f);
  EXPECT_EQ(e.car.source->clip, e.car.loopClip);
  EXPECT_TRUE(e.car.source->isPlaying());
}

TEST(EngineSound, PitchAndVolumeFollowTheSpeed) {
  EngineScene e;
  e.seconds(2);
  struct Case {
    float speed, pitch, volume;
  };
  // The pitches lie on 0.75 + speed / 5, so 2.5 gives 1.25; 2.0 is reached at 6.25 and still holds
  // at 10. Volume has already risen from 0.25 to 0.5 by 1.25.
  for (Case c : {Case{0, 0.75f, 0.25f}, Case{1.25f, 1.0f, 0.5f}, Case{2.5f, 1.25f, 0.5f},
                 Case{6.25f, 2.0f, 0.5f}, Case{10, 2.0f, 0.5f}}) {
    e.frameAtSpeed(c.speed);
    EXPECT_NEAR(e.car.source->pitch, c.pitch, 1e-5f) << c.speed;
    EXPECT_NEAR(e.car.source->volume, c.volume, 1e-5f) << c.speed;
  }
}

TEST(EngineSound, TheLoopsLoadFollowsTheMotorsTorque) {
  EngineScene e;
  e.seconds(2);
  for (float share : {0.0f, 0.5f, 1.0f}) {
    e.car.car->motorTorque = share * e.car.car->maxTourq;
    e.frameAtSpeed(2);
    EXPECT_NEAR(e.car.source->load, share, 0.02f) << share;
  }
}

TEST(EngineSound, AFatalHitBeforeTheSwitchKeepsTheEngineStopped) {
  EngineScene e;
  GameManager* gm = e.scene.levelRun();
  e.seconds(1);
  ASSERT_TRUE(e.car.source->isPlaying());
  // As the contact rules fail the run on a fatal hit.
  EngineSound::Instance->SoundOff();
  gm->isFailed = true;
  gm->Fail();
  EXPECT_FALSE(e.car.source->isPlaying());
  // 2.5 s in all, well beyond the 1.75 s at which the loop would have started.
  e.seconds(1.5f);
  EXPECT_EQ(e.car.source->clip, e.car.startClip) << "no switch to the loop after the failure";
  EXPECT_FALSE(e.car.source->isPlaying());
}

TEST(EngineSound, StoppedAfterTheSwitchItStaysStoppedStillModulated) {
  EngineScene e;
  e.seconds(2);
  ASSERT_EQ(e.car.source->clip, e.car.loopClip);
  EngineSound::Instance->SoundOff();
  e.frameAtSpeed(2.5f);
  EXPECT_FALSE(e.car.source->isPlaying());
  EXPECT_NEAR(e.car.source->pitch, 1.25f, 1e-5f);
  EngineSound::Instance->SoundOn();
  EXPECT_TRUE(e.car.source->isPlaying());
  // No frame has run since SoundOn, so zero means playback restarts from the beginning of the
  // clip.
  EXPECT_EQ(e.car.source->time(), 0);
}

TEST(EngineSound, TheSwitchWaitsWhileTheGameIsPaused) {
  EngineScene e;
  e.seconds(1);
  e.scene.rt().time.timeScale = 0;
  e.seconds(2);
  EXPECT_EQ(e.car.source->clip, e.car.startClip);
  e.scene.rt().time.timeScale = 1;
  // Only scaled time counts: 1 s before the pause and 1 s after it make 2 s, past the switch.
  e.seconds(1);
  EXPECT_EQ(e.car.source->clip, e.car.loopClip);
}

TEST(EngineSound, SoundCheckMutesOnTheSettingOrWhenTheSplashSceneWasLoadedLast) {
  struct Case {
    int32_t sound;
    const char* scene;
    bool muted;
  };
  for (Case c : {Case{0, "GamePlay", false}, Case{1, "GamePlay", true}, Case{0, "splash", true},
                 Case{0, "MainMenu", false}}) {
    PhysicsScene s;
    // The scenes are empty because only the name of the last one loaded matters here.
    s.rt().setScenes({"splash", "MainMenu", "GamePlay"},
                     [](int) { return std::vector<std::unique_ptr<GameObject>>{}; });
    s.rt().loadSceneNow(s.rt().sceneIndex(c.scene));
    s.rt().services.prefs->setInt("Sound", c.sound);
    TestCar car = s.car();
    // Starting from the opposite state makes SoundCheck write the flag in both directions; a call
    // that did nothing would fail.
    car.source->mute = !c.muted;
    callMethod(car.engine, "SoundCheck", {});
    EXPECT_EQ(car.source->mute, c.muted) << c.sound << " " << c.scene;
  }
}

// ---- in the driving scene ----

class EngineInRun : public GameFixture {};

TEST_F(EngineInRun, PausedJustBeforeTheSwitchTheLoopWaitsForTheResume) {
  GameManager& gm = play(1, 1);
  EngineSound* engine = gm._vehicles->getComponentInChildren<EngineSound>();
  ASSERT_NE(engine, nullptr);
  AudioSource* source = engine->gameObject()->getComponent<AudioSource>();
  const auto startClip = source->clip;
  // If both clips were the same, the comparisons below could not tell whether the switch had
  // happened.
  ASSERT_NE(startClip, engine->EngineClip);
  seconds(1.65f);
  gm._buttons("pause");  // the freeze comes 0.2 s later, after the switch was due
  seconds(1);
  EXPECT_EQ(source->clip, startClip) << "no engine loop behind the pause panel";
  EXPECT_FALSE(source->isPlaying());
  gm._buttons("resume");
  seconds(0.25f);
  EXPECT_EQ(source->clip, engine->EngineClip) << "the loop starts once the game is back";
  EXPECT_TRUE(source->isPlaying());
}

}  // namespace
}  // namespace qv
