// The game's sounds, made in code from a clip's recipe: no sound files ship.
//
// Recipes: "engine" (a seamless loop at the clip's frequency, 55 Hz when
// none is given; the mixer plays it as a live engine model at the source's
// pitch and load), "engine_start", "hit", "crash", "game_over", "finish",
// "complete", "coin", "click", "thump", the loops "squeal" and "gravel",
// and the music loops "music" (the menu) and "drive_music". Every clip is
// mono, `kSampleRate` samples a second, as long as the clip says,
// deterministic, and made clean: one-shots rise and fall without a click,
// loops join without a jump.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv {

class AudioClip;

struct ClipSamples {
  int rate = 48000;
  std::vector<float> samples;  ///< mono, -1..1
  /// Non-zero for an engine: the firing frequency at pitch 1, Hz. The mixer
  /// then synthesises the engine live from pitch and load instead of
  /// stretching `samples` (which stay as the loop's sound at light load).
  float engineHz = 0;
};

constexpr int kSampleRate = 48000;

/// Synthesises a clip. An unknown recipe gives a short soft blip, so a typo
/// is heard rather than silent.
std::shared_ptr<const ClipSamples> synthesize(const AudioClip& clip);
/// The engine loop's fundamental in Hz for a clip (what pitch 1 plays).
float engineFrequency(const AudioClip& clip);
/// One cycle of the engine's tone at phase `p` (radians), for a load 0..1:
/// peaks about 2.5.
float engineWave(float p, float load);

}  // namespace qv
