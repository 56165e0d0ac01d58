/*
 * Playback is modelled here as flags and a clock, and no samples are made. The control calls of a
 * source change that state and log a sound event with the runtime's AudioSystem, while update()
 * moves the clock and ends or wraps the clip. The mixer's snapshot reads the same fields once per
 * frame. One-shots bypass the source's state: they join a list in the AudioSystem and age there,
 * so Stop() and Pause() do not reach them.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"

namespace qv {

QV_DEFINE_COMPONENT(AudioSource, Component)
void AudioSource::reflect(ClassBuilder<AudioSource>& r) {
  r.field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume, range(0, 1))
      .field("pitch", &AudioSource::pitch, min(0))
      .field("loop", &AudioSource::loop)
      .field("mute", &AudioSource::mute)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("load", &AudioSource::load)
      .field("rpm", &AudioSource::rpm)
      .field("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup)
      .method("Play", &AudioSource::Play)
      .method("Stop", &AudioSource::Stop)
      .method("Pause", &AudioSource::Pause)
      .method("UnPause", &AudioSource::UnPause)
      .property("isPlaying", &AudioSource::isPlaying)
      .property("time", &AudioSource::time, nullptr, unit("s"));
}

static void recordEvent(AudioSource& s, const std::string& kind, const std::shared_ptr<AudioClip>& clip,
                        float volume) {
  SoundEvent e;
  e.clip = clip ? clip->name : "";
  e.source = s.name();
  e.kind = kind;
  e.volume = volume;
  e.pitch = s.pitch;
  e.group = s.outputAudioMixerGroup ? s.outputAudioMixerGroup->name : "";
  runtime().services.audio->record(std::move(e));
}

void AudioSource::Play() {
  playing_ = true;
  paused_ = false;
  time_ = 0;
  // The mixer compares this serial with the one it last saw for the voice. Without the bump, a
  // Play() on a source that is already playing would carry on from the old position instead of
  // restarting.
  ++playSerial_;
  recordEvent(*this, "play", clip, volume);
}

void AudioSource::Stop() {
  // playing_ stays true during a pause, so stopping a paused source is recorded too; one whose
  // clip has already run out records nothing.
  if (playing_) recordEvent(*this, "stop", clip, volume);
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  recordEvent(*this, "pause", clip, volume);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  recordEvent(*this, "unpause", clip, volume);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  if (!c) return;
  recordEvent(*this, "oneshot", c, volume * volumeScale);
  // Without a mixer to age them (headless), keep only the most recent few.
  auto& shots = runtime().services.audio->oneShots;
  if (shots.size() >= 64) shots.erase(shots.begin());
  // Volume, pitch and group are fixed at the call: volume 0.5 with scale 0.5 sounds at 0.25,
  // whatever the source is set to later.
  runtime().services.audio->oneShots.push_back({c, volume * volumeScale, pitch, outputAudioMixerGroup, 0});
}

void AudioSource::awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::update() {
  if (!playing_ || paused_ || runtime().services.audio->globalPause()) return;
  time_ += runtime().time.deltaTime * pitch;
  if (clip && time_ >= clip->length) {
    // The overshoot is kept so loops stay in time: a 2 s clip at 2.3 s goes on from 0.3 s. The
    // lower bound keeps fmod from a zero divisor.
    if (loop)
      time_ = std::fmod(time_, std::max(clip->length, 1e-3f));
    else
      playing_ = false;
  }
}

void AudioSource::onDisable() {
  // A source on an inactive object falls silent, as on the device.
  playing_ = false;
}

void AudioSystem::record(SoundEvent e) {
  records_.push(std::move(e));
}

// takeSnapshot() calls this after it has read the list, so a shot is handed to the mixer before it
// ages. At pitch 2, a 1 s clip is dropped after 0.5 s.
void AudioSystem::ageOneShots(float seconds) {
  if (globalPause_) return;
  for (OneShot& o : oneShots) o.time += seconds * std::max(o.pitch, 0.0f);
  std::erase_if(oneShots, [](const OneShot& o) { return !o.clip || o.time >= o.clip->length; });
}

}  // namespace qv
