// The end-of-level panels on screen: the rate-us prompt over the complete
// panel and answering taps there, the complete panel's texts and buttons at
// full strength over its half-clear backdrop, and the driving controls gone
// with the HUD once the level is over.
#include <gtest/gtest.h>

#include "menu/MainMenu.h"
#include "platform/services/Device.h"
#include "platform/services/Input.h"
#include "platform/ui/UILayout.h"
#include "platform/ui/UIPointer.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Climbs from the parent, not from `o` itself, so an object does not count as under itself; a null
// `o` gives false.
bool under(const GameObject* o, const GameObject* ancestor) {
  for (const GameObject* p = o ? o->parent() : nullptr; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

class EndPanels : public GameFixture {
 protected:
  // Builds the layout afresh on each call, so the answer reflects the scene as it is now. Null
  // means either that no such object was found or that it is not drawn. The pointer lies in the
  // layout's own element array: take what you need from it before the next build.
  const UIElement* laidOut(const std::string& name) {
    layout.build(rt(), 1280, 720);
    GameObject* o = find(name);
    return o ? layout.find(o) : nullptr;
  }
  /// Index in drawing order of the last layout (later is on top); -1 when not drawn.
  int drawOrder(const GameObject* o) {
    const UIElement* e = layout.find(o);
    return e ? static_cast<int>(e - layout.elements().data()) : -1;
  }
  // Presses and releases finger 0 at the centre of the named element, one frame for each phase. A
  // failed ASSERT here leaves just this helper, and the calling test goes on.
  void tap(const std::string& name) {
    const UIElement* e = laidOut(name);
    ASSERT_NE(e, nullptr) << name << " is not on screen";
    // The centre is copied out now because the rebuilds in the loop replace the elements `e`
    // points into.
    float x = (e->rect.x0 + e->rect.x1) * 0.5f, y = (e->rect.y0 + e->rect.y1) * 0.5f;
    Input& in = *rt().services.input;
    for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Ended}) {
      in.setTouch(0, phase, x, y);
      // The press may change what is on screen, so the release is matched against a new layout.
      layout.build(rt(), 1280, 720);
      pointer.process(rt(), layout);
      frames(1);
      in.endFrame();
    }
  }
  void complete(GameManager& gm) {
    gm.Complete();
    gm.isCompleted = true;
    seconds(3.5f);  // the panel opens 3 s later, the prompt 0.15 s after it
    ASSERT_TRUE(gm._level_complete_panel->activeSelf());
  }
  void fail(GameManager& gm) {
    gm.isFailed = true;
    gm.Fail();
    seconds(3.5f);
    ASSERT_TRUE(gm._level_fail_panel->activeSelf());
  }
  UILayout layout;
  UIPointer pointer;
};

TEST_F(EndPanels, TheRateUsPromptOfEveryFifthLevelIsOnTopAndTakesTheTap) {
  GameManager& gm = play(1, 5);
  complete(gm);
  ASSERT_TRUE(gm.rateUsPanel->activeSelf());
  layout.build(rt(), 1280, 720);
  // Both indices come from the one build above; positions from different builds cannot be
  // compared.
  int prompt = drawOrder(gm.rateUsPanel.get()), panel = drawOrder(gm._level_complete_panel.get());
  ASSERT_GE(prompt, 0);
  ASSERT_GE(panel, 0);
  EXPECT_GT(prompt, panel) << "drawn over the complete panel";
  // Being above the panel's own picture is not enough: its texts and buttons are separate elements
  // and could still be drawn later than the prompt.
  for (const UIElement& e : layout.elements()) {
    if (under(e.object, gm._level_complete_panel.get())) {
      EXPECT_GT(prompt, drawOrder(e.object)) << e.object->name << " is drawn over the prompt";
    }
  }
  tap("RateButton");
  EXPECT_EQ(prefs().getInt("rate"), 1) << "the tap reached the prompt's button";
  EXPECT_FALSE(gm.rateUsPanel->activeSelf());
  ASSERT_FALSE(rt().services.device->openedURLs().empty());
  EXPECT_EQ(rt().services.device->openedURLs().back(), MainMenu::gamePageURL());
}

TEST_F(EndPanels, TheCompletePanelsTextsAndButtonsAreAtFullStrengthOverItsBackdrop) {
  GameManager& gm = play(1, 1);
  complete(gm);
  layout.build(rt(), 1280, 720);
  const UIElement* backdrop = layout.find(gm._level_complete_panel.get());
  ASSERT_NE(backdrop, nullptr);
  int children = 0;
  for (const UIElement& e : layout.elements()) {
    // This leaves out the panel itself, whose backdrop is meant to be half clear.
    if (!under(e.object, gm._level_complete_panel.get())) continue;
    ++children;
    EXPECT_FLOAT_EQ(e.alpha, 1.0f) << e.object->name << " is dimmed";
  }
  // Guards the loop above, which would pass without checking anything if the panel had no drawn
  // children.
  EXPECT_GT(children, 10);
  for (const char* button : {"NextButton", "DoubleButton"}) {
    const UIElement* e = laidOut(button);
    ASSERT_NE(e, nullptr) << button;
    EXPECT_TRUE(e->object->getComponent<Button>()->interactable) << button;
  }
}

TEST_F(EndPanels, TheSpeedBannerStillFadesItsTextWithIt) {
  play(1, 1);
  GameObject* bar = find("SpeedInfoBar");
  ASSERT_NE(bar, nullptr);
  for (float t : {0.1f, 0.5f, 2.3f, 3.0f}) {
    // The times are points on the runtime's clock, not waits: with the clock at 0.1, the 0.5 case
    // runs 0.4 s more. A point already past runs none.
    seconds(t - rt().time.time > 0 ? t - static_cast<float>(rt().time.time) : 0);
    const UIElement* text = laidOut("ModeText");
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->alpha, bar->getComponent<Image>()->color.a, 1e-4f) << "at " << rt().time.time << " s";
  }
}

TEST_F(EndPanels, TheDrivingControlsGoWithTheHudWhenTheLevelIsOver) {
  struct Case {
    Control scheme;
    const char* control;
    bool completed;
  } cases[] = {
      {Control::IsSteering, "SteeringWheel", true},
      {Control::IsSteering, "SteeringWheel", false},
      {Control::IsButtons, "LeftButton", true},
      {Control::IsButtons, "RightButton", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + (c.completed ? " completed" : " failed"));
    // The scheme is a static that outlives a level, so each case sets it, and does so before
    // play() starts the level that uses it.
    GameManager::control_type = c.scheme;
    GameManager& gm = play(1, 1);
    // Without this, a control that was missing from the start would pass the checks for its
    // absence below.
    ASSERT_NE(laidOut(c.control), nullptr) << "on screen while driving";
    c.completed ? complete(gm) : fail(gm);
    EXPECT_FALSE(gm._HUD->activeSelf());
    EXPECT_FALSE(find(c.control)) << "still active";
    EXPECT_EQ(laidOut(c.control), nullptr) << "still drawn over the panel";
  }
}

}  // namespace
}  // namespace qv
