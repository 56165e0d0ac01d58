// Sound output: the mixer rendering the shipped clips from the live audio
// model, the way the output thread does from the snapshots it is handed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"
#include "support/AudioChecks.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

/// Without the first frame's share, over which a changed gain ramps.
std::vector<float> settled(const std::vector<float>& x) {
  // One frame's worth of samples is dropped; the minimum keeps the start iterator inside a vector
  // shorter than that.
  size_t skip = std::min(x.size(), static_cast<size_t>(kSampleRate / 60));
  return std::vector<float>(x.begin() + skip, x.end());
}

// Root mean square, used as the loudness measure throughout. The sum is kept in double so that
// many small squares are not lost, and an empty vector gives 0 instead of a division by zero.
float rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += v * v;
  return x.empty() ? 0.0f : static_cast<float>(std::sqrt(s / x.size()));
}

// Sets up one looping engine source and a mixer that is driven by hand. The bank and the mixer
// live as long as the fixture, so a second render() goes on where the first stopped: playing
// positions, fades and the limiter's state carry over between calls within a test.
class Mixing : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Only the probe sounds: no scene is loaded, the clips are the shipped ones.
    GameObject* o = rt().createObject("engine probe");
    source = o->addComponent<AudioSource>();
    source->clip = game->content().asset<AudioClip>("engine_loop");
    ASSERT_TRUE(source->clip);
    source->loop = true;
  }
  AudioSystem& audio() { return *rt().services.audio; }

  /// Renders `seconds` the way the game does: one snapshot a frame, then the
  /// output thread's share of samples; returns the left channel.
  std::vector<float> render(float seconds, const std::function<void(int frame)>& each = nullptr) {
    // Frame f covers samples f * perFrame up to (f + 1) * perFrame of the result, which is what
    // lets the tests below turn a frame number into a place in the sound.
    std::vector<float> left;
    const int perFrame = kSampleRate / 60;
    std::vector<float> block(perFrame * 2);
    // Rounding instead of truncating keeps a product that lands just under a whole number from
    // losing a frame; 0.5 s gives 30 frames.
    int frames = static_cast<int>(std::lround(seconds * 60));
    for (int f = 0; f < frames; ++f) {
      // The callback runs before the snapshot, so a change made in frame f is already in that
      // frame's samples.
      if (each) each(f);
      MixSnapshot snap = takeSnapshot(rt(), audio(), bank, 1.0f / 60);
      mixer.mix(snap, block.data(), perFrame);
      // The block is interleaved stereo, twice perFrame long, so the left channel sits at the even
      // indices.
      for (int i = 0; i < perFrame; ++i) left.push_back(block[2 * i]);
    }
    return left;
  }
  AudioSource* source = nullptr;
  ClipBank bank;
  SoftwareMixer mixer;
};

// The expected note is the clip's own frequency times the pitch: 55 Hz at pitch 1.6 is 88 Hz, with
// 2 % or 1.76 Hz allowed. At the lowest pitch, 0.75, the note is 41.25 Hz, so the 0.3 s stretch
// still holds about twelve periods to measure.
TEST_F(Mixing, TheEngineLoopsPitchAndVolumeFollowTheSource) {
  const float base = engineFrequency(*source->clip);
  ASSERT_NEAR(base, 55, 0.5f);
  struct Case {
    float pitch, volume;
  } cases[] = {{1.0f, 1.0f}, {1.6f, 1.0f}, {2.0f, 0.5f}, {0.75f, 0.25f}};
  float reference = 0;
  for (const Case& c : cases) {
    source->pitch = c.pitch;
    source->volume = c.volume;
    source->Play();
    std::vector<float> s = render(1.0f);
    // A stretch past the first block's ramp; long enough for the lowest pitch's periods.
    std::vector<float> tail(s.begin() + s.size() / 10, s.begin() + s.size() / 10 + kSampleRate * 3 / 10);
    EXPECT_NEAR(test::fundamental(tail, kSampleRate), base * c.pitch, base * c.pitch * 0.02f)
        << "pitch " << c.pitch;
    // Dividing by the volume brings the cases to one scale. The first case, at volume 1, becomes
    // the reference, and a source at 0.5 must measure half of it before the division.
    float level = rms(tail) / c.volume;
    if (reference == 0) reference = level;
    EXPECT_NEAR(level, reference, reference * 0.05f) << "volume " << c.volume;
    EXPECT_GT(rms(tail), 0.05f * c.volume);
  }
}

// The pitch doubles at frame 30, the middle of the 60 frames. Comparing the ratio of the two
// halves makes the check independent of the clip's own frequency.
TEST_F(Mixing, APitchChangeWhilePlayingIsHeardAtOnce) {
  source->Play();
  std::vector<float> s = render(1.0f, [&](int f) { source->pitch = f < 30 ? 1.0f : 2.0f; });
  // Each half loses its first 0.05 s, so neither the start of the sound nor the change itself
  // enters the measurement.
  const size_t half = s.size() / 2, skip = kSampleRate / 20;
  std::vector<float> first(s.begin() + skip, s.begin() + half), second(s.begin() + half + skip, s.end());
  float f1 = test::fundamental(first, kSampleRate), f2 = test::fundamental(second, kSampleRate);
  EXPECT_NEAR(f2 / f1, 2.0f, 0.06f);
}

// Works through the controls from the narrowest to the widest: the group's level, the source's
// mute, the mute of all output and the global pause. Each is undone before the next is tried, so a
// silence can only come from the control under test.
TEST_F(Mixing, TheMixerGroupsDecibelsMuteAndTheGlobalPause) {
  source->outputAudioMixerGroup = game->content().asset<AudioMixerGroup>("Sounds");
  ASSERT_TRUE(source->outputAudioMixerGroup);
  AudioMixer& mixerAsset = *source->outputAudioMixerGroup->mixer;
  source->Play();
  float full = rms(render(0.5f));
  // A level in decibels becomes a gain of 10^(dB / 20): -6.0206 gives 0.5 and -20 gives 0.1. At
  // -80 the formula gives 0.0001, which the tolerance cannot tell from 0. The 0 dB case comes last
  // so that the group is back at full level for the checks that follow.
  struct Case {
    float db, gain;
  } cases[] = {{-6.0206f, 0.5f}, {-20, 0.1f}, {-80, 0}, {0, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(mixerAsset.setFloat("sounds", c.db));
    // The first frame is left out because the new gain ramps in over it.
    float level = rms(settled(render(0.5f)));
    EXPECT_NEAR(level, full * c.gain, full * 0.05f + 1e-4f) << c.db << " dB";
  }
  source->mute = true;
  EXPECT_EQ(rms(settled(render(0.2f))), 0.0f) << "a muted source is silent";
  source->mute = false;
  audio().muted = true;
  EXPECT_EQ(rms(settled(render(0.2f))), 0.0f) << "muting all output";
  audio().muted = false;
  audio().setGlobalPause(true);
  // No settled() here: the pause has to be silent from its very first sample, while the mutes
  // above may ramp down.
  EXPECT_EQ(rms(render(0.2f)), 0.0f) << "paused";
  audio().setGlobalPause(false);
  EXPECT_GT(rms(render(0.2f)), full * 0.9f) << "resumed";
}

TEST_F(Mixing, PausingHoldsThePlacesAndResumingGoesOnFromThem) {
  // Two runs of the same sound: one straight through, one with a pause in the middle.
  source->Play();
  std::vector<float> straight = render(1.0f);
  // The short render after the stop lets the fade-out finish, so the second run starts from
  // silence as the first one did.
  source->Stop();
  render(0.1f);
  source->Play();
  // The pause covers frames 30 to 41, twelve frames or 0.2 s. Of the 72 frames rendered, 60 remain
  // once those are cut out, as many as in the straight run.
  std::vector<float> paused = render(1.2f, [&](int f) { audio().setGlobalPause(f >= 30 && f < 42); });
  std::vector<float> heard;
  for (size_t k = 0; k < paused.size(); ++k) {
    size_t frame = k / (kSampleRate / 60);
    if (frame < 30 || frame >= 42) heard.push_back(paused[k]);
  }
  ASSERT_EQ(heard.size(), straight.size());
  // One sample in 97 is compared, which still spans the whole second with far fewer assertions.
  for (size_t k = 0; k < straight.size(); k += 97)
    ASSERT_NEAR(heard[k], straight[k], 1e-4f) << "sample " << k;
}

// The source itself is not started, so whatever sounds here comes from the one-shot. It has to be
// listed at once, be heard during its length and leave the list without any call to remove it.
TEST_F(Mixing, AOneShotSoundsOnceAndIsDroppedWhenDone) {
  auto hit = game->content().asset<AudioClip>("hit");
  ASSERT_TRUE(hit);
  source->PlayOneShot(hit, 1.0f);
  ASSERT_EQ(audio().oneShots.size(), 1u);
  std::vector<float> s = render(0.6f);
  // The silent part is measured from two frames past the clip's end. The clip must therefore be
  // shorter than about 0.56 s, or that start would lie beyond the 0.6 s rendered.
  const size_t end = static_cast<size_t>(hit->length * kSampleRate);
  std::vector<float> during(s.begin(), s.begin() + end / 2),
      after(s.begin() + end + kSampleRate / 30, s.end());
  EXPECT_GT(rms(during), 0.05f);
  EXPECT_EQ(rms(after), 0.0f);
  EXPECT_TRUE(audio().oneShots.empty()) << "aged out once played";
}

// Each case interrupts the start-up clip at a loud place, where a hard cut would show as a jump
// between neighbouring samples. The change comes in frame 15, at 0.25 s, and the level is judged
// from 0.3 s on, which leaves 0.05 s for the fade.
TEST_F(Mixing, SwitchesStopsAndRestartsFadeInsteadOfClicking) {
  auto start = game->content().asset<AudioClip>("engine_start");
  auto loop = source->clip;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool soundsAfter;
  } cases[] = {
      {"the start-up clip hands over to the loop",
       [&] {
         source->Stop();
         source->clip = loop;
         source->Play();
       },
       true},
      {"the start-up clip is stopped", [&] { source->Stop(); }, false},
      {"the start-up clip restarts", [&] { source->Play(); }, true},
  };
  for (const Case& c : cases) {
    source->clip = start;
    source->loop = false;
    source->volume = 1;
    source->Play();
    // Moves the playing position forward after Play(), so by the time of the change the clip
    // stands at about 1.45 s.
    source->time_ = 1.2f;  // the running engine, at its loudest
    std::vector<float> s = render(0.5f, [&](int f) {
      if (f == 15) c.change();
    });
    EXPECT_TRUE(test::clicks(s).empty()) << c.what << ": " << test::clicks(s).size() << " clicks";
    std::vector<float> after(s.begin() + kSampleRate * 3 / 10, s.end());
    if (c.soundsAfter)
      EXPECT_GT(rms(after), 0.05f) << c.what;
    else
      EXPECT_EQ(rms(after), 0.0f) << c.what;
    // Stopping and rendering a little lets the old sound fade out, so the next case does not begin
    // on top of it.
    source->Stop();
    render(0.1f);
  }
}

// The load is raised while the loop keeps playing, so both stretches come from one unbroken sound.
// Only the timbre may change: brightness by at least 30 %, the note by no more than 1.5 Hz.
TEST_F(Mixing, TheEngineWorksHarderUnderLoadAtTheSamePitch) {
  source->pitch = 1.2f;
  source->Play();
  std::vector<float> light = render(0.6f);
  source->load = 1;
  std::vector<float> pulling = render(0.6f);
  std::vector<float> a(light.begin() + kSampleRate / 5, light.end()),
      b(pulling.begin() + kSampleRate / 5, pulling.end());
  EXPECT_GT(test::brightness(b), 1.3f * test::brightness(a)) << "more upper harmonics and roar";
  EXPECT_NEAR(test::fundamental(b, kSampleRate), test::fundamental(a, kSampleRate), 1.5f)
      << "the same firing rate";
}

TEST_F(Mixing, TheEnginesFiringFollowsItsSpeedWhenTheCarGivesOne) {
  // A car sets the engine speed; the pitch (the speed rule) no longer moves the note.
  source->pitch = 0.8f;
  // 1650 rpm is 27.5 turns a second, and the clip's 55 Hz is two firings for each turn; 3300 rpm
  // gives 110 Hz by the same rule. If the pitch still counted, 0.8 would give 44 Hz instead of 55.
  source->rpm = 1650;  // the clip's own frequency
  source->Play();
  std::vector<float> a = render(0.5f);
  source->pitch = 1.9f;
  std::vector<float> b = render(0.5f);
  source->rpm = 3300;
  std::vector<float> c = render(0.5f);
  // The first 0.2 s of each render are dropped, so that the change made just before it does not
  // blur the measured note.
  auto tail = [](const std::vector<float>& x) {
    return std::vector<float>(x.begin() + kSampleRate / 5, x.end());
  };
  const float base = engineFrequency(*source->clip);
  EXPECT_NEAR(test::fundamental(tail(a), kSampleRate), base, 2.0f);
  EXPECT_NEAR(test::fundamental(tail(b), kSampleRate), base, 2.0f) << "the pitch alone leaves it";
  EXPECT_NEAR(test::fundamental(tail(c), kSampleRate), 2 * base, 4.0f) << "twice the revs, twice the rate";
}

// Two separate banks are needed: a single one would hand out the clip it already has, and the
// comparison would prove nothing. The samples must match exactly, and asking the same bank twice
// must give the same object.
TEST_F(Mixing, AClipMadeAheadIsTheClipMadeOnDemand) {
  auto music = game->content().asset<AudioClip>("drive_music");
  ASSERT_TRUE(music);
  ClipBank ahead, onDemand;
  ahead.prepare({music, game->content().asset<AudioClip>("menu_music")});
  // The size counts both clips straight after prepare(), whether or not their samples are done.
  EXPECT_EQ(ahead.size(), 2u);
  auto a = ahead.get(*music);
  auto b = onDemand.get(*music);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->samples, b->samples);
  EXPECT_EQ(ahead.get(*music), a) << "made once, then shared";
  // The menu track is still being made or done: the bank goes away cleanly either way.
}

// Records the engine's level alone, piles up crashes on it and compares again at the end. The
// limiter must keep the peak down during the pile and then let go, or the engine would stay
// quieter than before.
TEST_F(Mixing, TheMasterLimiterHoldsManyLoudSoundsUnderFullScale) {
  source->volume = 1;
  source->Play();
  float alone = rms(std::vector<float>(render(0.5f)));
  auto crash = game->content().asset<AudioClip>("crash");
  float pressed = 1;
  std::vector<float> s = render(2.0f, [&](int f) {
    if (f < 8) source->PlayOneShot(crash, 1.0f);  // eight crashes pile up
    // Read two frames after the last of the eight crashes starts, while they still overlap; a gain
    // below 1 means the limiter is pressing.
    if (f == 10) pressed = mixer.limiterGain();
  });
  EXPECT_LE(test::peak(s), SoftwareMixer::kCeiling + 0.01f);
  EXPECT_LT(pressed, 0.9f) << "the limiter turned the pile down";
  // Once they have died away the engine is back at its own level.
  std::vector<float> tail(s.end() - kSampleRate / 4, s.end());
  // The tail is the last quarter of the 2 s, so the crashes have to be over by 1.75 s for the
  // engine to be heard alone.
  EXPECT_NEAR(rms(tail), alone, alone * 0.05f);
  EXPECT_TRUE(test::clicks(tail).empty());
}

// Restarts one source again and again, so each ping has to give way to the next without a click
// and without running into it.
TEST_F(Mixing, FortyCoinsInARowStayFortyCleanPings) {
  source->clip = game->content().asset<AudioClip>("coin");
  source->loop = false;
  // The count-up plays the coin anew every 0.05 s, three frames.
  std::vector<int> onsets;
  std::vector<float> s = render(2.2f, [&](int f) {
    // Forty pings three frames apart start in frames 0, 3, 6 and so on up to 117, or 1.95 s, which
    // leaves a quarter second of the 2.2 s for the last one to ring out.
    if (f % 3 == 0 && f / 3 < 40) {
      source->Play();
      onsets.push_back(f);
    }
  });
  ASSERT_EQ(onsets.size(), 40u);
  EXPECT_TRUE(test::clicks(s).empty()) << test::clicks(s).size() << " clicks";
  const size_t perFrame = kSampleRate / 60;
  // Begins at the second ping, since nothing sounds before the first. For each, the last quarter
  // frame before the onset must peak below half of the frame after it.
  for (size_t k = 1; k < onsets.size(); ++k) {
    size_t at = onsets[k] * perFrame;
    std::vector<float> before(s.begin() + at - perFrame / 4, s.begin() + at),
        after(s.begin() + at, s.begin() + at + perFrame);
    EXPECT_LT(test::peak(before), 0.5f * test::peak(after)) << "ping " << k << " smears into the next";
  }
}

// Calls the synthesiser directly with a recipe, a length and a base frequency, so no content or
// mixer is involved and a click found here belongs to the recipe itself.
TEST(Synth, EveryClipIsCleanAndEveryLoopJoinsWithoutAJump) {
  struct Case {
    const char* recipe;
    float length, hz;
    bool loops;
  } cases[] = {{"engine", 1, 55, true},       {"engine_start", 1.75f, 0, false},
               {"hit", 0.35f, 0, false},      {"crash", 0.9f, 0, false},
               {"game_over", 1.6f, 0, false}, {"finish", 1.2f, 0, false},
               {"complete", 1, 0, false},     {"coin", 0.12f, 0, false},
               {"click", 0.05f, 0, false},    {"thump", 0.4f, 0, false},
               {"squeal", 1, 0, true},        {"gravel", 1.5f, 0, true},
               {"music", 64, 0, true},        {"drive_music", 62, 0, true}};
  for (const Case& c : cases) {
    AudioClip clip;
    clip.recipe = c.recipe;
    clip.length = c.length;
    clip.baseFrequency = c.hz;
    std::vector<float> v = synthesize(clip)->samples;
    ASSERT_FALSE(v.empty()) << c.recipe;
    if (c.loops) {
      // Twice round: the join is judged like any other place.
      std::vector<float> twice(v.end() - kSampleRate / 10, v.end());
      // The clip's last 0.1 s is followed by its first 0.1 s, which puts the join in the middle of
      // the stretch searched for clicks.
      twice.insert(twice.end(), v.begin(), v.begin() + kSampleRate / 10);
      v = twice;
    } else {
      // A one-shot starts and ends at silence.
      EXPECT_LT(std::fabs(v.front()), 0.01f) << c.recipe;
      EXPECT_LT(std::fabs(v.back()), 0.01f) << c.recipe;
      // The added zeros stand for the silence around a one-shot, so a jump at its start or end is
      // searched for as well.
      v.insert(v.begin(), 0.0f);
      v.push_back(0.0f);
    }
    EXPECT_TRUE(test::clicks(v).empty()) << c.recipe << ": " << test::clicks(v).size() << " clicks";
  }
}

// This test has no fixture, so it resets the class-wide values and builds its own game without
// persistence, just to reach the shipped content.
TEST(Synth, EveryShippedClipIsMadeAsLongAsItSaysAndWithinRange) {
  resetClassWideValues();
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  Services sv = Services::headless();
  sv.log->echoToStderr = false;
  Game game(opts, std::move(sv));
  const char* names[] = {"engine_loop", "engine_start", "hit",  "crash",     "game_over",
                         "finish",      "complete",     "coin", "menu_music"};
  for (const char* n : names) {
    auto clip = game.content().asset<AudioClip>(n);
    ASSERT_TRUE(clip) << n;
    auto pcm = synthesize(*clip);
    // Length times sample rate need not be a whole number, so two samples of difference are
    // allowed.
    EXPECT_NEAR(pcm->samples.size(), clip->length * kSampleRate, 2) << n;
    float peak = 0;
    bool finite = true;
    for (float v : pcm->samples) {
      peak = std::max(peak, std::fabs(v));
      // Tracked apart from the peak because std::max(peak, NaN) keeps the old peak, so a NaN
      // sample would otherwise go unnoticed.
      finite = finite && std::isfinite(v);
    }
    EXPECT_TRUE(finite) << n;
    EXPECT_LE(peak, 1.0f) << n;
    EXPECT_GT(peak, 0.3f) << n << " is near silent";
  }
  // The engine loop joins up: its last sample leads into its first as any two neighbours do.
  auto pcm = synthesize(*game.content().asset<AudioClip>("engine_loop"));
  const auto& v = pcm->samples;
  // The largest step between neighbours inside the clip sets the limit for the step from its last
  // sample back to its first, with 1 % to spare.
  float maxStep = 0;
  for (size_t k = 1; k < v.size(); ++k) maxStep = std::max(maxStep, std::fabs(v[k] - v[k - 1]));
  EXPECT_LE(std::fabs(v.front() - v.back()), maxStep * 1.01f);
}

}  // namespace
}  // namespace qv
