#include "game/vehicle/EngineSound.h"

#include <algorithm>
#include <cmath>

#include "game/levelrun/GameManager.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"

namespace qv {

EngineSound* EngineSound::Instance = nullptr;

QV_DEFINE_COMPONENT(EngineSound, Component)
void EngineSound::reflect(ClassBuilder<EngineSound>& r) {
  r.classProperty<Ref<EngineSound>>(
       "Instance", [] { return Ref<EngineSound>(Instance); }, nullptr)
      .field("EngineClip", &EngineSound::EngineClip)
      .field("engineStartClip", &EngineSound::engineStartClip)
      .method("changeClip", &EngineSound::changeClip)
      .method("SoundOn", &EngineSound::SoundOn)
      .method("SoundOff", &EngineSound::SoundOff)
      .method("SoundCheck", &EngineSound::SoundCheck);
}

AudioSource* EngineSound::source() const {
  return gameObject()->getComponent<AudioSource>();
}

void EngineSound::awake() {
  Instance = this;
  // Scaled time: the switch waits while the game is paused.
  invoke("changeClip", 1.75f);
}

void EngineSound::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

void EngineSound::changeClip() {
  AudioSource* s = source();
  if (!s) return;
  if (GameManager* gm = GameManager::_instance) {
    // A failed run keeps the engine as the fatal hit left it: stopped.
    if (gm->isFailed) return;
    // Behind the pause panel the car's sounds are held; the loop starts once
    // the game has resumed (the retry stands still while time is frozen).
    if (gm->pausePanelOpen()) {
      invoke("changeClip", kPausedRetrySeconds);
      return;
    }
  }
  s->Stop();
  s->clip = EngineClip;
  s->Play();
}

void EngineSound::SoundOn() {
  if (AudioSource* s = source()) s->Play();
}

void EngineSound::SoundOff() {
  if (AudioSource* s = source()) s->Stop();
}

void EngineSound::SoundCheck() {
  AudioSource* s = source();
  if (!s) return;
  bool muted = runtime().services.prefs->getInt("Sound", 0) != 0 || runtime().activeSceneIndex() == 0;
  s->mute = muted;
}

void EngineSound::update() {
  AudioSource* s = source();
  if (!s || !EngineClip || s->clip != EngineClip || !CarBase::Instance) return;
  // Speed in units/s: pitch tops out at 6.25, volume at 1.25. A stopped
  // source is modulated too, which is inaudible.
  float v = CarBase::Instance->speed;
  s->pitch = std::clamp(0.2f * v + 0.75f, 0.75f, 2.0f);
  s->volume = std::clamp(0.2f * v + 0.25f, 0.25f, 0.5f);
  // The engine model's load: the motor's smoothed torque against its most,
  // so the engine works harder (brighter, rougher) while it pulls.
  const CarBase& car = *CarBase::Instance;
  s->load = car.maxTourq > 0 ? std::clamp(car.motorTorque / car.maxTourq, 0.0f, 1.0f) : 0.0f;
  // The engine speed, from the driven (rear) wheels.
  float wheelRpm = 0;
  if (WHeelGroup* wg = car.WG.get()) {
    WheelCollider* rl = wg->RL && wg->RL->wC ? wg->RL->wC.get() : nullptr;
    WheelCollider* rr = wg->RR && wg->RR->wC ? wg->RR->wC.get() : nullptr;
    if (rl && rr) wheelRpm = (std::fabs(rl->rpm()) + std::fabs(rr->rpm())) / 2.0f;
  }
  const int32_t mode = GameManager::_instance ? GameManager::_instance->Setspeed : 0;
  const float throttle = std::min(1.0f, std::fabs(CarBase::Instance->GetSpeed()));
  s->rpm = revs_.step(wheelRpm, throttle, mode, runtime().time.deltaTime);
}

}  // namespace qv
