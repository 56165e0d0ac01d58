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

class ContactRules : public GameFixture {
 protected:
  GameManager& start(int mode = 1, int level = 1) {
    GameManager& gm = play(mode, level);
    frames(30);  // the car settles on its wheels
    car = gm._vehicles.get();
    body = car->getComponent<VehicleBody>();
    return gm;
  }
  GameObject* spawn(const std::string& piece, Vec3 pos, const std::string& name = "") {
    GameObject* o = rt().instantiate(game->content().findTemplate("pieces/" + piece), pos, Quat::identity());
    if (!name.empty()) o->name = name;
    return o;
  }
  /// A spot just in front of the car's nose, on the ground.
  Vec3 nose(float extra = 0) {
    auto* box = car->getComponent<BoxCollider>();
    Vec3 p = car->position() + car->forward() * (box->size.z / 2 + extra);
    p.y = 0;
    return p;
  }
  /// Brings `prop` against the car for a few frames, then far away again.
  void bump(GameObject* prop, float extra = 0.05f) {
    prop->setPosition(nose(extra));
    frames(3);
    prop->setPosition({80, 0, 80});
    frames(3);
  }
  int sounds(const std::string& clip) {
    int n = 0;
    for (const auto& s : rt().services.audio->all())
      if (s.clip == clip && s.kind == "oneshot") ++n;
    return n;
  }
  float volumeOf(const std::string& clip) {
    for (const auto& s : rt().services.audio->all())
      if (s.clip == clip && s.kind == "oneshot") return s.volume;
    return -1;
  }
  GameObject* car = nullptr;
  VehicleBody* body = nullptr;
};

TEST_F(ContactRules, TheRuleTableDecidesWhatATouchCosts) {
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
    GameManager& gm = start();
    gm.chances_left = c.chances;
    gm.isdeduct = !c.grace;
    gm.isFailed = c.failed;
    gm.isCompleted = c.completed;
    GameObject* prop = spawn("cone", {80, 0, 80}, "cone_probe");
    prop->tag = c.tag;
    int hits = sounds("hit"), crashes = sounds("crash"), buzz = rt().services.device->vibrationCount();
    bump(prop);
    bool warned = find("WarningSign") != nullptr;
    switch (c.verdict) {
      case Verdict::Nothing:
        EXPECT_EQ(gm.isFailed, c.failed);
        EXPECT_EQ(gm.isdeduct, !c.grace);
        EXPECT_FALSE(warned);
        break;
      case Verdict::Chance:
        EXPECT_FALSE(gm.isFailed);
        EXPECT_FALSE(gm.isdeduct);
        EXPECT_TRUE(warned);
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
  Vec3 frozen = car->position();
  seconds(1);
  EXPECT_LT(distance(car->position(), frozen), 1e-3f);
}

TEST_F(ContactRules, TheHitObjectAndTheCarsLightsBlinkOnTheirTimeline) {
  GameManager& gm = start();
  GameObject* prop = spawn("cone", {80, 0, 80}, "cone_probe");
  auto* r = prop->getComponent<MeshRenderer>();
  auto own = r->material;
  CarBase* cb = car->getComponent<CarBase>();
  prop->setPosition(nose(0.05f));
  // Step until the touch lands, then read the timeline from that frame.
  int guard = 0;
  while (gm.isdeduct && guard++ < 10) frames(1);
  ASSERT_FALSE(gm.isdeduct);
  prop->setPosition({80, 0, 80});
  struct Mark {
    float at;
    bool alert, lights;
  } marks[] = {{0.2f, false, false}, {0.3f, true, true},   {0.7f, true, true},    {0.8f, false, false},
               {1.05f, true, true},  {1.25f, false, true}, {1.55f, false, false}, {2.5f, false, false}};
  float t = 0;
  for (const auto& m : marks) {
    seconds(m.at - t);
    t = m.at;
    EXPECT_EQ(r->material == gm.alert_material, m.alert) << "at " << m.at;
    EXPECT_EQ(cb->frontLights->activeSelf(), m.lights) << "at " << m.at;
  }
  EXPECT_EQ(r->material, own);
}

TEST_F(ContactRules, BarrierRestoresActOnTheBarrierOpenedLast) {
  GameManager& gm = start();
  gm.chances_left = 5;
  GameObject* b1 = spawn("barrier", {80, 0, 80}, "Barrier_a");
  GameObject* b2 = spawn("barrier", {-80, 0, 80}, "Barrier_b");
  GameObject* arm1 = b1->child(1);
  GameObject* arm2 = b2->child(1);
  body->start();  // the posts ("pCube1_post") become safe, as at a level's start
  auto touchArm = [&](GameObject* arm) {
    Vec3 offset = arm->position() - arm->parent()->position();
    arm->parent()->setPosition(nose(0.02f) - offset + Vec3{0, 1.0f, 0});
    frames(3);
    arm->parent()->setPosition({arm == arm1 ? 80.0f : -80.0f, 0, 80});
    frames(3);
  };
  touchArm(arm1);
  EXPECT_FALSE(arm1->getComponent<BoxCollider>()->enabled());
  EXPECT_FALSE(b1->getComponent<Animator>()->enabled()) << "its swing stops while open";
  EXPECT_EQ(body->tempBarier.get(), arm1);
  seconds(2);
  touchArm(arm2);
  EXPECT_EQ(body->tempBarier.get(), arm2);
  seconds(1.0f);  // the first restore is due: it acts on the second barrier
  EXPECT_TRUE(arm2->getComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(b2->getComponent<Animator>()->enabled());
  EXPECT_FALSE(arm1->getComponent<BoxCollider>()->enabled()) << "the first barrier stays open";
  EXPECT_FALSE(b1->getComponent<Animator>()->enabled());
}

TEST_F(ContactRules, TheFinishCompletesOnceAndItsSoundFollowsHalfASecondLater) {
  GameManager& gm = start();
  GameObject* finish = find("finish_zone");
  ASSERT_NE(finish, nullptr);
  Vec3 away = finish->position();
  finish->setPosition(car->position());
  frames(3);
  ASSERT_TRUE(gm.isCompleted);
  int coins = prefs().getInt("coins");
  finish->setPosition(away);
  frames(3);
  finish->setPosition(car->position());
  frames(3);
  EXPECT_EQ(prefs().getInt("coins"), coins) << "a second entry pays nothing";
  seconds(0.6f);
  EXPECT_EQ(sounds("finish"), 1);
}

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
  Vec3 off = rot->position() + Vec3{12, 0.3f, 0};
  car->setPosition(off);
  frames(2);
  EXPECT_EQ(car->parent(), nullptr) << "leaving the trigger detaches the car";
  EXPECT_LT(distance(car->position(), off), 1.0f) << "where it left, keeping its world pose";
}

TEST_F(ContactRules, AMineCostsAChanceOrFailsEvenAfterTheFinish) {
  GameManager& gm = start();
  GameObject* field = spawn("mine", {80, 0, 80}, "MineField_t");
  GameObject* explosion = field->child(2);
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
  seconds(1.6f);
  EXPECT_EQ(gm.chances_left, 1);
  EXPECT_EQ(find("WarningSign"), nullptr) << "the sign lives one second";

  gm.chances_left = 0;
  gm.isCompleted = true;                                      // the mine does not look at the outcome
  car->getComponent<Rigidbody>()->setVelocity({0, 0, 0.5f});  // still rolling after the finish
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
  EXPECT_EQ(find("tahtarampa_1")->tag, "hurdle");
  EXPECT_EQ(find("ZeminDeep_ground")->tag, "hurdle");
  GameObject* k = spawn("container", {80, 0, 80}, "Konteynir_odd");
  car->getComponent<VehicleBody>()->start();  // the pass runs again over the new object
  EXPECT_NE(k->tag, "hurdle");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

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
