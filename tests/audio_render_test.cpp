// The sound of a real run, rendered headless through the same snapshots and
// mixer the device is fed: clean (no clicks), under full scale, and an
// engine whose pitch follows the car.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "game/AudioRender.h"
#include "game/vehicle/CarBase.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/services/Input.h"
#include "support/AudioChecks.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

using test::clicks;
using test::fundamental;
using test::peak;

class RenderedDrive : public GameFixture {
 protected:
  void TearDown() override {
    GameManager::accelerate = false;
    GameFixture::TearDown();
  }
  /// Level 1 from its start for `seconds`, the accelerator pressed from
  /// `pressAt` on; keeps the car's speed and the one-shots of every frame.
  void drive(float seconds, float pressAt) {
    recorder = std::make_unique<AudioRecorder>(*rt().services.audio);
    attachAudioTap(rt(), *recorder);
    rt().services.input->editorControls = false;
    play(1, 1);
    const int n = static_cast<int>(seconds * 60);
    for (int f = 0; f < n; ++f) {
      GameManager::accelerate = f >= pressAt * 60;
      rt().services.audio->drain();
      rt().frame(1.0f / 60.0f);
      speed.push_back(CarBase::Instance ? CarBase::Instance->speed : 0);
      bool shot = false;
      for (const SoundEvent& e : rt().services.audio->drain()) shot = shot || e.kind == "oneshot";
      oneShot.push_back(shot);
    }
    left = recorder->left();
  }
  /// The output samples of frame `f`'s share (the tap mixes at each frame's update).
  size_t at(int f) const { return static_cast<size_t>(f) * kSampleRate / 60; }

  std::unique_ptr<AudioRecorder> recorder;
  std::vector<float> left, speed;
  std::vector<bool> oneShot;
};

TEST_F(RenderedDrive, FromTheStarterToDrivingItNeverClicksNorReachesFullScale) {
  drive(6, 2.2f);
  ASSERT_GT(left.size(), at(330));
  // Hits and crashes are meant to strike hard: their first 0.4 s is not judged.
  std::vector<bool> judged(left.size(), true);
  for (size_t f = 0; f < oneShot.size(); ++f)
    if (oneShot[f])
      for (size_t k = at(static_cast<int>(f)); k < std::min(left.size(), at(static_cast<int>(f) + 24)); ++k)
        judged[k] = false;
  std::vector<size_t> found;
  for (size_t k : clicks(left))
    if (judged[k]) found.push_back(k);
  EXPECT_TRUE(found.empty()) << found.size() << " clicks, the first at " << (found.empty() ? 0 : found[0])
                             << " (" << (found.empty() ? 0.0 : found[0] / double(kSampleRate)) << " s)";
  EXPECT_LE(peak(left), SoftwareMixer::kCeiling + 0.01f);
  // The start-up clip sounds and the engine loop follows it without a gap.
  std::vector<float> cranking(left.begin() + at(12), left.begin() + at(42)),
      aroundSwitch(left.begin() + at(100), left.begin() + at(115));
  EXPECT_GT(test::rms(cranking), 0.01f);
  EXPECT_GT(peak(aroundSwitch), 0.05f) << "no silence at the switch to the loop";
}

TEST_F(RenderedDrive, TheEnginesPitchRisesWithTheCarsSpeed) {
  drive(7, 2.2f);
  // Frames after the switch to the loop where the car stands, rolls and has
  // reached level 1's top speed (under 3 units/s).
  float last = 0;
  int checked = 0;
  for (float target : {0.0f, 1.4f, 2.8f}) {
    int frame = -1;
    for (int f = 120; f + 15 < static_cast<int>(speed.size()); ++f)
      if (std::fabs(speed[f] - target) < 0.1f) {
        frame = f;
        break;
      }
    ASSERT_GE(frame, 0) << "the car never went " << target;
    std::vector<float> window(left.begin() + at(frame), left.begin() + at(frame + 12));
    float hz = fundamental(window, kSampleRate);
    EXPECT_GT(hz, last * 1.15f) << "at " << target << " units/s";
    last = hz;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

TEST_F(RenderedDrive, TheDrivingMusicPlaysOnTheMusicGroupUnderTheEffects) {
  drive(4, 0.5f);
  GameObject* music = find("DriveMusic");
  ASSERT_NE(music, nullptr);
  AudioSource* source = music->getComponent<AudioSource>();
  ASSERT_TRUE(source && source->isPlaying());
  ASSERT_TRUE(source->outputAudioMixerGroup);
  EXPECT_EQ(source->outputAudioMixerGroup->name, "Musics") << "the music slider and switch hold for it";
  const size_t before = left.size();
  std::vector<float> withMusic(left.end() - kSampleRate, left.end());
  source->mute = true;
  frames(60);
  std::vector<float> all = recorder->left();
  std::vector<float> without(all.begin() + before + kSampleRate / 10, all.end());
  float effects = test::rms(without), total = test::rms(withMusic);
  float musicShare = std::sqrt(std::max(0.0f, total * total - effects * effects));
  EXPECT_GT(musicShare, 0.1f * effects) << "the music is heard";
  EXPECT_LT(musicShare, effects) << "and sits under the engine";
}

TEST_F(RenderedDrive, TheSameRunRendersTheSameSamples) {
  drive(3, 0.5f);
  std::vector<float> first = left;
  TearDown();
  SetUp();
  left.clear();
  speed.clear();
  oneShot.clear();
  drive(3, 0.5f);
  ASSERT_EQ(first.size(), left.size());
  EXPECT_TRUE(first == left);
}

TEST_F(RenderedDrive, TheCommandLineWritesTheRunAsAWaveFile) {
  const std::string file = testing::TempDir() + "quorvel_drive.wav";
  ASSERT_TRUE(renderDriveAudio(rt(), 1, 1, 0, 2.0, file));
  std::ifstream in(file, std::ios::binary);
  std::string head(44, '\0');
  in.read(head.data(), 44);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 8), "WAVEfmt ");
  in.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<long>(in.tellg()), 44 + 2 * 60 * (kSampleRate / 60) * 2 * 2);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace qv
