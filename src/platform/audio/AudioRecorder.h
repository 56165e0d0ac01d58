// The mixer's output of a run, captured frame by frame instead of played:
// the same snapshots and the same mixer the sound device is fed, so a
// headless run can be listened to (a WAV file) and measured. Deterministic:
// the same run gives the same samples.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/core/Component.h"

namespace qv {

class AudioSystem;
class Runtime;

class AudioRecorder {
 public:
  explicit AudioRecorder(AudioSystem& audio) : audio_(audio) {}

  /// Takes this frame's snapshot and mixes the `seconds` of output it covers.
  void frame(const Runtime& rt, float seconds);
  /// Interleaved stereo, `kSampleRate` frames a second.
  const std::vector<float>& samples() const { return samples_; }
  /// The left channel (both are the same: the mixer is mono inside).
  std::vector<float> left() const;
  /// Writes 16-bit stereo PCM WAV; false when the file cannot be written.
  bool writeWav(const std::string& path) const;

 private:
  AudioSystem& audio_;
  ClipBank bank_;
  SoftwareMixer mixer_;
  std::vector<float> samples_;
  double owed_ = 0;  ///< output frames due but not yet mixed (a frame's share is rarely whole)
};

/// Feeds a recorder once a frame with the frame's real duration; lives on an
/// object kept across scene loads, so it hears a whole scripted run.
class AudioTap : public Component {
  QV_COMPONENT(AudioTap)
 public:
  AudioRecorder* recorder = nullptr;
  void update() override;
};

/// Starts recording everything the runtime plays from the next frame on.
/// The recorder must outlive the run (or the tap's object).
void attachAudioTap(Runtime& rt, AudioRecorder& recorder);

}  // namespace qv
