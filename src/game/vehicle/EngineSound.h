// The car's engine sound: the authored start-up clip, then 1.75 s after the
// car is created an engine loop whose pitch and volume follow the car's speed,
// and whose load (what the mixer's engine model makes of it) follows the motor.
// The engine model's firing rate follows the engine speed: the driven wheels
// through a short automatic gearbox whose change points the speed mode sets.
#pragma once

#include <memory>

#include "game/vehicle/EngineRevs.h"
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"

namespace qv {

class EngineSound : public Component {
  QV_COMPONENT(EngineSound)
 public:
  static EngineSound* Instance;  ///< the engine sound created most recently

  std::shared_ptr<AudioClip> EngineClip;       ///< the engine loop
  std::shared_ptr<AudioClip> engineStartClip;  ///< names the authored start-up clip; never read

  /// From the start-up clip to the engine loop; nothing once the run has
  /// failed, and not before the run has resumed from the pause panel.
  void changeClip();
  /// Seconds of scaled time between tries of the switch while paused.
  static constexpr float kPausedRetrySeconds = 0.1f;
  void SoundOn();
  void SoundOff();
  /// Mutes the source when the "Sound" setting is on or the splash scene was loaded last.
  void SoundCheck();

  void awake() override;
  void update() override;
  /// Only shapes what is heard: an unheard run leaves it (the switch to the
  /// loop and the sound on and off are calls, and still happen).
  bool presentsOnly() const override { return true; }
  void onDestroy() override;

 private:
  AudioSource* source() const;
  EngineRevs revs_;  ///< the engine speed the loop's firing rate follows
};

}  // namespace qv
