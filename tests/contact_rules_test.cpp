// The car's contact rules and the hazards, through real physics contacts on
// the shipped scene and level pieces.
#include <gtest/gtest.h>

#include "game/contact/Hazards.h"
#include "game/contact/PlayController.h"
#include "game/contact/VehicleBody.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/services/Device.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Drives the car's contact rules and the hazards by moving props, zones or the car itself until
// physics reports a touch, then reads the game flags, materials, sounds and vibration that follow.
// A test calls start() first: it begins a level and sets the car and body that nose(), bump() and
// the tests use. Props are usually spawned far from the car, so names, tags and flags can be set
// before contact. Time passes only as frames are run, so expected times count from the frame of
// the touch. Tests with several cases call start() again for each, which replaces both pointers.
class ContactRules : public GameFixture {
 protected:
  GameManager& start(int mode = 1, int level = 1) {
    GameManager& gm = play(mode, level);
    frames(30);  // the car settles on its wheels
    // Both pointers are borrowed from the level now running, so read them again after another
    // start() and do not keep an old copy across it.
    car = gm._vehicles.get();
    body = car->getComponent<VehicleBody>();
    return gm;
  }
  // An empty name keeps the one instantiate() gave. The name matters where a rule looks for
  // fragments of it, so pass one before the first frame that could bring a contact.
  GameObject* spawn(const std::string& piece, Vec3 pos, const std::string& name = "") {
    GameObject* o = rt().instantiate(game->content().findTemplate("pieces/" + piece), pos, Quat::identity());
    if (!name.empty()) o->name = name;
    return o;
  }
  /// A spot just in front of the car's nose, on the ground.
  Vec3 nose(float extra = 0) {
    // The distance runs from the car's position to the prop's origin: a box 4 m long with extra
    // 0.05 gives 2.05 m. Half the prop's own depth is not added, so a prop that reaches back
    // further than extra overlaps the car's box and touches it.
    auto* box = car->getComponent<BoxCollider>();
    Vec3 p = car->position() + car->forward() * (box->size.z / 2 + extra);
    p.y = 0;
    return p;
  }
  /// Brings `prop` against the car for a few frames, then far away again.
  void bump(GameObject* prop, float extra = 0.05f) {
    prop->setPosition(nose(extra));
    frames(3);
    // The three frames after the move let physics see the two apart, so that bumping the same prop
    // again is a new touch rather than the old one continuing.
    prop->setPosition({80, 0, 80});
    frames(3);
  }
  // Only one-shots count; a source of another kind with the same clip is passed over. Where a
  // level may have made sounds already, compare with a count taken before the touch.
  int sounds(const std::string& clip) {
    int n = 0;
    for (const auto& s : rt().services.audio->all())
      if (s.clip == clip && s.kind == "oneshot") ++n;
    return n;
  }
  // Gives the volume of the first matching one-shot. With none it returns -1, which no expected
  // volume equals, so a missing sound fails the comparison too.
  float volumeOf(const std::string& clip) {
    for (const auto& s : rt().services.audio->all())
      if (s.clip == clip && s.kind == "oneshot") return s.volume;
    return -1;
  }
  // Null until start() has run; nose() and bump() dereference it without a check.
  GameObject* car = nullptr;
  VehicleBody* body = nullptr;
};

// The rows show which condition wins. The grace spares a car that has chances left but not one
// with none, while a tag such as "hurdle" or a settled run prevents the cost even at zero chances.
TEST_F(ContactRules, TheRuleTableDecidesWhatATouchCosts) {
  // Nothing leaves the flags as they were set, Chance opens the grace with a warning and a buzz,
  // and Fatal fails the run and freezes the car.
  enum class Verdict { Nothing, Chance, Fatal };
  struct Case {
    const char* what;
    const char* tag;  // given to the prop
    int chances;
    bool grace, failed, completed;
    Verdict verdict;
  } cases[] = {
      {"untagged prop, armed", "Untagged", 2, false, false, false, Verdict::Chance},
      {"untagged prop, in the grace", "Untagged", 2, true, false, false, Verdict::Nothing},
      {"untagged prop, no chance left", "Untagged", 0, false, false, false, Verdict::Fatal},
      {"untagged prop, no chance left, in the grace", "Untagged", 0, true, false, false, Verdict::Fatal},
      {"safe surface", "hurdle", 0, false, false, false, Verdict::Nothing},
      {"rotating platform", "rotater", 0, false, false, false, Verdict::Nothing},
      {"mine body", "mine", 0, false, false, false, Verdict::Nothing},
      {"after failing", "Untagged", 0, false, true, false, Verdict::Nothing},
      {"after completing", "Untagged", 0, false, false, true, Verdict::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh level for each row keeps one row's failure, warning sign or pending re-arm out of
    // the next.
    GameManager& gm = start();
    gm.chances_left = c.chances;
    // isdeduct means armed, the opposite of the grace: true lets the next touch cost something.
    gm.isdeduct = !c.grace;
    gm.isFailed = c.failed;
    gm.isCompleted = c.completed;
    GameObject* prop = spawn("cone", {80, 0, 80}, "cone_probe");
    prop->tag = c.tag;
    // Taken after the level has started and before the bump, so the differences below belong to
    // this one touch.
    int hits = sounds("hit"), crashes = sounds("crash"), buzz = rt().services.device->vibrationCount();
    bump(prop);
    bool warned = find("WarningSign") != nullptr;
    switch (c.verdict) {
      case Verdict::Nothing:
        // Compared with the row's own value, not with false, because the "after failing" row
        // starts with isFailed already true.
        EXPECT_EQ(gm.isFailed, c.failed);
        EXPECT_EQ(gm.isdeduct, !c.grace);
        EXPECT_FALSE(warned);
        break;
      case Verdict::Chance:
        EXPECT_FALSE(gm.isFailed);
        EXPECT_FALSE(gm.isdeduct);
        EXPECT_TRUE(warned);
        // Exactly one more, although the prop stays at the nose for three frames: one lasting
        // contact must cost once.
        EXPECT_EQ(sounds("hit"), hits + 1);
        EXPECT_EQ(rt().services.device->vibrationCount(), buzz + 1);
        break;
      case Verdict::Fatal:
        EXPECT_TRUE(gm.isFailed);
        EXPECT_FALSE(gm.isdeduct);
        EXPECT_TRUE(car->getComponent<Rigidbody>()->isKinematic) << "the car freezes";
        EXPECT_EQ(sounds("crash"), crashes + 1);
        break;
    }
  }
}

// The chances go 2, 1, 0, and the next counting touch fails the run. The bump inside the grace
// leaves no trace, which is why four bumps give two "hit" sounds and one "crash". Each bump itself
// takes six frames, about 0.1 s, and the waits of 0.9 s and 1.8 s allow for that.
TEST_F(ContactRules, TwoChancesThenTheThirdCountingTouchFails) {
  GameManager& gm = start();
  GameObject* prop = spawn("cone", {80, 0, 80}, "cone_probe");
  bump(prop);  // t = 0: a hit
  EXPECT_FALSE(gm.isdeduct);
  seconds(1);
  bump(prop);  // 1 s later: within the grace, free
  EXPECT_FALSE(gm.isFailed);
  seconds(0.9f);  // 2 s after the first: armed again, one chance fewer
  EXPECT_TRUE(gm.isdeduct);
  EXPECT_EQ(gm.chances_left, 1);
  bump(prop);  // a second hit
  EXPECT_FALSE(gm.isFailed);
  seconds(1.8f);
  EXPECT_EQ(gm.chances_left, 0);
  bump(prop);  // 2 s after that: nothing left
  EXPECT_TRUE(gm.isFailed);
  EXPECT_EQ(sounds("hit"), 2);
  EXPECT_EQ(sounds("crash"), 1);
}

// With no chance left the first touch is fatal. The crash is heard at once, while "game_over" must
// still be absent after the bump's six frames and present 0.6 s later.
TEST_F(ContactRules, AFatalHitStopsTheEngineAndPlaysTheGameOverLater) {
  GameManager& gm = start();
  gm.chances_left = 0;
  ASSERT_NE(EngineSound::Instance, nullptr);
  bump(spawn("cone", {80, 0, 80}, "cone_probe"));
  ASSERT_TRUE(gm.isFailed);
  EXPECT_FLOAT_EQ(volumeOf("crash"), 0.5f);
  EXPECT_EQ(sounds("game_over"), 0);
  seconds(0.6f);
  EXPECT_EQ(sounds("game_over"), 1);
  AudioSource* engine = EngineSound::Instance->gameObject()->getComponent<AudioSource>();
  EXPECT_FALSE(engine->isPlaying());
  // Sampled after the failure, so the next second shows whether the car still creeps; a millimetre
  // is the limit.
  Vec3 frozen = car->position();
  seconds(1);
  EXPECT_LT(distance(car->position(), frozen), 1e-3f);
}

TEST_F(ContactRules, TheHitObjectAndTheCarsLightsBlinkOnTheirTimeline) {
  GameManager& gm = start();
  GameObject* prop = spawn("cone", {80, 0, 80}, "cone_probe");
  auto* r = prop->getComponent<MeshRenderer>();
  // Kept so the end of the test can ask for this very material back, not merely for one that
  // differs from the alert.
  auto own = r->material;
  CarBase* cb = car->getComponent<CarBase>();
  // Placed by hand instead of with bump(), whose six frames would blur the moment from which the
  // marks are timed.
  prop->setPosition(nose(0.05f));
  // Step until the touch lands, then read the timeline from that frame.
  int guard = 0;
  while (gm.isdeduct && guard++ < 10) frames(1);
  ASSERT_FALSE(gm.isdeduct);
  prop->setPosition({80, 0, 80});
  // Seconds since the touch. The prop wears the alert material in two spells, seen at 0.3 to 0.7
  // and again at 1.05. At 1.25 it has its own material back while the lights are still on, so the
  // two are checked separately.
  struct Mark {
    float at;
    bool alert, lights;
  } marks[] = {{0.2f, false, false}, {0.3f, true, true},   {0.7f, true, true},    {0.8f, false, false},
               {1.05f, true, true},  {1.25f, false, true}, {1.55f, false, false}, {2.5f, false, false}};
  float t = 0;
  for (const auto& m : marks) {
    // Runs only the gap since the last mark: 0.2 s, then 0.1 s, then 0.4 s.
    seconds(m.at - t);
    t = m.at;
    EXPECT_EQ(r->material == gm.alert_material, m.alert) << "at " << m.at;
    EXPECT_EQ(cb->frontLights->activeSelf(), m.lights) << "at " << m.at;
  }
  EXPECT_EQ(r->material, own);
}

// Two barriers opened by hits 2 s apart: each closes 3 s after its own
// opening, the first while the second is still open.
TEST_F(ContactRules, EachOpenedBarrierClosesThreeSecondsAfterItsOwnHit) {
  // All four orders of the two kinds are tried, since an opening of one kind must not disturb the
  // closing of the same kind or of the other.
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"barrier", "barrier"}, {"bollard", "bollard"}, {"bollard", "barrier"}, {"barrier", "bollard"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    GameManager& gm = start();
    // Enough chances that neither of the two hits can fail the run.
    gm.chances_left = 5;
    struct Opened {
      GameObject* root;     // what the test moves
      GameObject* hitPart;  // what the car touches and the rules open
      Vec3 away;
      float height;  // of the touched part above the ground
      // Open needs both the collider and the animator off, and closed needs both on. Neither is
      // the negation of the other, so a half-switched barrier fails whichever check is made. The
      // box collider is looked for first and the mesh collider serves parts without one.
      bool isOpen() const {
        Collider* col = hitPart->getComponent<BoxCollider>();
        if (!col) col = hitPart->getComponent<MeshCollider>();
        return !col->enabled() && !hitPart->getComponentInParent<Animator>()->enabled();
      }
      bool isClosed() const {
        Collider* col = hitPart->getComponent<BoxCollider>();
        if (!col) col = hitPart->getComponent<MeshCollider>();
        return col->enabled() && hitPart->getComponentInParent<Animator>()->enabled();
      }
    };
    // Returns the object to move and the part to touch, which differ in both kinds: the barrier's
    // arm is a child of its root, and the bollard hangs under a plain holder.
    auto make = [&](const std::string& piece, Vec3 away) {
      if (piece == "barrier") {
        GameObject* root = spawn(piece, away, "Barrier_t");
        return Opened{root, root->child(1), away, 1.0f};  // the arm hangs at 1 m
      }
      // The bollard's own animation holds its place: it is carried on a holder.
      GameObject* holder = rt().createObject("bollard_holder");
      holder->setPosition(away);
      GameObject* bollard =
          rt().instantiate(game->content().findTemplate("pieces/" + piece), away, Quat::identity(), holder);
      return Opened{holder, bollard, away, 0.0f};
    };
    // The two wait 160 m apart, so bringing one to the car leaves the other untouched.
    Opened one = make(c.first, {80, 0, 80});
    Opened two = make(c.second, {-80, 0, 80});
    body->start();  // the barrier posts ("pCube1_post") become safe, as at a level's start
    auto touch = [&](const Opened& o) {
      // Subtracting the part's offset from its root puts the touched part, not the root, at the
      // nose. The height is then added to the ground point: 1 m for the arm, 0 for the bollard.
      Vec3 offset = o.hitPart->position() - o.root->position();
      o.root->setPosition(nose(0.02f) - offset + Vec3{0, o.height, 0});
      frames(3);
      o.root->setPosition(o.away);
      frames(3);
    };
    touch(one);
    ASSERT_FALSE(gm.isdeduct);
    ASSERT_TRUE(one.isOpen());
    seconds(2);  // past the hit grace
    ASSERT_TRUE(gm.isdeduct);
    touch(two);
    ASSERT_TRUE(two.isOpen());
    // There is a single slot and the second hit overwrites it, so the first barrier's closing
    // cannot depend on what it holds.
    EXPECT_EQ(body->tempBarier.get(), two.hitPart) << "the slot still names the barrier opened last";
    // With six frames per touch, the first barrier has been open about 3.15 s here and the second
    // about 1.05 s. Two more seconds bring the second to about 3.05 s.
    seconds(0.95f);  // 3 s after the first hit
    EXPECT_TRUE(one.isClosed()) << "the first closes on its own time";
    EXPECT_TRUE(two.isOpen()) << "the second is not closed early";
    seconds(2);  // 3 s after the second hit
    EXPECT_TRUE(one.isClosed());
    EXPECT_TRUE(two.isClosed());
  }
}

// The finish zone is brought to the car, not the car to the zone, so the entry needs no driving.
TEST_F(ContactRules, TheFinishCompletesOnceAndItsSoundFollowsHalfASecondLater) {
  GameManager& gm = start();
  GameObject* finish = find("finish_zone");
  ASSERT_NE(finish, nullptr);
  Vec3 away = finish->position();
  finish->setPosition(car->position());
  frames(3);
  ASSERT_TRUE(gm.isCompleted);
  // Read after the first completion, so that its payout is already in the baseline and only a
  // second one would show.
  int coins = prefs().getInt("coins");
  finish->setPosition(away);
  frames(3);
  finish->setPosition(car->position());
  frames(3);
  EXPECT_EQ(prefs().getInt("coins"), coins) << "a second entry pays nothing";
  seconds(0.6f);
  EXPECT_EQ(sounds("finish"), 1);
}

// The platform's animator is off until the car touches it. Riding makes the car a child of the
// platform, and leaving the trigger must clear that parent without shifting the car in the world.
TEST_F(ContactRules, ARotatingPlatformCarriesTheCarAndLetsItGo) {
  start();
  GameObject* rot = spawn("rotater", {80, 0, 80}, "RotatingPlatform_t");
  auto* anim = rot->getComponent<Animator>();
  EXPECT_FALSE(anim->enabled());
  rot->setPosition(car->position() - Vec3{0, 0.5f, 0});
  frames(3);
  EXPECT_EQ(car->parent(), rot) << "the car rides the platform";
  EXPECT_TRUE(anim->enabled());
  EXPECT_TRUE(log().contains("RotatingPlatform_t"));
  seconds(1);
  // Twelve metres to the side takes the car out of the trigger in one move. The 1 m tolerance
  // below leaves room for what physics does in the two frames after it.
  Vec3 off = rot->position() + Vec3{12, 0.3f, 0};
  car->setPosition(off);
  frames(2);
  EXPECT_EQ(car->parent(), nullptr) << "leaving the trigger detaches the car";
  EXPECT_LT(distance(car->position(), off), 1.0f) << "where it left, keeping its world pose";
}

TEST_F(ContactRules, AMineCostsAChanceOrFailsWhenNoneIsLeft) {
  GameManager& gm = start();
  GameObject* field = spawn("mine", {80, 0, 80}, "MineField_t");
  GameObject* explosion = field->child(2);
  // The wheel's position is read anew on each call because the car may have moved since the last
  // one. Only x and z are taken, which keeps the field on the ground.
  auto underFrontWheel = [&] {
    Vec3 w = car->getComponent<CarBase>()->WG->FL->gameObject()->position();
    field->setPosition({w.x, 0, w.z});
    frames(3);
    field->setPosition({80, 0, 80});
    frames(3);
  };
  underFrontWheel();
  EXPECT_TRUE(explosion->activeSelf());
  EXPECT_FALSE(gm.isdeduct);
  EXPECT_EQ(sounds("hit"), 1);
  GameObject* sign = find("WarningSign");
  ASSERT_NE(sign, nullptr);
  // Long enough for the hit to have run its course: the chance is gone, the sign has vanished and
  // the rules are armed again, as the second half of the test requires.
  seconds(1.6f);
  EXPECT_EQ(gm.chances_left, 1);
  EXPECT_EQ(find("WarningSign"), nullptr) << "the sign lives one second";

  gm.chances_left = 0;
  ASSERT_TRUE(gm.isdeduct);
  car->getComponent<Rigidbody>()->setVelocity({0, 0, 0.5f});  // rolling on
  underFrontWheel();
  EXPECT_TRUE(gm.isFailed);
  EXPECT_TRUE(car->getComponent<Rigidbody>()->isKinematic);
  EXPECT_FLOAT_EQ(volumeOf("crash"), 0.5f);
  seconds(0.6f);
  EXPECT_EQ(sounds("game_over"), 1);
}

TEST_F(ContactRules, TheDeepBarKeepsItsTimetable) {
  start();
  GameObject* bar = spawn("deepbar", {5, 0.5f, 0});
  // The bar stays at 0.5 m until 3 s, is down at -0.45 m by 4.95 s, stays there until 10.5 s and
  // is back up by 12.45 s. The marks lie just before each move and after its end.
  struct Mark {
    float at, y;
  } marks[] = {{2.9f, 0.5f}, {3.0f + 1.95f, -0.45f}, {10.4f, -0.45f}, {10.5f + 1.95f, 0.5f}};
  float t = 0;
  for (const auto& m : marks) {
    seconds(m.at - t);
    t = m.at;
    EXPECT_NEAR(bar->position().y, m.y, 0.02f) << "at " << m.at;
  }
}

TEST_F(ContactRules, SafeSurfacesAreMatchedByNameFragmentCaseSensitively) {
  start(1, 2);
  // These two belong to the level, so their tags come from the pass made when it started.
  EXPECT_EQ(find("tahtarampa_1")->tag, "hurdle");
  EXPECT_EQ(find("ZeminDeep_ground")->tag, "hurdle");
  // The name is set before the pass is run again, so it is judged like any object of the level;
  // the tag must stay off it.
  GameObject* k = spawn("container", {80, 0, 80}, "Konteynir_odd");
  car->getComponent<VehicleBody>()->start();  // the pass runs again over the new object
  EXPECT_NE(k->tag, "hurdle");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Two records are kept apart: the controller's CollisionGameObject follows the latest marker
// bumped, while the blinker's BlinkObject stays with the first.
TEST_F(ContactRules, OnlyTheFirstMarkerBumpedBlinksForEver) {
  start(2, 1);  // the level with marker posts and a blinker
  ASSERT_NE(OnBlink::Instance, nullptr);
  auto* pc = car->getComponent<PlayController>();
  ASSERT_NE(pc, nullptr);
  GameObject* m1 = find("MarkerPost_1");
  GameObject* m2 = find("MarkerPost_2");
  bump(m1);
  bump(m2);
  EXPECT_EQ(pc->CollisionGameObject.get(), m2);
  EXPECT_TRUE(pc->collisionEnable);
  EXPECT_EQ(OnBlink::Instance->BlinkObject.get(), m1);
  // Blink material for 0.5 s, normal for 0.25 s, without end.
  auto* r = m1->getComponent<MeshRenderer>();
  auto on = OnBlink::Instance->BlinkMaterial, off = OnBlink::Instance->NormalMaterial;
  int switches = 0;
  auto last = r->material;
  // Three seconds at 60 frames each hold four cycles of 0.75 s, with two switches per cycle, so
  // about 8 switches; asking for 7 allows for one cut off at the edge of the window.
  for (int i = 0; i < 60 * 3; ++i) {
    frames(1);
    if (r->material != last) ++switches, last = r->material;
  }
  EXPECT_GE(switches, 7);
  EXPECT_TRUE(r->material == on || r->material == off);
  EXPECT_NE(m2->getComponent<MeshRenderer>()->material, on);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// For failure messages only; a null material gets words instead of a crash.
std::string nameOf(const std::shared_ptr<Material>& m) {
  return m ? m->name : "no material";
}

// A second hit that lands after the re-arm but before the first blink's last
// switch-off. At these frame rates the frame grid puts the first blink's
// steps a little late, so the re-arm 1.5 s after the hit comes a frame or
// two before that switch-off.
TEST_F(ContactRules, ASecondBlinkTakesOverAndEveryObjectKeepsItsOwnMaterial) {
  // At 50 fps, for example, 0.25 s is 12.5 frames and can only fall on the 13th, at 0.26 s, while
  // 1.5 s is exactly 75 frames. Such rounding opens the gap that this test aims at.
  struct Case {
    int fps;
    bool fatal;  // the second hit is the last chance's (it blinks without end)
  } cases[] = {{50, false}, {45, false}, {30, false}, {50, true}, {45, true}, {30, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, " + (c.fatal ? "fatal" : "chance") + " second hit");
    GameManager& gm = start();
    // The first hit uses up one chance, so starting with 1 makes the second hit fatal and starting
    // with 3 does not.
    gm.chances_left = c.fatal ? 1 : 3;
    const float dt = 1.0f / c.fps;
    // Calls the runtime with this case's own frame length, since the gap depends on the frame
    // rate.
    auto step = [&](int n) {
      for (int i = 0; i < n; ++i) rt().frame(dt);
    };
    GameObject* first = spawn("cone", {80, 0, 80}, "cone_probe");
    GameObject* second = spawn("crate", {-80, 0, 80}, "crate_probe");
    auto* r1 = first->getComponent<MeshRenderer>();
    auto* r2 = second->getComponent<MeshRenderer>();
    const auto own1 = r1->material, own2 = r2->material;
    // The two props must look different, or one left wearing the other's material would go
    // unnoticed.
    ASSERT_NE(own1, own2);
    CarBase* cb = car->getComponent<CarBase>();

    first->setPosition(nose(0.05f));
    for (int guard = 0; gm.isdeduct && guard < 10; ++guard) step(1);
    ASSERT_FALSE(gm.isdeduct) << "the first hit lands";
    first->setPosition({80, 0, 80});
    // Bounded at three seconds, twice the 1.5 s the re-arm needs, so a rule that never re-arms
    // fails the check below instead of hanging the test.
    for (int guard = 0; !gm.isdeduct && guard < 3 * c.fps; ++guard) step(1);
    ASSERT_TRUE(gm.isdeduct) << "re-armed";
    // Checks the premise: without a switch-off still pending, the second hit would not interrupt
    // anything.
    ASSERT_TRUE(body->isInvoking("BlinkOff")) << "the first blink's last switch-off is still to come";

    second->setPosition(nose(0.05f));
    // One frame only, because the gap may be no longer than a frame or two.
    step(1);
    ASSERT_FALSE(gm.isdeduct) << "the second hit lands in the gap";
    ASSERT_EQ(gm.isFailed, c.fatal);
    second->setPosition({-80, 0, 80});

    if (!c.fatal) {
      step(3 * c.fps);
      EXPECT_EQ(r1->material, own1) << "wears " << nameOf(r1->material);
      EXPECT_EQ(r2->material, own2) << "wears " << nameOf(r2->material);
      EXPECT_FALSE(cb->frontLights->activeSelf());
      // Also asks that nothing is still scheduled, since a leftover call could change a material
      // after the checks above had passed.
      EXPECT_FALSE(body->isInvoking("BlinkOn") || body->isInvoking("BlinkOff")) << "the cycle has ended";
    } else {
      // One cycle without end: alert 0.5 s, own material 0.25 s.
      step(c.fps);
      // Counted over three seconds, after one second skipped to let the endless cycle take hold.
      int alertFrames = 0, ownFrames = 0, switchesOn = 0, strayFrames = 0, lightsOutOfStep = 0;
      // Starts from the present state, so a spell already under way is not counted as a switch-on.
      bool wasAlert = r2->material == gm.alert_material;
      for (int i = 0; i < 3 * c.fps; ++i) {
        step(1);
        bool alert = r2->material == gm.alert_material;
        if (alert) ++alertFrames;
        if (r2->material == own2) ++ownFrames;
        // Neither the alert nor its own material: this catches the second prop being handed the
        // first one's.
        if (!alert && r2->material != own2) ++strayFrames;
        if (cb->frontLights->activeSelf() != alert) ++lightsOutOfStep;
        if (alert && !wasAlert) ++switchesOn;
        wasAlert = alert;
      }
      EXPECT_EQ(strayFrames, 0) << "frames in another object's material";
      EXPECT_EQ(lightsOutOfStep, 0) << "frames with the lights out of step";
      EXPECT_EQ(r1->material, own1) << "wears " << nameOf(r1->material);
      // About four 0.75 s cycles in 3 s, each a third of it in its own material.
      EXPECT_GE(switchesOn, 3);
      EXPECT_LE(switchesOn, 4) << "one cycle, not two side by side";
      // At 50 fps the 150 frames should split into 50 in its own material and 100 in the alert,
      // each within 10.
      EXPECT_NEAR(ownFrames, c.fps, c.fps * 0.2f);
      EXPECT_NEAR(alertFrames, 2 * c.fps, c.fps * 0.2f);
    }
  }
}

// Once the run is completed or failed, the hazards leave its outcome, its
// payouts and its panels alone.
TEST_F(ContactRules, HazardsLeaveASettledRunAlone) {
  enum class Hazard { MineWithChance, MineLastChance, PropWithChance, PropLastChance, DeepBar };
  enum class Settled { No, Completed, Failed };
  struct Case {
    const char* what;
    Hazard hazard;
    int chances;
  } hazards[] = {
      {"mine, chances left", Hazard::MineWithChance, 2},
      {"mine, no chance left", Hazard::MineLastChance, 0},
      {"prop, chances left", Hazard::PropWithChance, 2},
      {"prop, no chance left", Hazard::PropLastChance, 0},
      {"deep bar rising into the car", Hazard::DeepBar, 2},
  };
  // Each hazard runs against an open, a completed and a failed run. The open run is the control:
  // it proves that the staging really reaches the car.
  for (const auto& h : hazards) {
    for (Settled settled : {Settled::No, Settled::Completed, Settled::Failed}) {
      SCOPED_TRACE(std::string(h.what) + (settled == Settled::No          ? ", run open"
                                          : settled == Settled::Completed ? ", after completing"
                                                                          : ", after failing"));
      GameManager& gm = start();
      // The run is settled by a real finish or a real fatal touch, not by setting the flag, so the
      // payouts, panels and sounds that belong to the outcome exist as well.
      if (settled == Settled::Completed) {
        GameObject* finish = find("finish_zone");
        ASSERT_NE(finish, nullptr);
        Vec3 away = finish->position();
        finish->setPosition(car->position());
        frames(3);
        finish->setPosition(away);
        ASSERT_TRUE(gm.isCompleted);
      } else if (settled == Settled::Failed) {
        gm.chances_left = 0;
        bump(spawn("cone", {80, 0, 80}, "cone_fatal"));
        ASSERT_TRUE(gm.isFailed);
      }
      // Lets the delayed sounds of the settling itself play, such as "game_over", so that they
      // fall into the counts below and are not blamed on the hazard.
      seconds(0.5f);
      // Set after the settling, which may have changed both, so that only the settled state can
      // hold the hazard back.
      gm.chances_left = h.chances;
      gm.isdeduct = true;  // armed, as far as the hazard can tell
      const bool completed = gm.isCompleted, failed = gm.isFailed;
      const bool savedCompletion = SaveData::is_game_completed;
      const int coins = prefs().getInt("coins"), progress = prefs().getInt("levels1");
      const int hits = sounds("hit"), crashes = sounds("crash"), overs = sounds("game_over");
      const int buzz = rt().services.device->vibrationCount();

      switch (h.hazard) {
        case Hazard::MineWithChance:
        case Hazard::MineLastChance: {
          GameObject* field = spawn("mine", {80, 0, 80}, "MineField_t");
          Vec3 w = car->getComponent<CarBase>()->WG->FL->gameObject()->position();
          field->setPosition({w.x, 0, w.z});
          frames(3);
          field->setPosition({80, 0, 80});
          break;
        }
        case Hazard::PropWithChance:
        case Hazard::PropLastChance:
          bump(spawn("cone", {80, 0, 80}, "cone_probe"));
          break;
        case Hazard::DeepBar: {
          Vec3 at = nose(0.05f);  // its 0.3 m width reaches under the nose
          GameObject* bar = spawn("deepbar", {at.x, -0.45f, at.z});
          bar->setRotation(car->rotation());  // across the car's path
          break;
        }
      }
      seconds(4);  // past the hit grace and the panels' 3 s

      if (settled == Settled::No) {
        // The same hazard does reach an open run.
        if (h.chances > 0) {
          // Looser than in the table test: over four seconds a hazard may touch again after the
          // grace, so at least one hit and one lost chance are asked for.
          EXPECT_GT(sounds("hit"), hits);
          EXPECT_LT(gm.chances_left, h.chances);
        } else {
          EXPECT_TRUE(gm.isFailed);
          EXPECT_EQ(sounds("crash"), crashes + 1);
        }
        continue;
      }
      EXPECT_EQ(gm.isCompleted, completed);
      EXPECT_EQ(gm.isFailed, failed);
      EXPECT_EQ(SaveData::is_game_completed, savedCompletion) << "the video reward stays the outcome's";
      EXPECT_EQ(prefs().getInt("coins"), coins);
      EXPECT_EQ(prefs().getInt("levels1"), progress);
      // Each panel must match its own outcome, so a completed run that later also showed the fail
      // panel would be caught here.
      EXPECT_EQ(gm._level_complete_panel->activeSelf(), completed);
      EXPECT_EQ(gm._level_fail_panel->activeSelf(), failed);
      EXPECT_EQ(gm.chances_left, h.chances);
      EXPECT_EQ(sounds("hit"), hits);
      EXPECT_EQ(sounds("crash"), crashes);
      EXPECT_EQ(sounds("game_over"), overs);
      EXPECT_EQ(rt().services.device->vibrationCount(), buzz);
    }
  }
}

}  // namespace
}  // namespace qv
