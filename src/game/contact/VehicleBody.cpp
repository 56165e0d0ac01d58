#include "game/contact/VehicleBody.h"

#include "game/levelrun/GameManager.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/services/Device.h"
#include "platform/services/Log.h"

namespace qv {

QV_DEFINE_COMPONENT(VehicleBody, Component)
void VehicleBody::reflect(ClassBuilder<VehicleBody>& r) {
  r.field("body_mesh", &VehicleBody::body_mesh)
      .field("prop_mat", &VehicleBody::prop_mat)
      .field("tempBarier", &VehicleBody::tempBarier)
      .field("_speedCam", &VehicleBody::_speedCam)
      .field("delayOn", &VehicleBody::delayOn, unit("s"), min(0))
      .field("delayOff", &VehicleBody::delayOff, unit("s"), min(0))
      .field("canblink", &VehicleBody::canblink)
      .field("BlinkObject", &VehicleBody::BlinkObject)
      .method("Blink", &VehicleBody::Blink)
      .method("BlinkOn", &VehicleBody::BlinkOn)
      .method("BlinkOff", &VehicleBody::BlinkOff)
      .method("StopBlink", &VehicleBody::StopBlink)
      .method("hit", &VehicleBody::hit)
      .method("EnableBar", &VehicleBody::EnableBar)
      .method("EnableBar2", &VehicleBody::EnableBar2)
      .method("FailAd", &VehicleBody::FailAd)
      .method("CompleteAd", &VehicleBody::CompleteAd);
}

const std::vector<std::string>& VehicleBody::safeNameFragments() {
  static const std::vector<std::string> f = {"pCube1",    "ZeminDeep", "konteynir", "tahtarampa",
                                             "tahtakasa", "asansor",   "pSphere1",  "incetahta"};
  return f;
}

namespace {

/// How long a barrier hit for a chance stays open, s.
constexpr float kBarrierOpenSeconds = 3.0f;

bool contains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

Animator* animatorOnOrAbove(GameObject* o) {
  return o ? o->getComponentInParent<Animator>() : nullptr;
}

void playOnHud(GameManager& gm, const std::shared_ptr<AudioClip>& clip, float volume, bool routeToGroup) {
  if (!gm._HUD) return;
  AudioSource* a = gm._HUD->getComponentInParent<AudioSource>();
  if (!a) return;
  if (routeToGroup) a->outputAudioMixerGroup = gm._audio_mixer;
  a->PlayOneShot(clip, volume);
}

void stopEngine() {
  if (EngineSound::Instance) EngineSound::Instance->SoundOff();
}

}  // namespace

void VehicleBody::start() {
  body_mesh = gameObject()->getComponentInChildren<MeshRenderer>();
  // Surfaces the car rests on or brushes past are authored by name.
  runtime().forEachObject(
      [](GameObject* o) {
        if (!o->activeInHierarchy() || !o->getComponent<MeshRenderer>()) return;
        for (const std::string& f : safeNameFragments()) {
          if (o->name.find(f) != std::string::npos) {
            o->tag = "hurdle";
            return;
          }
        }
      },
      false);
}

// ---- triggers ----

void VehicleBody::onTriggerEnter(Collider* other) {
  GameManager* gm = GameManager::_instance;
  if (!gm || !other) return;
  GameObject* t = other->gameObject();
  const std::string& n = t->name;
  if ((contains(n, "finish") || contains(n, "Finish")) && !gm->isCompleted) {
    gm->Complete();
    gm->isCompleted = true;
    invoke("CompleteAd", 0.5f);
  } else if (contains(n, "Lift")) {
    if (auto* a = t->getComponent<Animator>()) a->setEnabled(true);
  } else if (t->tag == "rotater") {
    logInfo("Rotating platform: " + n);
    if (auto* a = t->getComponent<Animator>()) a->setEnabled(true);
    gameObject()->setParent(t, true);
  }
}

void VehicleBody::onTriggerExit(Collider* other) {
  if (other && other->gameObject()->tag == "rotater" && gameObject()->parent())
    gameObject()->setParent(nullptr, true);
}

// ---- touches ----

void VehicleBody::onCollisionEnter(const Collision& c) {
  GameManager* gm = GameManager::_instance;
  if (!gm || !c.gameObject) return;
  GameObject* hitObj = c.gameObject;
  const std::string& otherTag = c.collider ? c.collider->gameObject()->tag : hitObj->tag;
  if (gm->isFailed || gm->isCompleted || otherTag == "hurdle" || otherTag == "rotater" || otherTag == "mine")
    return;

  Device& device = *runtime().services.device;
  if (gm->chances_left <= 0) {
    // Fatal hit: the level fails and the car freezes where it is.
    gm->isdeduct = false;
    stopEngine();
    gm->isFailed = true;
    gm->Fail();
    Blink(Ref<GameObject>(hitObj));
    if (auto* rb = gameObject()->getComponentInParent<Rigidbody>()) rb->setKinematic(true);
    if (Animator* a = animatorOnOrAbove(hitObj)) a->setEnabled(false);
    invoke("FailAd", 0.5f);
    playOnHud(*gm, gm->crash_clip, 0.5f, false);
    device.vibrate();
    return;
  }
  if (!gm->isdeduct) return;  // within the grace of the last hit

  // Chance hit. Barriers open for three seconds; a "Barrier" with a box
  // collider goes through both steps.
  const std::string& n = hitObj->name;
  auto* mesh = hitObj->getComponent<MeshCollider>();
  if (contains(n, "Barrier") || (contains(n, "pCylinder1") && mesh)) {
    tempBarier = Ref<GameObject>(hitObj);
    if (mesh && hitObj->getComponent<Animator>()) mesh->setEnabled(false);
    if (Animator* a = animatorOnOrAbove(hitObj)) a->setEnabled(false);
    openBarrier(hitObj, false);
  }
  if (contains(n, "Barrier")) {
    if (auto* box = hitObj->getComponent<BoxCollider>()) {
      tempBarier = Ref<GameObject>(hitObj);
      box->setEnabled(false);
      if (Animator* a = animatorOnOrAbove(hitObj)) a->setEnabled(false);
      openBarrier(hitObj, true);
    }
  }
  Blink(Ref<GameObject>(hitObj));
  playOnHud(*gm, gm->hit_clip, 1.0f, false);
  gm->InstantiateWarningSign(hitObj->position() + Vec3{0, 1.5f, 0});
  gm->isdeduct = false;
  gm->ChanceDeducted();
  invoke("hit", 1.2f);
  device.vibrate();
}

// Every opened barrier keeps its own closing time, so a second barrier opened
// while the first is still open does not leave the first open for good.
void VehicleBody::openBarrier(GameObject* barrier, bool boxKind) {
  // Opening the same barrier again restarts its time.
  std::erase_if(openBarriers_, [&](const OpenBarrier& o) {
    return !o.barrier || (o.barrier.get() == barrier && o.boxKind == boxKind);
  });
  // The same sum the delayed call's due time is made of, so the two agree.
  openBarriers_.push_back({Ref<GameObject>(barrier), boxKind, runtime().time.time + kBarrierOpenSeconds});
  invoke(boxKind ? "EnableBar2" : "EnableBar", kBarrierOpenSeconds);
}

void VehicleBody::closeBarriersDue(bool boxKind) {
  const double now = runtime().time.time;
  std::vector<Ref<GameObject>> due;
  bool stillOpen = false;
  std::erase_if(openBarriers_, [&](const OpenBarrier& o) {
    if (!o.barrier) return true;
    if (o.boxKind != boxKind) return false;
    if (o.closesAt <= now + 1e-6) {
      due.push_back(o.barrier);
      return true;
    }
    stillOpen = true;
    return false;
  });
  // Called with nothing of ours pending (not from our own schedule): close
  // the barrier opened last.
  if (due.empty() && !stillOpen) due.push_back(tempBarier);
  for (const Ref<GameObject>& b : due) {
    if (!b) continue;
    if (boxKind) {
      if (auto* c = b->getComponent<BoxCollider>()) c->setEnabled(true);
    } else if (auto* m = b->getComponent<MeshCollider>()) {
      m->setEnabled(true);
    }
    if (Animator* a = animatorOnOrAbove(b.get())) a->setEnabled(true);
  }
}

void VehicleBody::EnableBar() {
  closeBarriersDue(false);
}

void VehicleBody::EnableBar2() {
  closeBarriersDue(true);
}

// ---- the blink cycle ----

void VehicleBody::setCarLights(bool on) {
  lightsBlinkedOn_ = on;
  GameManager* gm = GameManager::_instance;
  CarBase* car = gm && gm->_vehicles ? gm->_vehicles->getComponent<CarBase>() : nullptr;
  if (!car) return;
  for (auto* l : {&car->backLights, &car->frontLights, &car->stopLights})
    if (*l) (*l)->setActive(on);
}

// Gives the object wearing the alert its own material back. Only that object:
// prop_mat was saved from it and from no other.
void VehicleBody::restoreBlinkedMaterial() {
  if (GameObject* o = alertWearer_.get())
    if (auto* r = o->getComponent<MeshRenderer>()) r->material = prop_mat;
  alertWearer_ = nullptr;
}

void VehicleBody::Blink(Ref<GameObject> blinkObject) {
  // A new blink takes over from the one running. Its pending steps would
  // otherwise switch the new object with the old one's saved material and
  // run a second cycle beside the new one.
  cancelInvoke("BlinkOn");
  cancelInvoke("BlinkOff");
  cancelInvoke("hit");
  restoreBlinkedMaterial();
  if (lightsBlinkedOn_) setCarLights(false);
  BlinkObject = blinkObject;
  canblink = true;
  invoke("BlinkOn", delayOn);
}

void VehicleBody::BlinkOn() {
  if (canblink) invoke("BlinkOff", delayOff);
  GameManager* gm = GameManager::_instance;
  MeshRenderer* r = BlinkObject ? BlinkObject->getComponent<MeshRenderer>() : nullptr;
  if (!r) return;  // nothing of its own to blink
  if (alertWearer_.get() != BlinkObject.get()) {
    restoreBlinkedMaterial();
    prop_mat = r->material;
  }
  setCarLights(true);
  if (gm) {
    r->material = gm->alert_material;
    alertWearer_ = BlinkObject;
  }
}

void VehicleBody::BlinkOff() {
  if (canblink) invoke("BlinkOn", delayOn);
  MeshRenderer* r = BlinkObject ? BlinkObject->getComponent<MeshRenderer>() : nullptr;
  if (!r) return;
  restoreBlinkedMaterial();
  setCarLights(false);
}

void VehicleBody::StopBlink() {
  canblink = false;
  restoreBlinkedMaterial();
}

void VehicleBody::hit() {
  StopBlink();
}

// ---- delayed sounds ----

void VehicleBody::FailAd() {
  canblink = true;
  if (GameManager* gm = GameManager::_instance) playOnHud(*gm, gm->game_over_clip, 1.0f, true);
}

void VehicleBody::CompleteAd() {
  if (GameManager* gm = GameManager::_instance) playOnHud(*gm, gm->finish_clip, 1.0f, true);
  stopEngine();
}

// ---- the end-of-level camera ----

void VehicleBody::update() {
  GameManager* gm = GameManager::_instance;
  if (!gm || !gm->_camera) return;
  GameObject* cam = gm->_camera.get();
  float dt = runtime().time.deltaTime;
  if (gm->isFailed) {
    if (!body_mesh) return;
    Vec3 focus = body_mesh->gameObject()->position();
    cam->setPosition(lerp(cam->position(), focus + Vec3{2, 7.5f, 2}, 2 * dt));
    cam->lookAt(focus);
  } else if (gm->isCompleted) {
    bool panel = gm->_level_complete_panel && gm->_level_complete_panel->activeSelf();
    _speedCam = lerp(_speedCam, panel ? 0.025f : 0.75f, dt);
    Vec3 car = gm->_vehicles ? gm->_vehicles->position() : gameObject()->position();
    cam->rotateAround(car, Vec3::up(), _speedCam);
    cam->lookAt(car);
  }
}

}  // namespace qv
