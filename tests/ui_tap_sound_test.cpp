// The click of a tap: every button or toggle a finger activates clicks once,
// in the menu and in a level, behind the pause too; code and the driver
// pressing a button make no sound of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/services/Input.h"
#include "platform/ui/UI.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class TapSound : public GameFixture {
 protected:
  UILayout layout;
  UIPointer pointer;

  /// A frame as the window runs it: lay out, hand the fingers to the controls, run, age the input.
  void frame() {
    layout.build(rt(), 1280, 720);
    pointer.process(rt(), layout);
    rt().frame(kDt);
    rt().services.input->endFrame();
  }
  /// A finger down and up on the middle of the named control.
  void tap(const char* name) {
    frame();
    const UIElement* e = layout.find(find(name));
    ASSERT_NE(e, nullptr) << name << " is not on screen";
    const float x = (e->rect.x0 + e->rect.x1) / 2, y = (e->rect.y0 + e->rect.y1) / 2;
    rt().services.input->setTouch(0, TouchPhase::Began, x, y);
    frame();
    rt().services.input->setTouch(0, TouchPhase::Ended, x, y);
    frame();
    frame();
  }
  int clicksSinceLastCall() {
    int n = 0;
    for (const SoundEvent& e : rt().services.audio->drain())
      if (e.kind == "oneshot" && e.clip == "click") ++n;
    return n;
  }
};

TEST_F(TapSound, EveryTappedButtonClicksOnceAndCodeClicksNothing) {
  rt().loadSceneNow(rt().sceneIndex("MainMenu"));
  rt().runPendingStarts();
  if (GameObject* calendar = find("RewardsCanvas"); calendar && calendar->activeInHierarchy()) {
    tap("CloseWindowButton");
    EXPECT_EQ(clicksSinceLastCall(), 1) << "closing the calendar";
  }
  clicksSinceLastCall();
  tap("SettingsButton");
  EXPECT_EQ(clicksSinceLastCall(), 1) << "the settings button";
  ASSERT_NE(find("SoundToggle"), nullptr) << "the settings page is open";
  const bool soundWasOn = find("SoundToggle")->getComponent<Toggle>()->isOn;
  tap("SoundToggle");
  EXPECT_EQ(clicksSinceLastCall(), 1) << "a toggle";
  EXPECT_NE(find("SoundToggle")->getComponent<Toggle>()->isOn, soundWasOn) << "the tap reached the toggle";

  // A press by code (the driver, a key) is not a tap.
  Toggle* music = find("MusicToggle")->getComponent<Toggle>();
  music->set(!music->isOn);
  frame();
  EXPECT_EQ(clicksSinceLastCall(), 0);

  // A finger that lands on no control makes no sound.
  rt().services.input->setTouch(0, TouchPhase::Began, 640, 700);
  frame();
  rt().services.input->setTouch(0, TouchPhase::Ended, 640, 700);
  frame();
  EXPECT_EQ(clicksSinceLastCall(), 0);
}

TEST_F(TapSound, TheLevelsButtonsClickAlsoBehindThePause) {
  play(1, 1);
  frames(10);
  clicksSinceLastCall();
  tap("PauseButton");
  EXPECT_EQ(clicksSinceLastCall(), 1) << "pause";
  for (int i = 0; i < 30; ++i) frame();  // the freeze has set in
  ASSERT_EQ(rt().time.timeScale, 0);
  tap("ResumeButton");
  EXPECT_EQ(clicksSinceLastCall(), 1) << "resume, pressed while the game stood still";
}

}  // namespace
}  // namespace qv
