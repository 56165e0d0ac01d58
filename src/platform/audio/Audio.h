// Audio as a model: sources that play clips at a volume and pitch, routed
// to mixer groups; one-shots; a global pause of all output. Every play is
// recorded (the most recent records are kept), so a headless run can say
// which sound played at what volume.
// The desktop build feeds the same model to a software mixer.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/services/History.h"

namespace qv {

class AudioSource : public Component {
  QV_COMPONENT(AudioSource)
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  /// An engine clip's load, 0..1 (the throttle): how hard the mixer's engine model works.
  float load = 0;
  /// An engine clip's engine speed, revolutions per minute: what its firing
  /// rate follows (the clip's frequency plays at kRpmAtClipFrequency). 0: the
  /// firing rate follows the pitch instead.
  float rpm = 0;
  static constexpr float kRpmAtClipFrequency = 1650;
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1);
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  /// Seconds into the current clip.
  float time() const { return time_; }

  void awake() override;
  void update() override;
  void onDisable() override;

  // State the mixer reads.
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  uint64_t playSerial_ = 0;  ///< bumps at every Play (restart from the start)
};

struct SoundEvent {
  std::string clip;
  std::string source;  ///< object name of the source
  std::string kind;    ///< "play", "oneshot", "stop", "pause", "unpause"
  float volume = 1;
  float pitch = 1;
  std::string group;  ///< mixer group name, "" for the master
};

struct OneShot {
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  std::shared_ptr<AudioMixerGroup> group;
  float time = 0;      ///< seconds sounded so far (the mixer ages it)
  uint64_t voice = 0;  ///< the mixer's handle, 0 until it picks the sound up
};

class AudioSystem {
 public:
  /// Pauses (true) or resumes all output of the app.
  void setGlobalPause(bool paused) { globalPause_ = paused; }
  bool globalPause() const { return globalPause_; }

  /// Sound records kept in memory; older ones are let go.
  static constexpr size_t kKeptRecords = 10000;

  void record(SoundEvent e);
  /// Records since the last drain; `dropped` counts those let go unread.
  std::vector<SoundEvent> drain(size_t* dropped = nullptr) { return records_.drain(dropped); }
  /// The kept records, oldest first.
  const std::deque<SoundEvent>& all() const { return records_.all(); }

  /// One-shots still sounding (the mixer consumes and ages them).
  std::vector<OneShot> oneShots;
  /// Ages the one-shots by `seconds` of real time and drops those that have
  /// finished; nothing ages while all output is paused.
  void ageOneShots(float seconds);
  /// Every output muted (the window's mute key); sources keep playing silently.
  bool muted = false;
  /// The mixer whose "sounds" and "musics" parameters set the group gains.
  std::shared_ptr<AudioMixer> mixer;

 private:
  bool globalPause_ = false;
  History<SoundEvent> records_{kKeptRecords};
};

}  // namespace qv
