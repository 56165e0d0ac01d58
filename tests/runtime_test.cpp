// The runtime's own rules: lifecycle order, delayed calls and routines in
// scaled time, template spawning with remapped references, scene loads.
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "platform/animation/Animator.h"
#include "platform/core/Clone.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"

namespace qv {

namespace {

// Drives a Runtime frame by frame and checks what its objects and animators report. Probe
// components append their callbacks to this shared list, which the fixture empties before a test,
// and the tests compare it whole or by name prefix. Tests advance time by asking for frames, so a
// wait is written as a frame count: 15 frames at 1/60 s are 0.25 s. Further down, world poses are
// compared with those of freshly built chains, and animators run on controllers assembled in code.
std::vector<std::string> g_events;

/// Records every lifecycle call it receives, tagged with its object's name.
class Probe : public Component {
  QV_COMPONENT(Probe)
 public:
  // The template test points this once inside the copied tree and once outside it, to tell
  // remapped references from kept ones.
  Ref<GameObject> partner;
  // Raised by both Tick and EveryFrame, so a test that counts on it should use only one of them
  // per probe.
  int ticks = 0;
  void awake() override { g_events.push_back(name() + ".awake"); }
  void onEnable() override { g_events.push_back(name() + ".enable"); }
  void start() override { g_events.push_back(name() + ".start"); }
  void update() override { g_events.push_back(name() + ".update"); }
  void fixedUpdate() override { g_events.push_back(name() + ".fixed"); }
  void onDisable() override { g_events.push_back(name() + ".disable"); }
  void onDestroy() override { g_events.push_back(name() + ".destroy"); }
  // Reached by name through invoke, not called directly. The event carries the frame number, so
  // look it up by the prefix "a.tick" rather than by the full text.
  void Tick() {
    ++ticks;
    g_events.push_back(name() + ".tick@" + std::to_string(runtime().time.frameCount));
  }
  // The wait follows each count, the last one included: Count(3) logs count0 at once, count1 and
  // count2 after about 0.1 s and 0.2 s, and "counted" only after a third wait.
  Routine Count(int n) {
    for (int i = 0; i < n; ++i) {
      g_events.push_back(name() + ".count" + std::to_string(i));
      co_await WaitSeconds{0.1f};
    }
    g_events.push_back(name() + ".counted");
  }
  // Never returns, so it ends only when the runtime stops it. It counts before it waits, which
  // makes the start itself worth one tick.
  Routine EveryFrame() {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }
};

QV_DEFINE_COMPONENT(Probe, Component)
void Probe::reflect(ClassBuilder<Probe>& r) {
  // The string "Tick" is the name the tests hand to invoke, isInvoking and cancelInvoke, so a
  // rename here must be made there too.
  r.field("partner", &Probe::partner).field("ticks", &Probe::ticks).method("Tick", &Probe::Tick);
}

// GoogleTest builds a new fixture for each test, so every test gets its own Runtime; AnimatorTest
// inherits this setup.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    Probe::staticType();
    // The list is global and outlives the fixture; entries left by an earlier test would break the
    // exact comparisons.
    g_events.clear();
    rt = std::make_unique<Runtime>();
    rt->services.log->echoToStderr = false;
  }
  // The default frame of 1/60 s is shorter than the 0.02 s physics step, so some frames hold no
  // fixed update. Pass 0.02 where a test needs one step in each frame.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) rt->frame(dt);
  }
  // The component is added once the object is already in the world, so awake and enable are logged
  // before this returns, unless the object sits under an inactive parent.
  Probe* probe(const std::string& name, GameObject* parent = nullptr) {
    GameObject* o = rt->createObject(name, parent);
    return o->addComponent<Probe>();
  }
  // Matches only at the start of an event, and by prefix: "a.count" finds "a.count0" but would
  // also find "a.counted".
  std::vector<std::string> eventsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& e : g_events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  std::unique_ptr<Runtime> rt;
};

TEST_F(RuntimeTest, LifecycleRunsInOrderAndStartWaitsForTheFirstFrame) {
  probe("a");
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.awake", "a.enable"}));
  // A frame as long as the physics step gives exactly one fixed update per frame, which makes the
  // whole event list predictable.
  frames(2, 0.02f);
  // Start comes before the first fixed update, not just before the first update, and is not
  // repeated in the second frame.
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.awake", "a.enable", "a.start", "a.fixed", "a.update",
                                                "a.fixed", "a.update"}));
}

TEST_F(RuntimeTest, InactiveObjectsWakeOnFirstActivationAndSleepWhenHidden) {
  GameObject* parent = rt->createObject("parent");
  parent->setActive(false);
  probe("child", parent);
  EXPECT_TRUE(g_events.empty()) << "nothing wakes under an inactive parent";
  parent->setActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"child.awake", "child.enable"}));
  parent->setActive(false);
  EXPECT_EQ(g_events.back(), "child.disable");
  // Drops the wake and disable events, so that anything logged from here on comes from the
  // sleeping component.
  g_events.clear();
  frames(1);
  EXPECT_TRUE(g_events.empty()) << "a sleeping component gets no updates";
  parent->setActive(true);
  frames(1);
  // Whether a 1/60 s frame contains a 0.02 s step depends on the time left over from earlier
  // frames, so fixed updates are taken out before the exact comparison.
  std::erase(g_events, "child.fixed");
  EXPECT_EQ(g_events, (std::vector<std::string>{"child.enable", "child.start", "child.update"}))
      << "awake runs once; start waits for a frame the component is active in";
}

TEST_F(RuntimeTest, DestroyTakesEffectAtTheEndOfTheFrameWithChildren) {
  Probe* p = probe("root");
  probe("kid", p->gameObject());
  // A Ref turns false once its object is gone; the raw pointer p could not be tested after that.
  Ref<Probe> ref(p);
  frames(1);
  // Called between frames, so the end that counts is that of the next frame.
  rt->destroy(p->gameObject());
  EXPECT_TRUE(ref) << "still there until the frame ends";
  frames(1);
  EXPECT_FALSE(ref);
  auto d = eventsOf("root.destroy");
  // Exactly one call each: the child goes with its parent and must not be destroyed a second time
  // on its own.
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(eventsOf("kid.destroy").size(), 1u);
  EXPECT_EQ(rt->find("kid"), nullptr);
}

TEST_F(RuntimeTest, PhysicsStepsFollowScaledTimeOnTheFixedGrid) {
  probe("a");
  frames(60);  // one second at 60 fps: 50 physics steps of 0.02 s
  EXPECT_EQ(rt->time.fixedStepCount, 50);
  rt->time.timeScale = 0;
  frames(60);
  EXPECT_EQ(rt->time.fixedStepCount, 50) << "time scale 0 stops physics";
  // Scaled time stands at the first second while unscaled time has run through both. The tolerance
  // absorbs the rounding of 120 added frame times.
  EXPECT_NEAR(rt->time.time, 1.0, 1e-4);
  EXPECT_NEAR(rt->time.unscaledTime, 2.0, 1e-4);
}

TEST_F(RuntimeTest, DelayedCallsRunInScaledTimeAndCanBeCancelled) {
  Probe* p = probe("a");
  // The later call is queued first, so the calls must run by due time and not in the order they
  // were made.
  p->invoke("Tick", 0.5f);
  p->invoke("Tick", 0.25f);
  frames(14);  // 0.233 s
  EXPECT_EQ(p->ticks, 0);
  frames(1);  // 0.25 s
  EXPECT_EQ(p->ticks, 1);
  rt->time.timeScale = 0;
  // Two seconds of unscaled time, far beyond the 0.5 s call that is still waiting.
  frames(120);
  EXPECT_EQ(p->ticks, 1) << "paused time holds delayed calls";
  EXPECT_TRUE(p->isInvoking("Tick"));
  rt->time.timeScale = 1;
  // Scaled time goes on from 0.25 s, and 15 more frames bring it to the 0.5 s at which the held
  // call is due.
  frames(15);
  EXPECT_EQ(p->ticks, 2);
  p->invoke("Tick", 0.1f);
  p->cancelInvoke("Tick");
  // Half a second, well past the 0.1 s at which the cancelled call would have run.
  frames(30);
  EXPECT_EQ(p->ticks, 2);
}

TEST_F(RuntimeTest, DelayedCallsDieWithTheirObject) {
  Probe* p = probe("a");
  p->invoke("Tick", 0.1f);
  // The object goes at the end of the first frame, about 0.017 s in, long before the call is due
  // at 0.1 s.
  rt->destroy(p->gameObject());
  frames(30);
  EXPECT_TRUE(eventsOf("a.tick").empty());
  // The entry must leave the queue, not merely be passed over when its time comes.
  EXPECT_EQ(rt->pendingInvokeCount(), 0u);
}

TEST_F(RuntimeTest, RoutinesWaitInScaledTimeAndStopWithTheirObject) {
  Probe* p = probe("a");
  p->startRoutine(p->Count(3));
  EXPECT_EQ(eventsOf("a.count"), (std::vector<std::string>{"a.count0"}))
      << "runs at once up to its first wait";
  rt->time.timeScale = 0;
  frames(60);
  EXPECT_EQ(eventsOf("a.count").size(), 1u);
  rt->time.timeScale = 1;
  // Enough for the first 0.1 s wait but not the second, so only count1 joins count0.
  frames(7);  // 0.117 s
  EXPECT_EQ(eventsOf("a.count").size(), 2u);
  // Together with the 7 frames before, about 0.62 s: more than the three waits of 0.1 s need.
  frames(30);
  EXPECT_EQ(eventsOf("a.counted").size(), 1u);
  // A routine that has run to its end is dropped from the runtime's count.
  EXPECT_EQ(rt->routineCount(), 0u);

  Probe* q = probe("b");
  q->startRoutine(q->EveryFrame());
  frames(3);
  EXPECT_EQ(q->ticks, 4) << "once at start, then once a frame";
  q->gameObject()->setActive(false);
  frames(3);
  EXPECT_EQ(q->ticks, 4) << "deactivating the object stops its routines";
}

TEST_F(RuntimeTest, SpawnedTemplatesAreDeepCopiesWithReferencesRemapped) {
  // A template owned outside the world: a root whose probe refers to its child,
  // and a child whose probe refers to an object outside the template.
  GameObject outside("outside");
  // The test keeps ownership and the template is never added to the runtime, so it must stay alive
  // until both copies are made.
  auto templ = std::make_unique<GameObject>("car");
  GameObject* wheel = templ->createChild("wheel");
  templ->addComponent<Probe>()->partner = Ref<GameObject>(wheel);
  wheel->addComponent<Probe>()->partner = Ref<GameObject>(&outside);
  TemplateRef t{Ref<GameObject>(templ.get()), "car"};

  GameObject* a = rt->instantiate(t, {1, 2, 3}, Quat::euler(0, 90, 0));
  GameObject* b = rt->instantiate(t, {5, 0, 0}, Quat::identity());
  ASSERT_NE(a, b);
  EXPECT_EQ(a->position(), (Vec3{1, 2, 3}));
  EXPECT_NEAR(a->rotation().eulerAngles().y, 90, 1e-3);
  // Each copy is checked against its own child: a reference still pointing at the template's
  // wheel, or at the other copy's, would fail.
  EXPECT_EQ(a->getComponent<Probe>()->partner.get(), a->child(0)) << "inside refs point into the copy";
  EXPECT_EQ(b->getComponent<Probe>()->partner.get(), b->child(0));
  EXPECT_EQ(a->child(0)->getComponent<Probe>()->partner.get(), &outside) << "outside refs are kept";
  EXPECT_EQ(templ->getComponent<Probe>()->partner.get(), wheel) << "the template itself is untouched";
  EXPECT_EQ(eventsOf("car.awake").size(), 2u) << "each copy wakes; the template never does";
}

TEST_F(RuntimeTest, SceneLoadsReplaceEverythingButTheSurvivors) {
  int built = 0;
  // Builds the scene with the given index and hands its root objects over by unique_ptr, so the
  // runtime owns them from then on.
  rt->setScenes({"first", "second"}, [&](int i) {
    ++built;
    std::vector<std::unique_ptr<GameObject>> objs;
    auto o = std::make_unique<GameObject>(i == 0 ? "one" : "two");
    o->addComponent<Probe>();
    objs.push_back(std::move(o));
    return objs;
  });
  rt->loadSceneNow(0);
  GameObject* keeper = rt->createObject("keeper");
  keeper->addComponent<Probe>();
  rt->markDontDestroyOnLoad(keeper);
  Ref<GameObject> keep(keeper);
  Ref<GameObject> one(rt->find("one"));
  // Stops here if the object was not found: a reference that was null from the start would pass
  // the later check that it is gone.
  ASSERT_TRUE(one);

  rt->loadScene("second");  // deferred to the end of the frame
  EXPECT_TRUE(one);
  frames(1);
  EXPECT_FALSE(one);
  EXPECT_TRUE(keep);
  EXPECT_NE(rt->find("two"), nullptr);
  EXPECT_EQ(rt->activeSceneName(), "second");
  EXPECT_EQ(eventsOf("one.destroy").size(), 1u);
  EXPECT_TRUE(eventsOf("keeper.destroy").empty());

  // An unknown name is logged and leaves no load pending, so the next frame has nothing to replace
  // the current scene with.
  rt->loadScene("no such scene");
  EXPECT_TRUE(rt->services.log->contains("no scene named"));
  EXPECT_FALSE(rt->hasPendingSceneLoad());
}

TEST_F(RuntimeTest, ReparentingKeepsTheWorldPose) {
  GameObject* platform = rt->createObject("platform");
  platform->setPosition({10, 0, 0});
  platform->setRotation(Quat::euler(0, 90, 0));
  GameObject* car = rt->createObject("car");
  car->setPosition({12, 1, 0});
  // With the second argument left out the world pose is kept and the local one is worked out anew;
  // passing false, as a later test does, keeps the local pose instead.
  car->setParent(platform);
  EXPECT_NEAR(distance(car->position(), {12, 1, 0}), 0, 1e-4);
  // The platform turns about its own position, so the car's offset of (2, 1, 0) becomes (0, 1,
  // -2), and added to (10, 0, 0) that gives (10, 1, -2).
  platform->rotateAround({10, 0, 0}, Vec3::up(), 90);
  EXPECT_NEAR(distance(car->position(), {10, 1, -2}), 0, 1e-4) << "the child turns with its parent";
  car->setParent(nullptr);
  EXPECT_NEAR(distance(car->position(), {10, 1, -2}), 0, 1e-4);
  EXPECT_EQ(car->parent(), nullptr);
}

/// Poses for a three-level chain: a turned, scaled platform, an arm on it,
/// and a tip on the arm.
struct ChainPose {
  // The test fills this struct with a braced list in declaration order, so reordering the fields
  // would silently swap positions or turns.
  Vec3 platformAt, armAt, tipAt;
  Quat platformTurn, armTurn, tipTurn;
  Vec3 platformScale = Vec3::one();
};

/// Builds the chain with `pose`; the returned tip has never been asked for
/// its world pose, so its answers are composed afresh.
GameObject* buildChain(Runtime& rt, const std::string& prefix, const ChainPose& pose) {
  // Only local setters are used below, so building the chain does not itself ask for a world pose.
  GameObject* platform = rt.createObject(prefix + "platform");
  GameObject* arm = rt.createObject(prefix + "arm", platform);
  GameObject* tip = rt.createObject(prefix + "tip", arm);
  platform->setLocalPosition(pose.platformAt);
  platform->setLocalRotation(pose.platformTurn);
  platform->setLocalScale(pose.platformScale);
  arm->setLocalPosition(pose.armAt);
  arm->setLocalRotation(pose.armTurn);
  tip->setLocalPosition(pose.tipAt);
  tip->setLocalRotation(pose.tipTurn);
  return tip;
}

/// The world pose of `o` and a point on it, bit for bit as `fresh` answers.
void expectSameWorldBits(const GameObject& o, const GameObject& fresh, const char* after) {
  // Different non-zero values on the three axes, so that a mistake in one axis or a swap of two
  // shows up.
  const Vec3 local{0.3f, -1.7f, 2.9f};
  // The floats are compared exactly, without tolerance, so even the same formula worked out in
  // another order may fail.
  auto bits = [](Vec3 v) { return std::vector<float>{v.x, v.y, v.z}; };
  EXPECT_EQ(bits(o.position()), bits(fresh.position())) << after;
  const Quat q = o.rotation(), f = fresh.rotation();
  EXPECT_EQ((std::vector<float>{q.x, q.y, q.z, q.w}), (std::vector<float>{f.x, f.y, f.z, f.w})) << after;
  EXPECT_EQ(bits(o.lossyScale()), bits(fresh.lossyScale())) << after;
  EXPECT_EQ(bits(o.transformPoint(local)), bits(fresh.transformPoint(local))) << after;
  EXPECT_EQ(bits(o.inverseTransformPoint(local)), bits(fresh.inverseTransformPoint(local))) << after;
}

TEST_F(RuntimeTest, AWorldPoseAskedBeforeAnAncestorMovesFollowsItBitForBit) {
  // The tip is asked for its world pose, then something above it changes; it
  // must answer exactly as a chain built in the new pose does.
  ChainPose pose{{10, 0, 0},
                 {0, 1.5f, 0.25f},
                 {0.7f, 0, 1.1f},
                 Quat::euler(0, 33, 0),
                 Quat::euler(12, 0, 5),
                 Quat::euler(0, 0, 40),
                 {1.5f, 1.5f, 1.5f}};
  GameObject* tip = buildChain(*rt, "a.", pose);
  GameObject* arm = tip->parent();
  GameObject* platform = arm->parent();
  // Numbers the comparison chains: a new one is built for each check and the earlier ones stay in
  // the world, so their names must differ.
  int fresh = 0;
  // Takes pose by reference and so builds from its current values; a move has to update pose
  // before this runs.
  auto check = [&](const char* after) {
    expectSameWorldBits(*tip, *buildChain(*rt, "fresh" + std::to_string(++fresh) + ".", pose), after);
  };
  check("built");

  // The moves add up: each changes the live chain and pose alike, and the next one starts from
  // that state. A move that forgot pose would make its own check fail and the later ones too.
  struct Move {
    const char* what;
    std::function<void()> apply;
  } moves[] = {
      {"the platform moved",
       [&] {
         pose.platformAt = {-4, 2, 7};
         platform->setLocalPosition(pose.platformAt);
       }},
      {"the platform turned",
       [&] {
         pose.platformTurn = Quat::euler(5, -70, 0);
         platform->setLocalRotation(pose.platformTurn);
       }},
      {"the platform scaled",
       [&] {
         // Uneven on purpose: from here on the arm and tip sit under a scale that differs by axis.
         pose.platformScale = {2, 0.5f, 1};
         platform->setLocalScale(pose.platformScale);
       }},
      {"the arm placed in the world",
       [&] {
         arm->setPositionAndRotation({3, 4, 5}, Quat::euler(0, 10, 20));
         // The arm was placed in world space, but a fresh chain is built from local values, so
         // these are read back from the arm.
         pose.armAt = arm->localPosition();
         pose.armTurn = arm->localRotation();
       }},
      {"the arm placed by the physics",
       [&] {
         // A second way to set a world pose; the tip below must follow it just as it follows the
         // ordinary setter.
         arm->setWorldPoseSilently({-1, 2, -3}, Quat::euler(30, 0, 0));
         pose.armAt = arm->localPosition();
         pose.armTurn = arm->localRotation();
       }},
      {"the tip itself moved",
       [&] {
         pose.tipAt = {0, 0, -2};
         tip->setLocalPosition(pose.tipAt);
       }},
  };
  for (const Move& m : moves) {
    (void)tip->position();  // asked before the change
    // Nothing is asked between the change and the check, so an answer remembered from before the
    // change would be caught.
    m.apply();
    check(m.what);
  }
}

TEST_F(RuntimeTest, AWorldPoseFollowsItsObjectToANewParent) {
  GameObject* platform = rt->createObject("platform");
  platform->setPosition({10, 0, 0});
  platform->setRotation(Quat::euler(0, 90, 0));
  GameObject* lift = rt->createObject("lift");
  lift->setPosition({0, 5, 0});
  GameObject* car = rt->createObject("car", platform);
  car->setLocalPosition({2, 1, 0});
  GameObject* wheel = rt->createObject("wheel", car);
  wheel->setLocalPosition({0, 0, 1});
  (void)wheel->position();  // asked under the old parent

  car->setParent(lift, false);  // the local pose is kept: the world pose changes
  // The lift is not turned, so offsets simply add: (0, 5, 0) plus the local (2, 1, 0) is (2, 6,
  // 0), and the wheel lies 1 further along z.
  EXPECT_NEAR(distance(car->position(), {2, 6, 0}), 0, 1e-5f);
  EXPECT_NEAR(distance(wheel->position(), {2, 6, 1}), 0, 1e-5f) << "the child moves with it";
  lift->setPosition({0, 8, 0});
  EXPECT_NEAR(distance(wheel->position(), {2, 9, 1}), 0, 1e-5f) << "the new parent carries it";
  platform->setPosition({-10, 0, 0});
  EXPECT_NEAR(distance(wheel->position(), {2, 9, 1}), 0, 1e-5f) << "the old parent no longer does";
  car->setParent(nullptr, false);
  EXPECT_NEAR(distance(wheel->position(), {2, 1, 1}), 0, 1e-5f)
      << "at the top level its local pose is its world";
}

TEST_F(RuntimeTest, ErrorsInsideCallbacksAreLoggedNotFatal) {
  Probe* p = probe("a");
  // Probe registers no such method; with no delay, the failed lookup falls within the two frames
  // below.
  p->invoke("NoSuchOperation", 0);
  frames(2);
  EXPECT_TRUE(rt->services.log->contains("NoSuchOperation"));
  // The failed call must not stop the probe's own updates.
  EXPECT_GT(eventsOf("a.update").size(), 0u);
}

// ---- animators: triggers ----

/// A banner as the authored controllers have it: hidden until "play", back
/// to hidden on "stop" from anywhere or when its clip ends; and a bool-driven
/// state entered from anywhere.
class AnimatorTest : public RuntimeTest {
 protected:
  // Each call adds another banner to the world. The returned pointer does not own the animator:
  // the runtime does, through the object passed to addRoot.
  Animator* banner() {
    auto c = std::make_shared<AnimationController>();
    c->initial = "hidden";
    c->states["hidden"].length = 0.1f;
    c->states["show"].length = 1.0f;
    c->states["alarm"].length = 0.5f;
    // In each row come the state left, the state entered, the trigger and the bool. "*" stands for
    // any state, and the last flag, set on one row only, makes the change wait for the clip's end.
    c->transitions = {
        {"*", "hidden", "stop", "", true, false},
        {"hidden", "show", "play", "", true, false},
        {"show", "hidden", "", "", true, true},
        {"*", "alarm", "", "alarm", true, false},
    };
    auto obj = std::make_unique<GameObject>("Banner");
    auto* a = obj->addComponent<Animator>();
    // Set before the object enters the world, so the animator already has its controller when it
    // wakes.
    a->controller = c;
    rt->addRoot(std::move(obj));
    return a;
  }
};

TEST_F(AnimatorTest, StopThenPlayShowsTheClipWhateverTheStateBefore) {
  struct Case {
    const char* before;
    float into;  ///< seconds into the state when the triggers come
  } cases[] = {{"hidden", 0.5f}, {"show", 0.5f}};
  for (const auto& c : cases) {
    Animator* a = banner();
    if (std::string(c.before) == "show") a->Play("show");
    // Half a second is longer than the 0.1 s "hidden" clip, but no transition leaves that state at
    // its clip's end, so it stays there; "show" is half way through.
    frames(static_cast<int>(c.into * 60));
    ASSERT_EQ(a->currentState(), c.before);
    // Both triggers are set before one frame, which must take them in turn: from "show" to
    // "hidden" by "stop", then back to "show" by "play".
    a->SetTrigger("stop");
    a->SetTrigger("play");
    frames(1);
    EXPECT_EQ(a->currentState(), "show") << "from " << c.before;
    // One frame's time and no more: starting from "show", a clip that had merely carried on would
    // stand near 0.52 s.
    EXPECT_NEAR(a->stateTime(), 1.0f / 60, 1e-4f) << "the clip starts over at once, from " << c.before;
    frames(54);  // 0.9 s: the whole clip plays
    EXPECT_EQ(a->currentState(), "show") << "from " << c.before;
    // 67 frames since the triggers, about 1.12 s, which is past the 1 s clip.
    frames(12);
    EXPECT_EQ(a->currentState(), "hidden") << "then it ends, from " << c.before;
  }
}

TEST_F(AnimatorTest, ATriggerNoTransitionTakesIsDroppedNotKeptForALaterChange) {
  Animator* a = banner();
  a->Play("show");
  a->SetTrigger("play");  // nothing leaves "show" on "play"
  frames(1);
  EXPECT_EQ(a->currentState(), "show");
  EXPECT_FALSE(a->isTriggerSet("play"));
  // 71 frames in all, about 1.18 s, so the 1 s clip has ended. A kept trigger would now start it
  // again.
  frames(70);  // the clip ends: back to hidden, where "play" would have shown it again
  EXPECT_EQ(a->currentState(), "hidden");
  frames(30);
  EXPECT_EQ(a->currentState(), "hidden");

  a->SetTrigger("stop");  // already hidden: taken as a restart of "hidden"
  frames(1);
  a->SetTrigger("play");
  frames(1);
  EXPECT_EQ(a->currentState(), "show");
  // About 0.52 s into the clip, too early for it to end by itself, so only a leftover "stop" could
  // have hidden it.
  frames(30);
  EXPECT_EQ(a->currentState(), "show") << "the earlier stop does not hide what play started";
}

TEST_F(AnimatorTest, ABooleanFromAnyStateEntersOnceAndHolds) {
  Animator* a = banner();
  a->SetBool("alarm", true);
  frames(1);
  EXPECT_EQ(a->currentState(), "alarm");
  frames(20);
  EXPECT_EQ(a->currentState(), "alarm");
  // The bool stays true and its transition also matches from "alarm" itself; entering again each
  // frame would hold the time at 1/60 s.
  EXPECT_NEAR(a->stateTime(), 21.0f / 60, 1e-4f) << "held, not restarted every frame";
}

TEST_F(AnimatorTest, EachStatePosesItsOwnTracksOnTheirTargets) {
  // A lift: "up" raises its arm, "tilt" turns the arm and scales the lift
  // itself; a track whose path names no child is skipped.
  auto c = std::make_shared<AnimationController>();
  c->initial = "rest";
  c->states["rest"].length = 1;
  AnimationClip& up = c->states["up"];
  up.length = 1;
  // A track names what it drives, the child's path and its keys as time and value. The second one
  // points at a child that does not exist.
  up.tracks = {{"position", "Arm", {{0, {0, 0, 0}}, {1, {0, 2, 0}}}},
               {"position", "Missing", {{0, {5, 5, 5}}, {1, {5, 5, 5}}}}};
  AnimationClip& tilt = c->states["tilt"];
  tilt.length = 1;
  tilt.tracks = {{"rotation", "Arm", {{0, {0, 0, 0}}, {1, {0, 90, 0}}}},
                 {"scale", "", {{0, {2, 2, 2}}, {1, {2, 2, 2}}}}};
  c->transitions = {{"*", "up", "up", "", true, false}, {"*", "tilt", "tilt", "", true, false}};
  auto obj = std::make_unique<GameObject>("Lift");
  obj->setLocalPosition({10, 0, 0});
  auto arm = std::make_unique<GameObject>("Arm");
  arm->setLocalPosition({0, 1, 0});
  // Taken before the move below, because the unique_ptr is empty once adopt has the arm.
  GameObject* armObj = arm.get();
  obj->adopt(std::move(arm));
  GameObject* lift = obj.get();
  auto* a = obj->addComponent<Animator>();
  a->controller = c;
  rt->addRoot(std::move(obj));
  frames(1);

  a->SetTrigger("up");
  frames(30);
  // Half way through, the track gives 1, which is added to the arm's own height of 1.
  EXPECT_NEAR(armObj->localPosition().y, 1 + 2 * 30.0f / 60, 1e-3f) << "an offset from the rest pose";
  EXPECT_NEAR(lift->localPosition().x, 10, 1e-6f) << "the missing child's track moves nothing";

  a->SetTrigger("tilt");
  frames(60);
  EXPECT_NEAR(angleBetween(armObj->localRotation(), Quat::euler(0, 90, 0)), 0, 0.1f);
  // "tilt" has no position track, so the arm stays at the height of 2 it had when "up" was left.
  EXPECT_NEAR(armObj->localPosition().y, 2, 1e-3f)
      << "the new state leaves the old state's tracks where they were";
  EXPECT_NEAR(lift->localScale().x, 2, 1e-6f) << "an empty path is the animated object itself";
}

TEST_F(AnimatorTest, AFadeReachesPaintedComponentsAddedWhileItPlays) {
  // A label fades out over a second; its Text is added half way, and an
  // Image on another target only after the fade has started too.
  auto c = std::make_shared<AnimationController>();
  c->initial = "fade";
  AnimationClip& fade = c->states["fade"];
  fade.length = 1;
  // An alpha track uses only the first number of a key: it runs from 1 down to 0.
  fade.tracks = {{"alpha", "Label", {{0, {1, 0, 0}}, {1, {0, 0, 0}}}},
                 {"alpha", "Badge", {{0, {1, 0, 0}}, {1, {0, 0, 0}}}}};
  auto obj = std::make_unique<GameObject>("Panel");
  GameObject* label = obj->createChild("Label");
  GameObject* badge = obj->createChild("Badge");
  Image* labelImage = label->addComponent<Image>();
  obj->addComponent<Animator>()->controller = c;
  rt->addRoot(std::move(obj));

  frames(30);
  EXPECT_NEAR(labelImage->color.a, 0.5f, 0.02f);
  Text* labelText = label->addComponent<Text>();
  Image* badgeImage = badge->addComponent<Image>();
  // One frame for the new components to be picked up; without it they would still have the colour
  // they were created with.
  frames(1);
  // Exact equality holds only if both are given the same sampled value in the same frame.
  EXPECT_EQ(labelText->color.a, labelImage->color.a) << "a Text added mid-fade fades with the Image";
  EXPECT_EQ(badgeImage->color.a, labelImage->color.a) << "as does an Image on a target that had none";
  // 43 frames in all, about 0.717 s, which leaves an alpha near 0.283, just within the tolerance
  // around 0.3.
  frames(12);
  EXPECT_NEAR(labelText->color.a, 0.3f, 0.02f);
  EXPECT_EQ(badgeImage->color.a, labelText->color.a);
}

TEST_F(AnimatorTest, AControllerSetAfterWakingIsTheOneThatMovesIt) {
  Animator* a = banner();
  frames(1);
  auto other = std::make_shared<AnimationController>();
  other->initial = "closed";
  other->states["closed"].length = 1;
  other->states["open"].length = 1;
  // Leaves from "hidden", a state this controller does not define: the animator keeps its current
  // state's name across the swap and does not go to "closed".
  other->transitions = {{"hidden", "open", "go", "", true, false}};
  // This assignment frees the old controller, so anything in the animator that still pointed into
  // it would dangle.
  a->controller = other;  // the banner's controller is no longer held by anyone else
  a->SetTrigger("play");
  frames(1);
  EXPECT_EQ(a->currentState(), "hidden") << "the old controller's transitions are gone";
  a->SetTrigger("go");
  frames(1);
  EXPECT_EQ(a->currentState(), "open");
  EXPECT_NEAR(a->stateTime(), 1.0f / 60, 1e-4f);
}

}  // namespace
}  // namespace qv
