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

/// Two one-pole stages: noise through it has no sharp edges left (12 dB/octave).
struct SoftNoise {
  Noise noise;
  LowPass a, b;
  explicit SoftNoise(float cutoffHz, uint32_t seed = 0x9E3779B9u) : a(cutoffHz), b(cutoffHz) {
    noise.s = seed;
  }
  float operator()() { return b(a(noise.next())) * 2.5f; }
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

/// Fades at both ends (raised cosine) so one-shots start and stop without a click.
void fadeEnds(std::vector<float>& v, float inSeconds = 0.003f, float outSeconds = 0.02f) {
  size_t in = static_cast<size_t>(inSeconds * kSampleRate),
         out = static_cast<size_t>(outSeconds * kSampleRate);
  auto shape = [](float k) { return 0.5f - 0.5f * std::cos(kPi * k); };
  for (size_t i = 0; i < in && i < v.size(); ++i) v[i] *= shape(static_cast<float>(i) / in);
  for (size_t i = 0; i < out && i < v.size(); ++i) v[v.size() - 1 - i] *= shape(static_cast<float>(i) / out);
}

}  // namespace

float engineWave(float p, float load) {
  // Firing pulses of a four-cylinder: a strong fundamental, falling low
  // harmonics, and upper ones that open up with load (the intake roar).
  float w = std::sin(p) + 0.5f * std::sin(2 * p + 0.4f) + 0.3f * std::sin(3 * p + 1.1f) +
            0.16f * std::sin(4 * p + 2.0f);
  w += (0.05f + 0.3f * load) * std::sin(5 * p + 0.3f) + (0.06f + 0.22f * load) * std::sin(6 * p + 0.7f) +
       0.14f * load * std::sin(8 * p + 1.3f);
  return w;
}

namespace {

std::vector<float> engineLoop(float seconds, float hz) {
  // A whole number of cycles in the clip makes the loop seamless.
  float cycles = std::max(1.0f, std::round(hz * seconds));
  std::vector<float> v = buffer(seconds);
  const size_t n = v.size();
  SoftNoise soft(700);
  std::vector<float> grit(n);
  for (size_t i = 0; i < n; ++i) grit[i] = soft();
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / n;  // 0..1 over the loop
    float p = kTau * cycles * t;
    // The grit rides on the firing pulses; cross-faded over the seam.
    float g = grit[i] * (1 - t) + grit[(i + n / 2) % n] * t;
    v[i] = engineWave(p, 0.2f) + 0.25f * g * (0.6f + 0.4f * std::sin(p));
  }
  normalize(v, 0.7f);
  return v;
}

std::vector<float> engineStart(float seconds, float hz) {
  std::vector<float> v = buffer(seconds);
  SoftNoise body(350, 0x1234567u);
  const float crank = 0.8f;  // seconds of the starter turning over
  const float join = 0.1f;   // seconds over which the cranking hands over to the running engine
  float crankPhase = 0, whinePhase = 0, phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float x = 0;
    // The starter: a geared whine that spins up, and a compression stroke
    // per cylinder (a soft thud) quickening from 7 to 12 a second.
    float crankMix = std::clamp((crank + join - t) / join, 0.0f, 1.0f);
    if (crankMix > 0) {
      float spin = std::min(1.0f, t / 0.25f);
      whinePhase += kTau * (150 + 70 * spin) / kSampleRate;
      crankPhase += kTau * (7 + 5 * std::min(t, crank) / crank) / kSampleRate;
      float stroke = std::pow(0.5f + 0.5f * std::sin(crankPhase), 4.0f);
      float thud = stroke * (0.8f * std::sin(kTau * 85 * t) + 0.7f * body());
      float whine = 0.12f * spin * (std::sin(whinePhase) + 0.3f * std::sin(3 * whinePhase));
      x += crankMix * (thud * 0.7f + whine * (1 - 0.5f * stroke));
    }
    if (t > crank - join) {
      // Catches, flares up past idle and settles to it (the loop's idle).
      float k = std::clamp((t - crank) / std::max(0.01f, seconds - crank), 0.0f, 1.0f);
      float flare = std::sin(std::min(1.0f, k * 2.2f) * kPi * 0.5f) * std::max(0.0f, 1 - 1.4f * k * k);
      float f = hz * (0.55f + 0.2f * k + 1.1f * flare);
      phase += kTau * f / kSampleRate;
      float env = std::clamp((t - (crank - join)) / (2 * join), 0.0f, 1.0f);
      env = env * env * (3 - 2 * env);
      x += env * 0.45f * (engineWave(phase, flare) + 0.2f * body() * (0.6f + 0.4f * std::sin(phase)));
    }
    v[i] = x;
  }
  normalize(v, 0.75f);
  fadeEnds(v, 0.01f, 0.02f);
  return v;
}

std::vector<float> hit(float seconds) {
  std::vector<float> v = buffer(seconds);
  SoftNoise knock(2500);
  float phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float f = 60 + 90 * std::exp(-t * 25);
    phase += kTau * f / kSampleRate;
    v[i] = std::sin(phase) * std::exp(-t / 0.08f) + 0.5f * knock() * std::exp(-t / 0.025f);
  }
  normalize(v, 0.85f);
  fadeEnds(v, 0.001f, 0.02f);
  return v;
}

std::vector<float> crash(float seconds) {
  std::vector<float> v = buffer(seconds);
  SoftNoise crunch(1800, 0x6A09E667u), rumble(200, 0xBB67AE85u);
  const float partials[] = {420, 613, 911, 1377, 1790};
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float x = crunch() * 0.7f * std::exp(-t / 0.22f) + rumble() * 3.0f * std::exp(-t / 0.35f);
    for (int k = 0; k < 5; ++k)
      x += 0.12f * std::sin(kTau * partials[k] * t + k) * std::exp(-t / (0.12f + 0.05f * k));
    v[i] = x;
  }
  normalize(v, 0.9f);
  fadeEnds(v);
  return v;
}

/// Notes of a soft square-ish tone with an attack and an exponential decay;
/// a short release inside the note's length, so it ends at zero.
void note(std::vector<float>& v, float start, float length, float hz, float amp, float decay,
          float brightness = 0.3f, float attack = 0.006f) {
  size_t s = static_cast<size_t>(start * kSampleRate),
         e = std::min(v.size(), static_cast<size_t>((start + length) * kSampleRate));
  const float release = std::min(0.02f, length * 0.3f);
  for (size_t i = s; i < e; ++i) {
    float t = static_cast<float>(i - s) / kSampleRate;
    float p = kTau * hz * t;
    float tone = std::sin(p) + brightness * std::sin(3 * p) / 3 + brightness * 0.6f * std::sin(5 * p) / 5;
    float env = std::min(1.0f, t / attack) * std::exp(-t / decay);
    float tail = std::clamp((length - t) / release, 0.0f, 1.0f);
    v[i] += amp * tone * env * tail * tail;
  }
}

std::vector<float> gameOver(float seconds) {
  std::vector<float> v = buffer(seconds);
  // Falling minor steps to a low, dull tone: the run has failed.
  const float tones[] = {392.0f, 311.1f, 261.6f};
  for (int i = 0; i < 3; ++i) note(v, 0.22f * i, 0.24f, tones[i], 0.7f, 0.25f, 0.6f);
  note(v, 0.66f, std::max(0.1f, seconds - 0.7f), 196.0f, 0.8f, 0.45f, 0.6f);
  note(v, 0.66f, std::max(0.1f, seconds - 0.7f), 185.0f, 0.3f, 0.45f, 0.2f);  // a sour beat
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
  // A bright major chord, struck like bells, rising: success.
  const float chord[] = {523.3f, 659.3f, 784.0f, 1046.5f};
  for (int i = 0; i < 4; ++i) {
    note(v, 0.05f * i, seconds - 0.05f * i - 0.02f, chord[i], 0.45f, 0.4f, 0.1f);
    note(v, 0.05f * i, seconds - 0.05f * i - 0.02f, chord[i] * 2.76f, 0.08f, 0.12f, 0.0f);
  }
  normalize(v, 0.8f);
  fadeEnds(v);
  return v;
}

std::vector<float> coin(float seconds) {
  std::vector<float> v = buffer(seconds);
  // Two short bright pings that die away fast: forty in a row (the count-up)
  // stay forty pings instead of smearing into a drone.
  float split = std::min(0.025f, seconds * 0.3f);
  note(v, 0, split, 987.8f, 0.5f, 0.015f, 0.5f, 0.001f);
  note(v, split, seconds - split, 1318.5f, 0.6f, 0.012f, 0.5f, 0.001f);
  normalize(v, 0.6f);
  fadeEnds(v, 0.001f, 0.01f);
  return v;
}

std::vector<float> click(float seconds) {
  std::vector<float> v = buffer(std::min(seconds, 0.06f));
  // A short dry tick, a wooden knock more than a beep.
  note(v, 0, static_cast<float>(v.size()) / kSampleRate, 1800, 0.5f, 0.006f, 0.2f, 0.0005f);
  note(v, 0, static_cast<float>(v.size()) / kSampleRate, 620, 0.4f, 0.012f, 0.0f, 0.0008f);
  normalize(v, 0.6f);
  fadeEnds(v, 0.0005f, 0.005f);
  return v;
}

/// A kick drum: a falling sine thump.
void kick(std::vector<float>& v, float start, float amp) {
  size_t s = static_cast<size_t>(start * kSampleRate), len = static_cast<size_t>(0.25f * kSampleRate);
  float phase = 0;
  for (size_t i = 0; i < len && s + i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    phase += kTau * (48 + 90 * std::exp(-t * 30)) / kSampleRate;
    float env = std::min(1.0f, t / 0.002f) * std::exp(-t / 0.08f) * std::min(1.0f, (0.25f - t) / 0.02f);
    v[s + i] += amp * std::sin(phase) * env;
  }
}

/// A snare or a hat: soft noise with a body tone; `bright` 0 = snare, 1 = hat.
void hiss(std::vector<float>& v, float start, float amp, float bright, SoftNoise& low, Noise& white) {
  const float len = bright > 0.5f ? 0.05f : 0.18f, decay = bright > 0.5f ? 0.012f : 0.05f;
  size_t s = static_cast<size_t>(start * kSampleRate), n = static_cast<size_t>(len * kSampleRate);
  // The hiss is kept under 6 kHz: a hat, not a crackle.
  LowPass smooth(6000), smoother(6000);
  for (size_t i = 0; i < n && s + i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float env = std::min(1.0f, t / 0.0015f) * std::exp(-t / decay) * std::min(1.0f, (len - t) / 0.01f);
    float hi = 1.5f * smoother(smooth(white.next())) - 0.5f * low();
    float x = bright > 0.5f ? hi : 0.6f * low() + 0.4f * hi + 0.5f * std::sin(kTau * 190 * t);
    v[s + i] += amp * env * x;
  }
}

/// A looping track: bass, chords, a melody and drums over a chord cycle,
/// in sections that vary the melody. Every note ends inside the clip, so the
/// loop joins without a seam. `drive` is the faster, busier driving track.
std::vector<float> music(float seconds, bool drive) {
  std::vector<float> v = buffer(seconds);
  const float bpm = drive ? 124.0f : 96.0f;
  // Whole bars: the beat is stretched a little so the clip holds a whole number of them.
  int bars = std::max(1, static_cast<int>(std::round(seconds * bpm / 60 / 4)));
  const float beat = seconds / (bars * 4.0f);
  auto semis = [](float hz, int n) { return hz * std::pow(2.0f, n / 12.0f); };
  // Menu: C Am F G; driving: Am F C G.
  const float menuRoots[] = {130.81f, 110.0f, 87.31f, 98.0f}, driveRoots[] = {110.0f, 87.31f, 130.81f, 98.0f};
  const int menuThird[] = {4, 3, 4, 4}, driveThird[] = {3, 4, 4, 4};
  const float* roots = drive ? driveRoots : menuRoots;
  const int* third = drive ? driveThird : menuThird;
  const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};  // a major pentatonic over C, two octaves
  Noise white, melodyDice;
  white.s = 0x2545F491u;
  melodyDice.s = drive ? 0x68E31DA4u : 0x1B873593u;
  SoftNoise low(2500, 0x5bd1e995u);
  // Four melody phrases of two bars; sections use them in turn.
  int phrases[4][16];
  for (auto& ph : phrases)
    for (int& d : ph) d = static_cast<int>((melodyDice.next() * 0.5f + 0.5f) * 7.99f);
  for (int bar = 0; bar < bars; ++bar) {
    int chord = (bar / (drive ? 1 : 2)) % 4;
    float root = roots[chord];
    float tones[3] = {root, semis(root, third[chord]), semis(root, 7)};
    float barStart = bar * 4 * beat;
    int section = (bar / 8) % 4;
    bool last = bar == bars - 1;
    // Bass: roots and fifths in eighths while driving, on the beat in the menu.
    int bassNotes = drive ? 8 : 4;
    float bassStep = 4 * beat / bassNotes;
    for (int b = 0; b < bassNotes; ++b)
      note(v, barStart + b * bassStep, bassStep * 0.92f, (b % 4 == 2 ? tones[2] : root) / 2, 0.42f, 0.3f,
           0.5f);
    // A soft pad holds the chord.
    for (float t : tones) note(v, barStart, 4 * beat * 0.98f, t, 0.07f, 3.0f, 0.15f, 0.04f);
    // The melody, an octave and more up; the last bar rests so the loop comes round cleanly.
    if (section != 0 || drive) {
      const int* ph = phrases[(section + bar % 2) % 4];
      for (int e = 0; e < 8; ++e) {
        int d = ph[(bar % 2) * 8 + e];
        if ((e + bar) % 3 == 2 || last) continue;  // rests give it a shape
        float hz = semis(261.63f, scale[d]);
        note(v, barStart + e * beat / 2, beat / 2 * 0.9f, hz, 0.2f, 0.25f, 0.35f);
      }
    }
    // Drums: kick on 1 and 3, snare on 2 and 4, hats on the off-beats.
    for (int b = 0; b < 4; ++b) {
      float at = barStart + b * beat;
      if (b % 2 == 0) kick(v, at, drive ? 0.6f : 0.45f);
      if (b % 2 == 1 && (drive || section >= 2)) hiss(v, at, 0.25f, 0, low, white);
      hiss(v, at + beat / 2, drive ? 0.12f : 0.08f, 1, low, white);
    }
  }
  normalize(v, 0.7f);
  fadeEnds(v, 0.002f, 0.01f);
  return v;
}

/// Tyre squeal: a loop of a narrow band of noise around 1.1 kHz with a
/// slow warble; the tyre sound scales and pitches it with the slip.
std::vector<float> squeal(float seconds) {
  std::vector<float> v = buffer(seconds);
  const size_t n = v.size();
  Noise white;
  white.s = 0x7F4A7C15u;
  // A resonant band-pass (two-pole) rings on the noise like rubber on tarmac.
  const float f = 1100, r = 0.995f;
  const float c = 2 * r * std::cos(kTau * f / kSampleRate);
  float y1 = 0, y2 = 0;
  std::vector<float> raw(n);
  for (size_t i = 0; i < n; ++i) {
    float y = (1 - r) * white.next() + c * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    float t = static_cast<float>(i) / kSampleRate;
    raw[i] = y + 0.25f * (1 - r) * 60 * std::sin(kTau * 1100 * t);
  }
  // Cross-faded over the seam so it loops.
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / n;
    v[i] = raw[i] * (1 - t) + raw[(i + n / 2) % n] * t;
  }
  normalize(v, 0.6f);
  return v;
}

/// Rolling noise: a low rumble and grit of the tyres on the ground, a loop.
std::vector<float> gravel(float seconds) {
  std::vector<float> v = buffer(seconds);
  const size_t n = v.size();
  SoftNoise rumble(180, 0x3C6EF372u), grit(1000, 0xA54FF53Au);
  Noise dice;
  std::vector<float> raw(n);
  float crackle = 0, stone = 0;
  for (size_t i = 0; i < n; ++i) {
    if (dice.next() > 0.9985f) stone = 1;  // a stone now and then, struck in about a millisecond
    stone *= 0.995f;
    crackle += 0.02f * (stone - crackle);
    raw[i] = 0.8f * rumble() + grit() * (0.2f + 0.45f * crackle);
  }
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / n;
    v[i] = raw[i] * (1 - t) + raw[(i + n / 2) % n] * t;
  }
  normalize(v, 0.5f);
  return v;
}

/// The body landing or hitting something: a low thud.
std::vector<float> thump(float seconds) {
  std::vector<float> v = buffer(seconds);
  SoftNoise body(500, 0x510E527Fu);
  float phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    phase += kTau * (45 + 70 * std::exp(-t * 35)) / kSampleRate;
    v[i] = std::sin(phase) * std::exp(-t / 0.09f) + 0.5f * body() * std::exp(-t / 0.03f);
  }
  normalize(v, 0.85f);
  fadeEnds(v, 0.001f, 0.03f);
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
  if (r == "engine") {
    out->samples = engineLoop(len, hz);
    out->engineHz = engineFrequency(clip);
  } else if (r == "engine_start")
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
    out->samples = music(len, false);
  else if (r == "drive_music")
    out->samples = music(len, true);
  else if (r == "click")
    out->samples = click(len);
  else if (r == "squeal")
    out->samples = squeal(len);
  else if (r == "gravel")
    out->samples = gravel(len);
  else if (r == "thump")
    out->samples = thump(len);
  else
    out->samples = blip(len);
  return out;
}

}  // namespace qv
