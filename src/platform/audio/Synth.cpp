#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Asset.h"
#include "platform/math/Math.h"

namespace qv {

namespace {

constexpr float kTau = 2.0f * kPi;

/// A fixed-seed noise source: the same clip every run.
struct Noise {
  uint32_t s = 0x9E3779B9u;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

/// One-pole low-pass.
struct LowPass {
  float a = 0.1f, y = 0;
  LowPass(float cutoffHz) : a(1.0f - std::exp(-kTau * cutoffHz / kSampleRate)) {}
  float operator()(float x) { return y += a * (x - y); }
};

std::vector<float> buffer(float seconds) {
  return std::vector<float>(static_cast<size_t>(std::max(0.01f, seconds) * kSampleRate), 0.0f);
}

void normalize(std::vector<float>& v, float peak) {
  float m = 0;
  for (float x : v) m = std::max(m, std::fabs(x));
  if (m > 1e-6f)
    for (float& x : v) x *= peak / m;
}

/// Short fades at both ends so one-shots start and stop without a click.
void fadeEnds(std::vector<float>& v, float inSeconds = 0.003f, float outSeconds = 0.02f) {
  size_t in = static_cast<size_t>(inSeconds * kSampleRate),
         out = static_cast<size_t>(outSeconds * kSampleRate);
  for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= static_cast<float>(i) / in;
  for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= static_cast<float>(i) / out;
}

/// One cycle of the engine's tone at phase p (radians): a strong fundamental
/// with falling harmonics, like a four-cylinder's firing at idle.
float engineWave(float p) {
  return std::sin(p) + 0.45f * std::sin(2 * p + 0.4f) + 0.25f * std::sin(3 * p + 1.1f) +
         0.12f * std::sin(4 * p + 2.0f) + 0.06f * std::sin(6 * p + 0.7f);
}

std::vector<float> engineLoop(float seconds, float hz) {
  // A whole number of cycles in the clip makes the loop seamless.
  float cycles = std::max(1.0f, std::round(hz * seconds));
  std::vector<float> v = buffer(seconds);
  const size_t n = v.size();
  Noise noise;
  std::vector<float> grit(n);
  LowPass lp(900);
  for (size_t i = 0; i < n; ++i) grit[i] = lp(noise.next());
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / n;  // 0..1 over the loop
    float p = kTau * cycles * t;
    // The grit rides on the firing pulses; cross-faded over the seam.
    float g = grit[i] * (1 - t) + grit[(i + n / 2) % n] * t;
    v[i] = engineWave(p) + 0.35f * g * (0.6f + 0.4f * std::sin(p));
  }
  normalize(v, 0.8f);
  return v;
}

std::vector<float> engineStart(float seconds, float hz) {
  std::vector<float> v = buffer(seconds);
  Noise noise;
  LowPass lp(600);
  float phase = 0;
  const float crank = 0.8f;  // seconds of the starter turning over
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float x = 0;
    if (t < crank) {
      // Chugs quickening from 7 to 12 a second over a starter whine.
      float rate = 7 + 5 * t / crank;
      float chug = std::pow(0.5f + 0.5f * std::sin(kTau * rate * t), 6.0f);
      x = 0.6f * chug * lp(noise.next()) * 4 + 0.08f * std::sin(kTau * 210 * t);
    } else {
      // Catches, revs up past idle and settles to it.
      float k = (t - crank) / std::max(0.01f, seconds - crank);
      float f = hz * (0.6f + 1.3f * std::sin(std::min(1.0f, k * 1.6f) * kPi * 0.5f) -
                      0.9f * std::max(0.0f, k - 0.6f));
      phase += kTau * f / kSampleRate;
      float env = std::min(1.0f, (t - crank) * 12);
      x = env * (engineWave(phase) * 0.5f + 0.15f * lp(noise.next()));
    }
    v[i] = x;
  }
  normalize(v, 0.8f);
  fadeEnds(v, 0.003f, 0.06f);
  return v;
}

std::vector<float> hit(float seconds) {
  std::vector<float> v = buffer(seconds);
  Noise noise;
  LowPass lp(2500);
  float phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float f = 60 + 90 * std::exp(-t * 25);
    phase += kTau * f / kSampleRate;
    v[i] = std::sin(phase) * std::exp(-t / 0.08f) + 0.6f * lp(noise.next()) * std::exp(-t / 0.025f);
  }
  normalize(v, 0.85f);
  fadeEnds(v);
  return v;
}

std::vector<float> crash(float seconds) {
  std::vector<float> v = buffer(seconds);
  Noise noise;
  LowPass lp(1800), rumble(200);
  const float partials[] = {420, 613, 911, 1377, 1790};
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float n = noise.next();
    float x = lp(n) * 1.8f * std::exp(-t / 0.22f) + rumble(n) * 3.0f * std::exp(-t / 0.35f);
    for (int k = 0; k < 5; ++k)
      x += 0.12f * std::sin(kTau * partials[k] * t + k) * std::exp(-t / (0.12f + 0.05f * k));
    v[i] = x;
  }
  normalize(v, 0.9f);
  fadeEnds(v);
  return v;
}

/// Notes of a soft square-ish tone with an attack and an exponential decay.
void note(std::vector<float>& v, float start, float length, float hz, float amp, float decay,
          float brightness = 0.3f) {
  size_t s = static_cast<size_t>(start * kSampleRate),
         e = std::min(v.size(), static_cast<size_t>((start + length) * kSampleRate));
  for (size_t i = s; i < e; ++i) {
    float t = static_cast<float>(i - s) / kSampleRate;
    float p = kTau * hz * t;
    float tone = std::sin(p) + brightness * std::sin(3 * p) / 3 + brightness * 0.6f * std::sin(5 * p) / 5;
    float env = std::min(1.0f, t / 0.006f) * std::exp(-t / decay);
    float tail = std::min(1.0f, (length - t) / 0.01f);  // no click at the note's end
    v[i] += amp * tone * env * std::max(0.0f, tail);
  }
}

std::vector<float> gameOver(float seconds) {
  std::vector<float> v = buffer(seconds);
  const float tones[] = {392.0f, 329.6f, 261.6f};
  for (int i = 0; i < 3; ++i) note(v, 0.22f * i, 0.24f, tones[i], 0.7f, 0.25f, 0.6f);
  note(v, 0.66f, std::max(0.1f, seconds - 0.7f), 196.0f, 0.8f, 0.45f, 0.6f);
  normalize(v, 0.8f);
  fadeEnds(v);
  return v;
}

std::vector<float> finish(float seconds) {
  std::vector<float> v = buffer(seconds);
  const float tones[] = {523.3f, 659.3f, 784.0f};
  for (int i = 0; i < 3; ++i) note(v, 0.12f * i, 0.16f, tones[i], 0.6f, 0.2f);
  note(v, 0.36f, std::max(0.1f, seconds - 0.4f), 1046.5f, 0.7f, 0.35f);
  normalize(v, 0.8f);
  fadeEnds(v);
  return v;
}

std::vector<float> complete(float seconds) {
  std::vector<float> v = buffer(seconds);
  // A bright major chord, struck like bells.
  const float chord[] = {523.3f, 659.3f, 784.0f, 1046.5f};
  for (int i = 0; i < 4; ++i) {
    note(v, 0.03f * i, seconds - 0.05f, chord[i], 0.45f, 0.4f, 0.1f);
    note(v, 0.03f * i, seconds - 0.05f, chord[i] * 2.76f, 0.08f, 0.12f, 0.0f);
  }
  normalize(v, 0.8f);
  fadeEnds(v);
  return v;
}

std::vector<float> coin(float seconds) {
  std::vector<float> v = buffer(seconds);
  float split = std::min(0.05f, seconds * 0.4f);
  note(v, 0, split, 987.8f, 0.6f, 0.05f, 0.8f);
  note(v, split, seconds - split, 1318.5f, 0.6f, 0.06f, 0.8f);
  normalize(v, 0.7f);
  fadeEnds(v, 0.002f, 0.01f);
  return v;
}

std::vector<float> music(float seconds) {
  std::vector<float> v = buffer(seconds);
  // 8 bars of 4/4 over the clip: C, Am, F, G, two bars each.
  const float beat = seconds / 32.0f;
  const float roots[] = {130.81f, 110.0f, 87.31f, 98.0f};
  const int third[] = {4, 3, 4, 4};
  auto semis = [](float hz, int n) { return hz * std::pow(2.0f, n / 12.0f); };
  Noise noise;
  for (int bar = 0; bar < 8; ++bar) {
    int chord = bar / 2;
    float root = roots[chord];
    float tones[3] = {root, semis(root, third[chord]), semis(root, 7)};
    float barStart = bar * 4 * beat;
    // Bass on every beat, a soft pad, and an arpeggio in eighths an octave up.
    for (int b = 0; b < 4; ++b)
      note(v, barStart + b * beat, beat * 0.9f, root / 2 * (b % 2 ? 2 : 1), 0.45f, 0.25f, 0.4f);
    for (float t : tones) note(v, barStart, 4 * beat * 0.98f, t, 0.12f, 2.5f, 0.2f);
    for (int e = 0; e < 8; ++e)
      note(v, barStart + e * beat / 2, beat / 2 * 0.95f, tones[e % 3] * 2, 0.18f, 0.12f, 0.5f);
    // A hi-hat tick on the off-beats.
    for (int b = 0; b < 4; ++b) {
      size_t s = static_cast<size_t>((barStart + (b + 0.5f) * beat) * kSampleRate);
      for (size_t i = 0; i < static_cast<size_t>(0.03f * kSampleRate) && s + i < v.size(); ++i) {
        float t = static_cast<float>(i) / kSampleRate;
        v[s + i] += 0.06f * noise.next() * std::exp(-t / 0.008f);
      }
    }
  }
  normalize(v, 0.7f);
  return v;
}

std::vector<float> blip(float seconds) {
  std::vector<float> v = buffer(std::min(seconds, 0.15f));
  note(v, 0, static_cast<float>(v.size()) / kSampleRate, 660, 0.4f, 0.05f);
  fadeEnds(v);
  return v;
}

}  // namespace

float engineFrequency(const AudioClip& clip) {
  float hz = clip.baseFrequency > 0 ? clip.baseFrequency : 55.0f;
  float seconds = std::max(0.01f, clip.length);
  return std::max(1.0f, std::round(hz * seconds)) / seconds;
}

std::shared_ptr<const ClipSamples> synthesize(const AudioClip& clip) {
  auto out = std::make_shared<ClipSamples>();
  out->rate = kSampleRate;
  const std::string& r = clip.recipe;
  float len = clip.length;
  float hz = clip.baseFrequency > 0 ? clip.baseFrequency : 55.0f;
  if (r == "engine")
    out->samples = engineLoop(len, hz);
  else if (r == "engine_start")
    out->samples = engineStart(len, hz);
  else if (r == "hit")
    out->samples = hit(len);
  else if (r == "crash")
    out->samples = crash(len);
  else if (r == "game_over")
    out->samples = gameOver(len);
  else if (r == "finish")
    out->samples = finish(len);
  else if (r == "complete")
    out->samples = complete(len);
  else if (r == "coin")
    out->samples = coin(len);
  else if (r == "music")
    out->samples = music(len);
  else
    out->samples = blip(len);
  return out;
}

}  // namespace qv
