#include "platform/audio/AudioTypes.h"

#include "platform/audio/Audio.h"
#include "platform/audio/UITapSound.h"

namespace qv::audio {

void registerTypes() {
  AudioSource::staticType();
  UITapSound::staticType();
}

}  // namespace qv::audio
