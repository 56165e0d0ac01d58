// The engine speed the engine sound follows: the wheels through a short
// automatic gearbox whose change points the speed mode sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/vehicle/EngineRevs.h"
#include "platform/math/Math.h"

namespace qv {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kWheelRadius = 0.35f;  // m, the shipped cars' wheels

float wheelRpmAt(float speed) {
  return speed / (2.0f * kPi * kWheelRadius) * 60.0f;
}

struct Sweep {
  std::vector<float> rpm;
  std::vector<int> gear;
};

/// Full throttle from rest to `top` m/s over `seconds`, evenly.
Sweep accelerate(int mode, float top = 12.0f, float seconds = 10.0f) {
  EngineRevs revs;
  Sweep s;
  const int n = static_cast<int>(seconds / kDt);
  for (int i = 0; i <= n; ++i) {
    revs.step(wheelRpmAt(top * i / n), 1.0f, mode, kDt);
    s.rpm.push_back(revs.rpm());
    s.gear.push_back(revs.gear());
  }
  return s;
}

TEST(EngineRevs, AtRestTheEngineIdlesInFirstGear) {
  for (int mode : {0, 1, 2}) {
    EngineRevs revs;
    for (int i = 0; i < 120; ++i) revs.step(0, 0, mode, kDt);
    EXPECT_NEAR(revs.rpm(), EngineRevs::kIdleRpm, 1.0f) << "mode " << mode;
    EXPECT_EQ(revs.gear(), 0) << "mode " << mode;
  }
}

TEST(EngineRevs, PullingAwayTheRevsClimbThroughEachGearAndDropAtEveryChange) {
  for (int mode : {0, 1, 2}) {
    Sweep s = accelerate(mode);
    int changes = 0;
    for (size_t i = 1; i < s.gear.size(); ++i) {
      ASSERT_GE(s.gear[i], s.gear[i - 1]) << "never a change down while speeding up, mode " << mode;
      if (s.gear[i] == s.gear[i - 1]) continue;
      ++changes;
      // Within a few steps of a change the revs have fallen markedly.
      float before = s.rpm[i - 1], after = s.rpm[std::min(s.rpm.size() - 1, i + 10)];
      EXPECT_LT(after, 0.85f * before) << "mode " << mode << " change " << changes;
    }
    EXPECT_GE(changes, mode == 2 ? 1 : 2) << "mode " << mode;
    for (float r : s.rpm) EXPECT_LE(r, EngineRevs::kLimiterRpm);
  }
}

TEST(EngineRevs, TheFasterModesHoldEachGearToHigherRevs) {
  float peak[3] = {0, 0, 0};
  for (int mode : {0, 1, 2})
    for (float r : accelerate(mode).rpm) peak[mode] = std::max(peak[mode], r);
  EXPECT_LT(peak[0], peak[1]);
  EXPECT_LT(peak[1], peak[2]);
  EXPECT_LT(peak[0], EngineRevs::shiftUpRpm(0) * 1.1f) << "normal changes up early";
}

TEST(EngineRevs, AtASteadySpeedTheBoxNeverHuntsBetweenGears) {
  for (int mode : {0, 1, 2})
    for (float speed = 0.5f; speed <= 12.0f; speed += 0.25f) {
      EngineRevs revs;
      // Arrive from below, then hold the speed with a little bumpiness.
      for (int i = 0; i < 300; ++i) revs.step(wheelRpmAt(speed * i / 300), 1, mode, kDt);
      // A bump may carry it over a change point once; it never changes back.
      int gear = revs.gear(), changes = 0;
      for (int i = 0; i < 600; ++i) {
        revs.step(wheelRpmAt(speed * (1.0f + 0.03f * std::sin(i * 0.7f))), 1, mode, kDt);
        if (revs.gear() != gear) ++changes;
        gear = revs.gear();
      }
      EXPECT_LE(changes, 1) << "mode " << mode << " at " << speed << " m/s";
    }
}

TEST(EngineRevs, ReversingTurnsTheEngineAsForwardsDoes) {
  EngineRevs forwards, backwards;
  for (int i = 0; i < 120; ++i) {
    forwards.step(wheelRpmAt(3), 1, 0, kDt);
    backwards.step(-wheelRpmAt(3), 1, 0, kDt);
  }
  EXPECT_FLOAT_EQ(forwards.rpm(), backwards.rpm());
}

}  // namespace
}  // namespace qv
