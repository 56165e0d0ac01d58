#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"

namespace qv {

std::shared_ptr<const ClipSamples> ClipBank::get(const AudioClip& clip) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "|%.4f|%.3f", clip.length, clip.baseFrequency);
  std::string key = clip.name + "|" + clip.recipe + buf;
  auto it = clips_.find(key);
  if (it != clips_.end()) return it->second;
  auto s = synthesize(clip);
  clips_.emplace(key, s);
  return s;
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

void SoftwareMixer::mix(const MixSnapshot& snap, float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  ++block_;
  for (const MixVoice& v : snap.voices) {
    if (!v.clip || v.clip->samples.empty()) continue;
    const std::vector<float>& pcm = v.clip->samples;
    const double n = static_cast<double>(pcm.size());
    auto [it, fresh] = states_.try_emplace(v.id);
    State& st = it->second;
    st.seen = block_;
    if (fresh || st.serial != v.serial) {
      st.serial = v.serial;
      st.position = std::clamp(static_cast<double>(v.startAt) * v.clip->rate, 0.0, n);
      st.finished = false;
      st.gain = v.gain;  // a new sound starts at its level; only changes ramp
    }
    if (snap.paused || st.finished) continue;
    const double step = std::max(0.0f, v.pitch) * static_cast<double>(v.clip->rate) / rate_;
    // Gain changes ramp over the block, so a volume that follows speed never clicks.
    const float g0 = st.gain, g1 = v.gain;
    double pos = st.position;
    for (int f = 0; f < frames; ++f) {
      if (pos >= n) {
        if (!v.loop) {
          st.finished = true;
          break;
        }
        pos = std::fmod(pos, n);
      }
      size_t i0 = static_cast<size_t>(pos);
      size_t i1 = i0 + 1 < pcm.size() ? i0 + 1 : (v.loop ? 0 : i0);
      float frac = static_cast<float>(pos - static_cast<double>(i0));
      float sample = pcm[i0] + (pcm[i1] - pcm[i0]) * frac;
      float g = g0 + (g1 - g0) * (static_cast<float>(f) / frames);
      out[2 * f] += sample * g;
      out[2 * f + 1] += sample * g;
      pos += step;
    }
    st.position = pos;
    st.gain = g1;
  }
  // Voices no longer in the snapshot have stopped.
  std::erase_if(states_, [&](const auto& kv) { return kv.second.seen != block_; });
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace qv
