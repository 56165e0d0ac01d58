#include "platform/audio/UITapSound.h"

#include "platform/audio/Audio.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"
#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(UITapSound, Component)
void UITapSound::reflect(ClassBuilder<UITapSound>& r) {
  r.field("clip", &UITapSound::clip).field("volumeScale", &UITapSound::volumeScale, range(0, 1));
}

void UITapSound::start() {
  // Taps of the previous scene (the one that loaded this) were answered there.
  heard_ = runtime().services.ui->taps;
}

void UITapSound::update() {
  const uint64_t taps = runtime().services.ui->taps;
  if (taps == heard_) return;
  heard_ = taps;
  // Several taps in one frame sound as one click.
  if (auto* source = gameObject()->getComponent<AudioSource>()) source->PlayOneShot(clip, volumeScale);
}

}  // namespace qv
