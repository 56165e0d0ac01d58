#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/math/Math.h"

namespace qv {

namespace {
constexpr float kTau = 2.0f * kPi;
}  // namespace

std::string ClipBank::keyOf(const AudioClip& clip) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "|%.4f|%.3f", clip.length, clip.baseFrequency);
  return clip.name + "|" + clip.recipe + buf;
}

std::shared_ptr<const ClipSamples> ClipBank::get(const AudioClip& clip) {
  std::string key = keyOf(clip);
  auto it = clips_.find(key);
  if (it != clips_.end()) return it->second;
  std::shared_ptr<const ClipSamples> s;
  if (auto p = pending_.find(key); p != pending_.end()) {
    s = p->second.get();
    pending_.erase(p);
  } else {
    s = synthesize(clip);
  }
  clips_.emplace(key, s);
  return s;
}

ClipBank::~ClipBank() {
  if (worker_.joinable()) worker_.join();
}

void ClipBank::prepare(std::vector<std::shared_ptr<const AudioClip>> clips) {
#ifdef __EMSCRIPTEN__
  // The browser build has no threads: these are made when they first play.
  (void)clips;
#else
  // One worker for all of them, in order: the first one named is wanted first.
  if (worker_.joinable()) worker_.join();
  std::vector<std::shared_ptr<const AudioClip>> todo;
  std::vector<std::promise<std::shared_ptr<const ClipSamples>>> promises;
  for (auto& clip : clips) {
    if (!clip) continue;
    std::string key = keyOf(*clip);
    if (clips_.count(key) || pending_.count(key)) continue;
    promises.emplace_back();
    pending_.emplace(key, promises.back().get_future().share());
    todo.push_back(clip);
  }
  if (todo.empty()) return;
  worker_ = std::thread([todo = std::move(todo), promises = std::move(promises)]() mutable {
    for (size_t i = 0; i < todo.size(); ++i) {
      try {
        promises[i].set_value(synthesize(*todo[i]));
      } catch (...) {
        promises[i].set_exception(std::current_exception());
      }
    }
  });
#endif
}

float groupGain(const AudioMixerGroup* group) {
  if (!group || !group->mixer) return 1;
  float db = 0;
  if (!group->mixer->getFloat(group->volumeParameter, db)) return 1;
  // -80 dB is the mixer's silence.
  if (db <= -80) return 0;
  return std::pow(10.0f, db / 20.0f);
}

MixSnapshot takeSnapshot(const Runtime& rt, AudioSystem& audio, ClipBank& bank, float realSeconds) {
  MixSnapshot snap;
  snap.paused = audio.globalPause();
  const float master = audio.muted ? 0.0f : 1.0f;
  rt.forEachObject(
      [&](GameObject* o) {
        const auto& comps = o->components();
        for (size_t i = 0; i < comps.size(); ++i) {
          auto* s = dynamic_cast<AudioSource*>(comps[i].get());
          if (!s || !s->enabled() || !s->clip || !s->playing_ || s->paused_) continue;
          MixVoice v;
          // Object ids never repeat within a run; the index tells sources of one object apart.
          v.id = (o->id() << 6) | (i & 63);
          v.serial = s->playSerial_;
          v.clip = bank.get(*s->clip);
          v.gain = (s->mute ? 0.0f : std::max(0.0f, s->volume)) * groupGain(s->outputAudioMixerGroup.get()) *
                   master;
          v.pitch = s->pitch;
          v.loop = s->loop;
          v.startAt = s->time_;
          v.load = s->load;
          v.rpm = s->rpm;
          snap.voices.push_back(std::move(v));
        }
      },
      false);
  static uint64_t nextShot = 1;
  for (OneShot& shot : audio.oneShots) {
    if (!shot.clip) continue;
    // One-shots get ids from the top of the range, far from the sources'.
    if (!shot.voice) shot.voice = (uint64_t{1} << 63) | nextShot++;
    MixVoice v;
    v.id = shot.voice;
    v.serial = 1;
    v.clip = bank.get(*shot.clip);
    v.gain = std::max(0.0f, shot.volume) * groupGain(shot.group.get()) * master;
    v.pitch = shot.pitch;
    v.startAt = shot.time;
    snap.voices.push_back(std::move(v));
  }
  audio.ageOneShots(realSeconds);
  return snap;
}

void SoftwareMixer::render(State& st, float* out, int frames, float g0, float g1) {
  const ClipSamples& clip = *st.clip;
  const std::vector<float>& pcm = clip.samples;
  const double n = static_cast<double>(pcm.size());
  const double step = std::max(0.0f, st.pitch) * static_cast<double>(clip.rate) / rate_;
  double pos = st.position;
  const bool engine = clip.engineHz > 0;
  // The engine model: its firing frequency follows the pitch (the source's
  // speed rule), a slow idle wobble that fades as it revs, upper harmonics
  // and an intake roar that rise with the load. Parameters glide per sample.
  // With an engine speed from the car, that sets the firing rate instead.
  const float revs = st.rpm > 0 ? st.rpm / AudioSource::kRpmAtClipFrequency : std::max(0.0f, st.pitch);
  const double fire = engine ? clip.engineHz * revs / rate_ : 0;
  const float idle = std::clamp((1.3f - revs) / 0.55f, 0.0f, 1.0f);
  const float loadGlide = 1.0f - std::exp(-1.0f / (0.08f * rate_));
  const float roarCut = 1.0f - std::exp(-kTau * (300 + 900 * st.load) / rate_);
  const float wobbleStep = static_cast<float>(kTau * 2.7 / rate_);
  for (int f = 0; f < frames; ++f) {
    float sample;
    if (engine) {
      st.loadSmooth += loadGlide * (st.load - st.loadSmooth);
      st.wobble += wobbleStep;
      if (st.wobble > kTau) st.wobble -= kTau;
      float p = static_cast<float>(st.phase);
      st.noise ^= st.noise << 13;
      st.noise ^= st.noise >> 17;
      st.noise ^= st.noise << 5;
      float white = static_cast<float>(st.noise) / 2147483648.0f - 1.0f;
      st.roarA += roarCut * (white - st.roarA);
      st.roarB += roarCut * (st.roarA - st.roarB);
      float pulse = 0.6f + 0.4f * std::sin(p);
      sample = 0.28f * (engineWave(p, st.loadSmooth) + (1.2f + 2.5f * st.loadSmooth) * st.roarB * pulse);
      double rateNow =
          fire * (1.0 + 0.008 * idle * std::sin(st.wobble) + 0.004 * idle * std::sin(2.3f * st.wobble));
      st.phase += kTau * rateNow;
      if (st.phase > kTau) st.phase -= kTau;
    } else {
      if (pos >= n) {
        if (!st.loop) {
          st.finished = true;
          break;
        }
        pos = std::fmod(pos, n);
      }
      size_t i0 = static_cast<size_t>(pos);
      size_t i1 = i0 + 1 < pcm.size() ? i0 + 1 : (st.loop ? 0 : i0);
      float frac = static_cast<float>(pos - static_cast<double>(i0));
      sample = pcm[i0] + (pcm[i1] - pcm[i0]) * frac;
      pos += step;
    }
    float g = g0 + (g1 - g0) * (static_cast<float>(f) / frames);
    if (st.attackLeft > 0) {
      float k = 1.0f - static_cast<float>(st.attackLeft--) / st.attack;
      g *= k * k * (3 - 2 * k);
    }
    if (st.release > 0) {
      if (st.releaseLeft <= 0) {
        st.finished = true;
        break;
      }
      float k = static_cast<float>(st.releaseLeft--) / st.release;
      g *= k * k * (3 - 2 * k);
    }
    out[2 * f] += sample * g;
    out[2 * f + 1] += sample * g;
  }
  st.position = pos;
  if (engine) st.position = std::fmod(st.position + step * frames, std::max(1.0, n));
}

void SoftwareMixer::mix(const MixSnapshot& snap, float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  ++block_;
  for (const MixVoice& v : snap.voices) {
    if (!v.clip || v.clip->samples.empty()) continue;
    const double n = static_cast<double>(v.clip->samples.size());
    auto [it, fresh] = states_.try_emplace(v.id);
    State& st = it->second;
    st.seen = block_;
    if (fresh || st.serial != v.serial) {
      if (!fresh && !st.finished && !snap.paused) {
        // The old sound fades out under the new one: longer when the clip changes.
        State tail = st;
        tail.release = tail.releaseLeft = tail.clip == v.clip ? kReleaseFrames : kCrossFadeFrames;
        tails_.push_back(std::move(tail));
      }
      bool wasCut = !fresh && st.clip && st.clip != v.clip;
      st = State{};
      st.seen = block_;
      st.serial = v.serial;
      st.clip = v.clip;
      st.position = std::clamp(static_cast<double>(v.startAt) * v.clip->rate, 0.0, n);
      st.gain = v.gain;  // a new sound starts at its level after its fade-in; only changes ramp
      st.loadSmooth = v.load;
      st.attack = st.attackLeft =
          wasCut ? kCrossFadeFrames : (v.startAt > 0 ? kLateAttackFrames : kAttackFrames);
    }
    st.clip = v.clip;
    st.pitch = v.pitch;
    st.loop = v.loop;
    st.load = std::clamp(v.load, 0.0f, 1.0f);
    st.rpm = std::max(0.0f, v.rpm);
    if (snap.paused || st.finished) continue;
    const float g0 = st.gain, g1 = v.gain;
    render(st, out, frames, g0, g1);
    st.gain = g1;
  }
  // Voices no longer in the snapshot have stopped: they fade out.
  for (auto it = states_.begin(); it != states_.end();) {
    if (it->second.seen != block_) {
      if (!it->second.finished && it->second.clip) {
        State tail = std::move(it->second);
        tail.release = tail.releaseLeft = kReleaseFrames;
        tails_.push_back(std::move(tail));
      }
      it = states_.erase(it);
    } else {
      ++it;
    }
  }
  if (!snap.paused)
    for (State& t : tails_) render(t, out, frames, t.gain, t.gain);
  std::erase_if(tails_, [](const State& t) { return t.finished; });

  // The master limiter: the gain falls within the block to what its peak
  // needs and recovers over about a quarter second; a soft knee above 0.85
  // catches what the ramp lets through, so the output never reaches full scale.
  float peak = 0;
  for (int i = 0; i < frames * 2; ++i) peak = std::max(peak, std::fabs(out[i]));
  const float need = peak > kCeiling ? kCeiling / peak : 1.0f;
  const float recover = 1.0f - std::exp(-static_cast<float>(frames) / (0.25f * rate_));
  const float target = need < limiter_ ? need : limiter_ + (1.0f - limiter_) * recover;
  const float from = limiter_;
  const int attack = std::max(1, std::min(frames, rate_ / 500));  // 2 ms
  for (int f = 0; f < frames; ++f) {
    float g = target < from ? from + (target - from) * std::min(1.0f, static_cast<float>(f) / attack)
                            : from + (target - from) * (static_cast<float>(f) / frames);
    for (int c = 0; c < 2; ++c) {
      float x = out[2 * f + c] * g, a = std::fabs(x);
      if (a > 0.85f) x = std::copysign(0.85f + 0.15f * std::tanh((a - 0.85f) / 0.15f), x);
      out[2 * f + c] = x;
    }
  }
  limiter_ = target;
}

}  // namespace qv
