// The game's sounds, made in code from a clip's recipe: no sound files ship.
//
// Recipes: "engine" (a seamless loop at the clip's frequency, 55 Hz when
// none is given; playing it faster raises its pitch), "engine_start",
// "hit", "crash", "game_over", "finish", "complete", "coin" and "music"
// (a menu loop of 8 bars). Every clip is mono, `kSampleRate` samples a
// second, as long as the clip says, and deterministic.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv {

class AudioClip;

struct ClipSamples {
  int rate = 48000;
  std::vector<float> samples;  ///< mono, -1..1
};

constexpr int kSampleRate = 48000;

/// Synthesises a clip. An unknown recipe gives a short soft blip, so a typo
/// is heard rather than silent.
std::shared_ptr<const ClipSamples> synthesize(const AudioClip& clip);
/// The engine loop's fundamental in Hz for a clip (what pitch 1 plays).
float engineFrequency(const AudioClip& clip);

}  // namespace qv
