// The sound device: SDL2 audio, fed by the software mixer on SDL's audio
// thread. The main thread hands over a fresh snapshot every frame; the
// audio thread takes the latest one under a lock and mixes only from it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/Mixer.h"

namespace qv {

class AudioSystem;
class Runtime;

class AudioOutput {
 public:
  /// Opens the default output device; null with a reason when there is none.
  static std::unique_ptr<AudioOutput> open(AudioSystem& audio, std::string* error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  /// Hands the state of this frame to the audio thread (main thread).
  void update(const Runtime& rt);
  int sampleRate() const { return mixer_.rate(); }
  /// Makes these clips ahead of their first play, on a worker (main thread).
  void prepare(std::vector<std::shared_ptr<const AudioClip>> clips) { bank_.prepare(std::move(clips)); }

 private:
  AudioOutput(AudioSystem& audio, int rate) : audio_(audio), mixer_(rate) {}
  static void callback(void* self, unsigned char* stream, int bytes);

  AudioSystem& audio_;
  ClipBank bank_;
  SoftwareMixer mixer_;  ///< used by the audio thread only
  std::mutex lock_;
  std::shared_ptr<const MixSnapshot> latest_;  ///< guarded by lock_
  unsigned device_ = 0;
  double lastUpdate_ = -1;
};

}  // namespace qv
