/*
 * Turns the running game into a buffer of stereo samples and writes that buffer out as a WAV file.
 * An AudioTap component calls frame() at each update, which snapshots the audio state and appends
 * the mixed output for that stretch of time.
 */
#include "platform/audio/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "platform/audio/Audio.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"

namespace qv {

void AudioRecorder::frame(const Runtime& rt, float seconds) {
  MixSnapshot snap = takeSnapshot(rt, audio_, bank_, seconds);
  // The fraction carries over so rounding never adds up to drift: with 735.5 frames due each time,
  // the first call mixes 735 and the next 736.
  owed_ += static_cast<double>(seconds) * mixer_.rate();
  int frames = static_cast<int>(owed_);
  owed_ -= frames;
  if (frames <= 0) return;
  size_t at = samples_.size();
  samples_.resize(at + static_cast<size_t>(frames) * 2);
  // The pointer is taken after the resize, which may have moved the buffer.
  mixer_.mix(snap, samples_.data() + at, frames);
}

std::vector<float> AudioRecorder::left() const {
  std::vector<float> out(samples_.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = samples_[2 * i];
  return out;
}

bool AudioRecorder::writeWav(const std::string& path) const {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  auto u32 = [&](uint32_t v) {
    // WAV fields are little-endian, so the low byte goes first on any host.
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    f.put(static_cast<char>(v & 0xff));
    f.put(static_cast<char>(v >> 8));
  };
  const uint32_t rate = static_cast<uint32_t>(mixer_.rate()),
                 bytes = static_cast<uint32_t>(samples_.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk header: 36 more header bytes, then the data.
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  // Clamping first keeps a sample beyond full scale from wrapping round in 16 bits; 1.0 becomes
  // 32767 and -1.0 becomes -32767.
  for (float s : samples_)
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
  return static_cast<bool>(f);
}

QV_DEFINE_COMPONENT(AudioTap, Component)
void AudioTap::reflect(ClassBuilder<AudioTap>&) {}

void AudioTap::update() {
  if (recorder) recorder->frame(runtime(), runtime().time.unscaledDeltaTime);
}

void attachAudioTap(Runtime& rt, AudioRecorder& recorder) {
  GameObject* o = rt.createObject("audio tap");
  rt.markDontDestroyOnLoad(o);
  o->addComponent<AudioTap>()->recorder = &recorder;
}

}  // namespace qv
