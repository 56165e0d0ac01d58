#include "game/vehicle/TyreSound.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/physics/WheelCollider.h"

namespace qv {

QV_DEFINE_COMPONENT(TyreSound, Component)
void TyreSound::reflect(ClassBuilder<TyreSound>& r) {
  r.field("squealClip", &TyreSound::squealClip)
      .field("rollClip", &TyreSound::rollClip)
      .field("thumpClip", &TyreSound::thumpClip)
      .property("squeal", &TyreSound::squeal);
}

AudioSource* TyreSound::makeSource(const char* name, const std::shared_ptr<AudioClip>& clip, bool loop) {
  if (!clip) return nullptr;
  GameObject* o = runtime().createObject(name, gameObject());
  AudioSource* s = o->addComponent<AudioSource>();
  s->clip = clip;
  s->loop = loop;
  s->volume = 0;
  // Routed like the engine: the "sounds" slider and switch hold for the tyres too.
  if (AudioSource* engine = gameObject()->getComponent<AudioSource>())
    s->outputAudioMixerGroup = engine->outputAudioMixerGroup;
  return s;
}

void TyreSound::refreshParts() {
  uint64_t version = runtime().structureVersion();
  if (haveParts_ && version == partsVersion_) return;
  haveParts_ = true;
  partsVersion_ = version;
  body_ = gameObject()->getComponent<Rigidbody>();
  engine_ = gameObject()->getComponent<AudioSource>();
  wheels_ = gameObject()->getComponentsInChildren<WheelCollider>();
}

void TyreSound::update() {
  if (!made_) {
    // Made on the first frame, not while the car's tree is being woken.
    made_ = true;
    squealSource_ = makeSource("tyre squeal", squealClip, true);
    rollSource_ = makeSource("tyre roll", rollClip, true);
    thumpSource_ = makeSource("body thump", thumpClip, false);
    if (thumpSource_) thumpSource_->volume = 1;  // each knock brings its own scale
  }
  const float dt = runtime().time.deltaTime;
  if (dt <= 0) return;  // paused: the loops hold (the global pause silences them)
  refreshParts();
  Rigidbody* body = body_;
  if (!body) return;
  const Vec3 v = body->velocity();
  const float speed = v.length();
  float slip = 0;
  int grounded = 0;
  for (WheelCollider* w : wheels_) {
    if (!w->isGrounded()) continue;
    ++grounded;
    slip = std::max(slip, std::fabs(w->getSidewaysSlip()));
  }
  const AudioSource* engine = engine_;
  const bool mute = engine && engine->mute;

  // The squeal: from the slip, and only with the car moving (a slip angle
  // means little while it creeps).
  float target = grounded ? std::clamp((slip - kSlipFrom) / kSlipRange, 0.0f, 1.0f) *
                                std::clamp(speed / 2.0f, 0.0f, 1.0f)
                          : 0.0f;
  squeal_ += (target - squeal_) * std::min(1.0f, dt / 0.06f);  // about 60 ms to follow
  if (squeal_ < 1e-3f && target == 0) squeal_ = 0;
  if (AudioSource* s = squealSource_) {
    s->mute = mute;
    s->volume = 0.55f * squeal_;
    s->pitch = 0.9f + 0.25f * squeal_;
    if (squeal_ > 0 && !s->isPlaying()) s->Play();
    if (squeal_ == 0 && s->isPlaying()) s->Stop();
  }
  // Rolling: the ground under the tyres, louder and higher with speed.
  if (AudioSource* s = rollSource_) {
    float roll = grounded ? std::clamp(speed / 8.0f, 0.0f, 1.0f) : 0.0f;
    s->mute = mute;
    s->volume = 0.3f * roll;
    s->pitch = 0.8f + 0.4f * roll;
    if (roll > 0.02f && !s->isPlaying()) s->Play();
    if (roll <= 0.02f && s->isPlaying()) s->Stop();
  }
  // A knock: the velocity changed faster than driving can change it, or the
  // wheels found the ground again after a flight.
  if (haveLast_ && thumpSource_ && !mute) {
    float change = (v - lastVelocity_).length();
    bool landed = grounded > 0 && !wasGrounded_;
    float impact = landed ? std::max(change, std::fabs(lastVelocity_.y)) : change;
    if (impact > kImpactFrom && (landed || change > kImpactFrom))
      thumpSource_->PlayOneShot(thumpClip, std::clamp(impact / kFullImpact, 0.15f, 1.0f));
  }
  lastVelocity_ = v;
  haveLast_ = true;
  wasGrounded_ = grounded > 0;
}

}  // namespace qv
