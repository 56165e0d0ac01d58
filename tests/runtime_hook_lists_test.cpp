// The per-frame hooks run over lists that hold only the components whose
// class overrides the hook, in creation order; who is called and when is
// the same as if every component were asked: started, enabled, added during
// a pass waits for the next, destroyed ones go at the end of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "platform/core/Runtime.h"
#include "platform/services/Log.h"

namespace qv {

namespace {
std::vector<std::string> g_calls;
}

/// Has no per-frame hook of its own.
class Still : public Component {
  QV_COMPONENT(Still)
 public:
  int starts = 0;
  void start() override { ++starts; }
};

/// Derives from a class without one, and has its own update.
class StillButUpdating : public Still {
  QV_COMPONENT(StillButUpdating)
 public:
  void update() override { g_calls.push_back(name() + ".update"); }
};

/// Logs its update and late update; on a chosen frame spawns one more of
/// itself and destroys a partner.
class Ticker : public Component {
  QV_COMPONENT(Ticker)
 public:
  int64_t actOnFrame = -1;
  GameObject* victim = nullptr;
  void update() override {
    g_calls.push_back(name() + ".update");
    if (runtime().time.frameCount != actOnFrame) return;
    runtime().createObject("late")->addComponent<Ticker>();
    if (victim) runtime().destroy(victim);
  }
  void lateUpdate() override { g_calls.push_back(name() + ".late"); }
  void fixedUpdate() override { g_calls.push_back(name() + ".fixed"); }
};

/// On chosen frames switches its targets off, then on again, from its update.
class Toggler : public Component {
  QV_COMPONENT(Toggler)
 public:
  struct Target {
    Component* c;
    int64_t offOnFrame, onOnFrame;
  };
  std::vector<Target> targets;
  void update() override {
    int64_t f = runtime().time.frameCount;
    for (const Target& t : targets) {
      if (f == t.offOnFrame) t.c->setEnabled(false);
      if (f == t.onOnFrame) t.c->setEnabled(true);
    }
  }
};

/// Counts its view poses.
class Poser : public Component {
  QV_COMPONENT(Poser)
 public:
  int poses = 0;
  void poseForView() override { ++poses; }
};

/// A view's part: counts its hooks and its delayed call.
class Presenter : public Component {
  QV_COMPONENT(Presenter)
 public:
  int fixed = 0, updates = 0, lates = 0, starts = 0, calls = 0;
  void start() override {
    ++starts;
    invoke("Called", 0.05f);
  }
  void fixedUpdate() override { ++fixed; }
  void update() override { ++updates; }
  void lateUpdate() override { ++lates; }
  bool presentsOnly() const override { return true; }
  void Called() { ++calls; }
};

QV_DEFINE_COMPONENT(Still, Component)
void Still::reflect(ClassBuilder<Still>&) {}
QV_DEFINE_COMPONENT(StillButUpdating, Still)
void StillButUpdating::reflect(ClassBuilder<StillButUpdating>&) {}
QV_DEFINE_COMPONENT(Ticker, Component)
void Ticker::reflect(ClassBuilder<Ticker>&) {}
QV_DEFINE_COMPONENT(Toggler, Component)
void Toggler::reflect(ClassBuilder<Toggler>&) {}
QV_DEFINE_COMPONENT(Poser, Component)
void Poser::reflect(ClassBuilder<Poser>&) {}
QV_DEFINE_COMPONENT(Presenter, Component)
void Presenter::reflect(ClassBuilder<Presenter>& r) {
  r.method("Called", &Presenter::Called);
}

namespace {

class HookLists : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    g_calls.clear();
    rt = std::make_unique<Runtime>();
    rt->services.log->echoToStderr = false;
  }
  template <class T>
  T* make(const std::string& name) {
    return rt->createObject(name)->addComponent<T>();
  }
  /// The update and late update calls of one frame of 1/60 s.
  std::vector<std::string> frame() {
    g_calls.clear();
    rt->frame(1.0f / 60.0f);
    std::vector<std::string> out;
    for (const auto& c : g_calls)
      if (c.find(".fixed") == std::string::npos) out.push_back(c);
    return out;
  }
  std::unique_ptr<Runtime> rt;
};

using Calls = std::vector<std::string>;

TEST_F(HookLists, OnlyOwnHooksAreCalledInCreationOrderWithMidPassChanges) {
  Ticker* a = make<Ticker>("a");
  Still* still = make<Still>("still");
  make<StillButUpdating>("b");
  make<Ticker>("c");
  a->actOnFrame = 2;
  a->victim = rt->find("c");
  EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "c.update", "a.late", "c.late"}));
  // On frame 2 "a" spawns "late" (started next frame) and destroys "c"
  // (gone at the end of the frame, so it still runs now).
  EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "c.update", "a.late", "c.late"}));
  EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "late.update", "a.late", "late.late"}));
  EXPECT_EQ(still->starts, 1);
  // Disabled it is passed over; enabled again it is called as before.
  a->setEnabled(false);
  EXPECT_EQ(frame(), (Calls{"b.update", "late.update", "late.late"}));
  a->setEnabled(true);
  EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "late.update", "a.late", "late.late"}));
}

TEST_F(HookLists, SwitchedOffOrOnDuringAPassTheyMissOrJoinItWhereTheyStand) {
  Ticker* a = make<Ticker>("a");
  Toggler* t = make<Toggler>("t");
  Ticker* c = make<Ticker>("c");
  make<Ticker>("d");
  t->targets = {{a, 2, 3}, {c, 2, 4}};
  Calls all{"a.update", "c.update", "d.update", "a.late", "c.late", "d.late"};
  EXPECT_EQ(frame(), all);
  // Off during the updates: "a" has had its update, "c" misses its own;
  // neither has a late update.
  EXPECT_EQ(frame(), (Calls{"a.update", "d.update", "d.late"}));
  // On again: "a" comes before the toggler, so waits for the late updates;
  // "c", after it and off for a whole frame, is called in this very pass, once.
  EXPECT_EQ(frame(), (Calls{"d.update", "a.late", "d.late"}));
  EXPECT_EQ(frame(), (Calls{"a.update", "c.update", "d.update", "a.late", "c.late", "d.late"}));
  EXPECT_EQ(frame(), all);
}

TEST_F(HookLists, FixedUpdatesFollowTheStepsInCreationOrder) {
  make<Ticker>("a");
  make<Still>("still");
  make<Ticker>("b");
  g_calls.clear();
  rt->frame(0.04f);  // two steps
  Calls fixed;
  for (const auto& c : g_calls)
    if (c.find(".fixed") != std::string::npos) fixed.push_back(c);
  EXPECT_EQ(fixed, (Calls{"a.fixed", "b.fixed", "a.fixed", "b.fixed"}));
}

TEST_F(HookLists, ViewPosesRunEachFrameUnlessTheViewerAsksForThem) {
  Poser* p = make<Poser>("wheel");
  frame();
  frame();
  EXPECT_EQ(p->poses, 2);
  rt->posesOnDemand = true;
  frame();
  frame();
  EXPECT_EQ(p->poses, 2);
  rt->poseForView();
  EXPECT_EQ(p->poses, 3);
}

TEST_F(HookLists, WhatOnlyPresentsRestsWhileNothingIsPresentedAndResumesWhereItStood) {
  Presenter* view = make<Presenter>("view");
  Ticker* game = make<Ticker>("game");
  rt->frame(0.04f);  // two steps
  EXPECT_EQ(view->fixed, 2);
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(view->lates, 1);

  rt->setPresenting(false);
  // Made while nothing is presented: it starts, but its hooks wait.
  Presenter* late = make<Presenter>("late view");
  g_calls.clear();
  for (int i = 0; i < 6; ++i) rt->frame(0.04f);
  EXPECT_EQ(view->fixed, 2);
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(view->lates, 1);
  EXPECT_EQ(late->starts, 1) << "the lifecycle goes on";
  EXPECT_EQ(late->calls, 1) << "delayed calls are not per-frame hooks";
  EXPECT_EQ(late->updates, 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "game.update"), 6) << "the rest of the game runs";
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "game.fixed"), 12);

  rt->setPresenting(true);
  rt->frame(0.02f);
  EXPECT_EQ(view->fixed, 3);
  EXPECT_EQ(view->updates, 2);
  EXPECT_EQ(late->updates, 1);
  EXPECT_EQ(late->lates, 1);
  (void)game;
}

}  // namespace
}  // namespace qv
