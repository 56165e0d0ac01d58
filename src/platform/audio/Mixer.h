// The software mixer.
//
// Each frame the main thread turns the audio model (playing sources, the
// one-shots, mixer-group volumes, mute and the global pause) into a
// snapshot: the voices that should sound, with gain and pitch. The output
// thread mixes only from the latest snapshot it was handed; it keeps the
// play positions itself and restarts a voice when its source plays anew.
//
// Nothing it plays clicks: a voice fades in over a few milliseconds, a
// stopped one fades out, a restarted one (a new clip on the same source, the
// coin played again) cross-fades from its old sound, and a limiter on the
// master keeps the sum inside full scale.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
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
  float load = 0;     ///< an engine's load 0..1 (throttle): more upper harmonics and roar
  float rpm = 0;      ///< an engine's speed, rev/min; 0: its firing follows the pitch
};

struct MixSnapshot {
  std::vector<MixVoice> voices;
  bool paused = false;  ///< everything holds where it is
};

/// Clips synthesised once and shared. Used from one thread (the main one);
/// only the clips handed to prepare() are made on a worker.
class ClipBank {
 public:
  ClipBank() = default;
  ClipBank(const ClipBank&) = delete;
  ClipBank& operator=(const ClipBank&) = delete;
  ~ClipBank();
  std::shared_ptr<const ClipSamples> get(const AudioClip& clip);
  /// Starts making these clips on a worker thread, so that a long one (a
  /// minute of music takes a large fraction of a second) is ready before it
  /// first plays instead of stalling that frame. get() waits for a clip
  /// still being made. Makes them on the first get() where there are no threads.
  void prepare(std::vector<std::shared_ptr<const AudioClip>> clips);
  size_t size() const { return clips_.size() + pending_.size(); }

 private:
  static std::string keyOf(const AudioClip& clip);
  std::unordered_map<std::string, std::shared_ptr<const ClipSamples>> clips_;
  std::unordered_map<std::string, std::shared_future<std::shared_ptr<const ClipSamples>>> pending_;
  std::thread worker_;  ///< makes the prepared clips; joined before the bank goes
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
  /// The limiter's gain at the end of the last block (1: not limiting).
  float limiterGain() const { return limiter_; }

  /// Output samples of a voice's fade-in when it starts at its clip's start / part-way in.
  static constexpr int kAttackFrames = 96, kLateAttackFrames = 480;
  /// Output samples of the fade-out of a stopped voice and of a cross-fade.
  static constexpr int kReleaseFrames = 480, kCrossFadeFrames = 1440;
  /// The master's ceiling: the limiter holds peaks under it.
  static constexpr float kCeiling = 0.95f;

 private:
  struct State {
    double position = 0;  ///< in clip samples
    uint64_t serial = 0;
    float gain = 0;  ///< the gain reached at the end of the last block
    bool finished = false;
    uint64_t seen = 0;
    std::shared_ptr<const ClipSamples> clip;
    float pitch = 1, load = 0, rpm = 0;
    bool loop = false;
    int attack = 0, attackLeft = 0;    ///< fade-in length and what is left of it, frames
    int release = 0, releaseLeft = 0;  ///< the same for a fade-out (a tail)
    // The engine model's state.
    double phase = 0;
    float wobble = 0, loadSmooth = 0, roarA = 0, roarB = 0;
    uint32_t noise = 0x9E3779B9u;
  };
  /// Adds `frames` of a voice to `out`, its gain ramping from `g0` to `g1`.
  void render(State& st, float* out, int frames, float g0, float g1);
  int rate_;
  std::unordered_map<uint64_t, State> states_;
  std::vector<State> tails_;  ///< voices fading out: stopped or replaced
  uint64_t block_ = 0;
  float limiter_ = 1;
};

}  // namespace qv
