// The click a player hears when a finger or the mouse activates a button or
// a toggle. One per scene, on an object with the AudioSource that plays it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Component.h"

namespace qv {

class AudioClip;

class UITapSound : public Component {
  QV_COMPONENT(UITapSound)
 public:
  std::shared_ptr<AudioClip> clip;
  float volumeScale = 1;  ///< on top of the source's volume (0..1)

  void start() override;
  /// Runs every frame, also behind a pause (time scale 0): the pause panel's
  /// buttons click too.
  void update() override;

 private:
  uint64_t heard_ = 0;  ///< the UI's tap count already answered
};

}  // namespace qv
