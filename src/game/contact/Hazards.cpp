/*
 * Drives small level objects from trigger events, frame updates and delayed calls that name a
 * reflected method. The mine works on the run's state in GameManager: with no chance left it fails
 * the level, otherwise it may cost a chance. The bar and the blinker keep themselves going because
 * each of their delayed calls schedules the next one.
 */
#include "game/contact/Hazards.h"

#include "game/levelrun/GameManager.h"
#include "game/vehicle/EngineSound.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/services/Device.h"

namespace qv {

// ---- mine ----

QV_DEFINE_COMPONENT(mine, Component)
void mine::reflect(ClassBuilder<mine>& r) {
  r.method("FailAd", &mine::FailAd);
}

namespace {
// Searches from the HUD object upward for a sound source. The result is null without a HUD or a
// source, and the callers then skip the sound.
AudioSource* hudAudio(GameManager& gm) {
  return gm._HUD ? gm._HUD->getComponentInParent<AudioSource>() : nullptr;
}
}  // namespace

void mine::onTriggerEnter(Collider* other) {
  GameManager* gm = GameManager::_instance;
  if (!gm || !other || other->gameObject()->tag != "Wheels") return;
  GameObject* parent = gameObject()->parent();
  GameObject* explosion = parent ? parent->child(2) : nullptr;
  Device& device = *runtime().services.device;
  // A completed or failed run is settled: a wheel that reaches a mine
  // afterwards must neither undo the completion nor fail the run again.
  if (gm->isFailed || gm->isCompleted) return;
  // With no chance left a wheel fails the level even while isdeduct is false; that flag gates only
  // the branch that takes a chance.
  if (gm->chances_left <= 0) {
    if (explosion) explosion->setActive(true);
    gm->isFailed = true;
    gm->Fail();
    if (gm->_vehicles)
      if (auto* rb = gm->_vehicles->getComponent<Rigidbody>()) rb->setKinematic(true);
    gm->isdeduct = false;
    if (EngineSound::Instance) EngineSound::Instance->SoundOff();
    // FailAd() plays the game over clip on the same HUD source, half a second after the crash clip
    // starts.
    invoke("FailAd", 0.5f);
    if (AudioSource* a = hudAudio(*gm)) a->PlayOneShot(gm->crash_clip, 0.5f);
    device.vibrate();
  } else if (gm->isdeduct) {
    if (explosion) explosion->setActive(true);
    if (AudioSource* a = hudAudio(*gm)) a->PlayOneShot(gm->hit_clip, 1.0f);
    // Cleared with the hit, so another wheel that enters while the flag is still false, with
    // chances left, costs nothing more.
    gm->isdeduct = false;
    gm->ChanceDeducted();
    device.vibrate();
    gm->InstantiateWarningSign(gameObject()->position() + Vec3{0, 1, 0});
  }
}

void mine::FailAd() {
  GameManager* gm = GameManager::_instance;
  if (!gm) return;
  if (AudioSource* a = hudAudio(*gm)) {
    a->outputAudioMixerGroup = gm->_audio_mixer;
    a->PlayOneShot(gm->game_over_clip, 1.0f);
  }
}

// ---- warning sign ----

QV_DEFINE_COMPONENT(warningSign, Component)
void warningSign::reflect(ClassBuilder<warningSign>& r) {
  r.method("DestroyThis", &warningSign::DestroyThis);
}

void warningSign::start() {
  invoke("DestroyThis", 1.0f);
}

void warningSign::update() {
  GameManager* gm = GameManager::_instance;
  if (gm && gm->_camera) gameObject()->lookAt(gm->_camera->position(), Vec3::up());
}

void warningSign::DestroyThis() {
  runtime().destroy(gameObject());
}

// ---- deep bar ----

QV_DEFINE_COMPONENT(deepbar, Component)
void deepbar::reflect(ClassBuilder<deepbar>& r) {
  r.field("upV", &deepbar::upV)
      .field("downV", &deepbar::downV)
      .field("isUp", &deepbar::isUp)
      .method("UP", &deepbar::UP);
}

void deepbar::start() {
  isUp = true;
  invoke("UP", 3.0f);
  Vec3 p = gameObject()->position();
  upV = {p.x, 0.5f, p.z};
  downV = {p.x, -0.45f, p.z};
}

void deepbar::update() {
  GameObject* o = gameObject();
  // At 0.5 units a second the 0.95 between the two heights takes 1.9 s, so the bar rests at its
  // end for about 5.6 s of each 7.5 s period.
  o->setPosition(moveTowards(o->position(), isUp ? upV : downV, 0.5f * runtime().time.deltaTime));
}

void deepbar::UP() {
  isUp = !isUp;
  invoke("UP", 7.5f);
}

// ---- marker blinker ----

OnBlink* OnBlink::Instance = nullptr;

QV_DEFINE_COMPONENT(OnBlink, Component)
void OnBlink::reflect(ClassBuilder<OnBlink>& r) {
  r.field("delayOn", &OnBlink::delayOn, unit("s"), min(0))
      .field("delayOff", &OnBlink::delayOff, unit("s"), min(0))
      .field("NormalMaterial", &OnBlink::NormalMaterial)
      .field("BlinkMaterial", &OnBlink::BlinkMaterial)
      .field("BlinkObject", &OnBlink::BlinkObject)
      .method("Blink", &OnBlink::Blink)
      .method("BlinkOn", &OnBlink::BlinkOn)
      .method("BlinkOff", &OnBlink::BlinkOff);
}

void OnBlink::awake() {
  Instance = this;
}

void OnBlink::onDestroy() {
  // Pending blink steps die with the blinker (the runtime drops them too).
  cancelInvoke();
  // A blinker created later may already hold Instance, and its pointer must survive the end of
  // this one.
  if (Instance == this) Instance = nullptr;
}

namespace {
// The object's own renderer comes first; failing that, only its first child is tried, nothing
// deeper.
MeshRenderer* blinkRenderer(GameObject* o) {
  if (!o) return nullptr;
  if (auto* r = o->getComponent<MeshRenderer>()) return r;
  GameObject* first = o->child(0);
  return first ? first->getComponent<MeshRenderer>() : nullptr;
}
}  // namespace

void OnBlink::Blink(Ref<GameObject> blinkObject) {
  BlinkObject = blinkObject;
  // delayOn is the wait before the blink material goes on, delayOff the wait before it comes off.
  // With the defaults the blink material shows for 0.5 s and the normal one for 0.25 s.
  invoke("BlinkOn", delayOn);
}

void OnBlink::BlinkOn() {
  invoke("BlinkOff", delayOff);
  if (MeshRenderer* r = blinkRenderer(BlinkObject.get())) r->material = BlinkMaterial;
}

void OnBlink::BlinkOff() {
  invoke("BlinkOn", delayOn);
  if (MeshRenderer* r = blinkRenderer(BlinkObject.get())) r->material = NormalMaterial;
}

}  // namespace qv
