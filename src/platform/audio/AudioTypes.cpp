/*
 * Describes the audio assets to the type registry, with the fields, units and limits their content
 * must meet, and registers the audio components. registerTypes() is the single entry point and
 * hands each asset kind its reflect function.
 */
#include "platform/audio/AudioTypes.h"

#include "platform/audio/Audio.h"
#include "platform/audio/UITapSound.h"
#include "platform/core/Asset.h"
#include "platform/core/Reflection.h"

namespace qv::audio {

namespace {
void reflectClip(AssetBuilder<AudioClip>& r) {
  // The length must be above zero because playback ends or wraps once the clock reaches it; at
  // zero a source would finish on its first update.
  r.field("recipe", &AudioClip::recipe, required())
      .field("length", &AudioClip::length, unit("s"), above(0))
      .field("frequency", &AudioClip::baseFrequency, unit("Hz"), min(0));
}

void reflectMixer(AssetBuilder<AudioMixer>& r) {
  // -80 dB is the mixer's silence; above +20 dB (ten times the gain) every
  // sound would clip.
  r.field("parameters", &AudioMixer::parameters, unit("dB"), range(-80, 20))
      // "groups": {GROUP: PARAMETER}, one mixer group per name.
      .nested("groups", "AudioMixerGroup", "volumeParameter", "mixer");
}

void reflectMixerGroup(AssetBuilder<AudioMixerGroup>& r) {
  r.property(
       "mixer", TypeDesc{Kind::Asset, nullptr, AudioMixer::kKind},
       // The library owns the mixer; the group only points at it.
       [](const AudioMixerGroup& g) {
         // This shared_ptr has an empty owner, so it carries the address without keeping the mixer
         // alive or ever deleting it.
         return g.mixer ? Value(std::shared_ptr<Asset>(std::shared_ptr<Asset>(), g.mixer)) : Value();
       },
       [](AudioMixerGroup& g, const Value& v) {
         // Only the raw pointer is kept, so the mixer must outlive the group. A value of another
         // type leaves it null, which the check below reports.
         g.mixer = dynamic_cast<AudioMixer*>(ValueConv<std::shared_ptr<AudioMixer>>::from(v).get());
       },
       required())
      .field("volumeParameter", &AudioMixerGroup::volumeParameter, required())
      .check([](const AudioMixerGroup& g) -> std::string {
        // This has to come first, since the next test reads through the pointer.
        if (!g.mixer) return "a mixer group needs its mixer";
        if (!g.mixer->parameters.count(g.volumeParameter))
          return "expected the name of one of the mixer's parameters, got \"" + g.volumeParameter + "\"";
        return "";
      });
}
}  // namespace

void registerTypes() {
  registerAssetKind<AudioClip>("AudioClip", "clips.json", reflectClip);
  registerAssetKind<AudioMixer>("AudioMixer", "mixers.json", reflectMixer);
  registerAssetKind<AudioMixerGroup>("AudioMixerGroup", "", reflectMixerGroup);
  AudioSource::staticType();
  UITapSound::staticType();
}

}  // namespace qv::audio
