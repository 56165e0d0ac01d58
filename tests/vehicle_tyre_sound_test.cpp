// The tyres and the body in a real run: the squeal comes with sideways slip
// and only then; a landing thumps, harder from higher up.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/CarBase.h"
#include "game/vehicle/TyreSound.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/physics/Physics.h"
#include "platform/physics/WheelCollider.h"
#include "platform/services/Input.h"
#include "support/AudioChecks.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

/// Power of the rendered sound in the squeal's band (950..1300 Hz), by Goertzel.
float squealBand(const std::vector<float>& x) {
  double total = 0;
  for (float hz = 950; hz <= 1300; hz += 25) {
    double w = 2 * 3.14159265358979 * hz / kSampleRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (float v : x) {
      double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    total += (s1 * s1 + s2 * s2 - c * s1 * s2) / (x.size() * x.size());
  }
  return static_cast<float>(total);
}

class Tyres : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    recorder = std::make_unique<AudioRecorder>(*rt().services.audio);
    attachAudioTap(rt(), *recorder);
    rt().services.input->editorControls = false;
    GameManager& gm = play(1, 1);
    car = gm._vehicles->getComponentInChildren<CarBase>()->gameObject();
    tyres = car->getComponent<TyreSound>();
    body = car->getComponent<Rigidbody>();
  }
  void TearDown() override {
    GameManager::accelerate = false;
    GameFixture::TearDown();
  }
  /// The samples of the last `s` seconds rendered.
  std::vector<float> last(float s) {
    std::vector<float> l = recorder->left();
    return std::vector<float>(l.end() - static_cast<long>(s * kSampleRate), l.end());
  }
  int thumps(float* loudest) {
    int n = 0;
    *loudest = 0;
    for (const SoundEvent& e : rt().services.audio->drain())
      if (e.clip == "body_thump" && e.kind == "oneshot") {
        ++n;
        *loudest = std::max(*loudest, e.volume);
      }
    return n;
  }
  std::unique_ptr<AudioRecorder> recorder;
  GameObject* car = nullptr;
  TyreSound* tyres = nullptr;
  Rigidbody* body = nullptr;
};

TEST_F(Tyres, TheSquealComesWithSidewaysSlipAndOnlyThen) {
  ASSERT_NE(tyres, nullptr) << "the shipped cars carry their tyre sound";
  GameManager::accelerate = true;
  float most = 0;
  for (int f = 0; f < 240; ++f) {
    frames(1);
    most = std::max(most, tyres->squeal());
  }
  EXPECT_EQ(most, 0.0f) << "driving straight the tyres grip";
  const float straight = squealBand(last(0.5f));
  // Shoved sideways: the tyres slide.
  for (int f = 0; f < 12; ++f) {
    body->setVelocity(car->forward() * 2.5f + car->right() * 5.0f);
    frames(1);
  }
  EXPECT_GT(tyres->squeal(), 0.3f);
  const float sliding = squealBand(last(0.15f));
  EXPECT_GT(sliding, 10 * straight) << "the squeal is heard";
  EXPECT_TRUE(test::clicks(last(0.5f)).empty());
  // Gripping again it dies away.
  body->setVelocity(car->forward() * 2.5f);
  seconds(1);
  EXPECT_EQ(tyres->squeal(), 0.0f);
}

TEST_F(Tyres, OnlyTheWheelsSwitchedOnSqueal) {
  // The tyre sound keeps its wheels between frames: switched off they stop
  // counting, switched on again they count at once.
  std::vector<GameObject*> wheels;
  for (WheelCollider* w : car->getComponentsInChildren<WheelCollider>()) wheels.push_back(w->gameObject());
  ASSERT_EQ(wheels.size(), 4u);
  GameManager::accelerate = true;
  seconds(2);
  auto shove = [&](int n) {
    float most = 0;
    for (int f = 0; f < n; ++f) {
      body->setVelocity(car->forward() * 2.5f + car->right() * 5.0f);
      frames(1);
      most = std::max(most, tyres->squeal());
    }
    return most;
  };
  EXPECT_GT(shove(12), 0.3f);
  for (GameObject* w : wheels) w->setActive(false);
  shove(30);
  EXPECT_EQ(shove(30), 0.0f) << "no wheel on: nothing squeals";
  for (GameObject* w : wheels) w->setActive(true);
  EXPECT_GT(shove(12), 0.3f);
}

TEST_F(Tyres, ALandingThumpsHarderFromHigherUp) {
  seconds(3);  // settled on its wheels
  float previous = 0;
  for (float height : {1.0f, 3.0f, 6.0f}) {
    float ignored;
    thumps(&ignored);
    car->setPosition(car->position() + Vec3{0, height, 0});
    body->setVelocity({0, 0, 0});
    seconds(2.5f);
    float loudest = 0;
    EXPECT_GE(thumps(&loudest), 1) << "from " << height;
    EXPECT_GT(loudest, previous) << "from " << height;
    previous = loudest;
  }
  EXPECT_LE(test::peak(recorder->left()), SoftwareMixer::kCeiling + 0.01f);
}

}  // namespace
}  // namespace qv
