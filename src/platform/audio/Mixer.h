// The software mixer.
//
// Each frame the main thread turns the audio model (playing sources, the
// one-shots, mixer-group volumes, mute and the global pause) into a
// snapshot: the voices that should sound, with gain and pitch. The output
// thread mixes only from the latest snapshot it was handed; it keeps the
// play positions itself and restarts a voice when its source plays anew.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/Synth.h"

namespace qv {

class AudioClip;
class AudioMixerGroup;
class AudioSystem;
class Runtime;

struct MixVoice {
  uint64_t id = 0;      ///< stable while the same sound plays
  uint64_t serial = 0;  ///< changes when the source restarts its clip
  std::shared_ptr<const ClipSamples> clip;
  float gain = 1;   ///< linear: the source's volume, its group's and the master's
  float pitch = 1;  ///< playback rate: 2 plays twice as fast, an octave up
  bool loop = false;
  float startAt = 0;  ///< seconds into the clip for a voice heard the first time
};

struct MixSnapshot {
  std::vector<MixVoice> voices;
  bool paused = false;  ///< everything holds where it is
};

/// Clips synthesised once and shared.
class ClipBank {
 public:
  std::shared_ptr<const ClipSamples> get(const AudioClip& clip);
  size_t size() const { return clips_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const ClipSamples>> clips_;
};

/// The linear gain of a mixer group: its exposed dB parameter; 1 without a group.
float groupGain(const AudioMixerGroup* group);

/// Builds the snapshot of this frame (main thread). `realSeconds` ages the one-shots.
MixSnapshot takeSnapshot(const Runtime& rt, AudioSystem& audio, ClipBank& bank, float realSeconds);

class SoftwareMixer {
 public:
  explicit SoftwareMixer(int outputRate = kSampleRate) : rate_(outputRate) {}
  /// Mixes `frames` interleaved stereo frames from the snapshot (output thread).
  void mix(const MixSnapshot& snapshot, float* stereo, int frames);
  int rate() const { return rate_; }
  size_t activeVoices() const { return states_.size(); }

 private:
  struct State {
    double position = 0;  ///< in clip samples
    uint64_t serial = 0;
    float gain = 0;  ///< the gain reached at the end of the last block
    bool finished = false;
    uint64_t seen = 0;
  };
  int rate_;
  std::unordered_map<uint64_t, State> states_;
  uint64_t block_ = 0;
};

}  // namespace qv
