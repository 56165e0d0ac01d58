// Rotation conventions and the smoothing every controller leans on.
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include "session/ClockText.h"

namespace qv {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Rotation, PositiveYawTurnsForwardTowardRightAndPitchTurnsItDown) {
  expectNear(Quat::angleAxis(90, Vec3::up()) * Vec3::forward(), Vec3::right());
  expectNear(Quat::euler(90, 0, 0) * Vec3::forward(), {0, -1, 0});
  expectNear(cross(Vec3::forward(), Vec3::right()), Vec3::up());
}

TEST(Rotation, EulerAnglesRoundTrip) {
  for (Vec3 e : {Vec3{10, 20, 30}, Vec3{90, 45, 0}, Vec3{0, 270, 0}, Vec3{350, 10, 5}}) {
    Quat q = Quat::euler(e);
    Quat back = Quat::euler(q.eulerAngles());
    EXPECT_LT(angleBetween(q, back), 0.1f) << e.x << "," << e.y << "," << e.z;
  }
}

TEST(Rotation, LookRotationFacesTheDirectionWithUpNearTheHint) {
  Quat q = Quat::lookRotation({1, 0, 1}, Vec3::up());
  expectNear(q * Vec3::forward(), Vec3{1, 0, 1}.normalized());
  expectNear(q * Vec3::up(), Vec3::up());
  Quat straightUp = Quat::lookRotation(Vec3::up(), Vec3::up());
  expectNear(straightUp * Vec3::forward(), Vec3::up());
}

TEST(Smoothing, ConvergesWithoutOvershootAndSharesItsRateState) {
  float v = 0, x = 0;
  for (int i = 0; i < 200; ++i) {
    x = smoothDamp(x, 500, v, 0.3f, 0.02f);
    ASSERT_LE(x, 500.0f);
  }
  EXPECT_NEAR(x, 500, 0.5f);
  // A smoothing time of 0 is floored at 0.1 ms, so the value all but arrives at once.
  float v2 = 0;
  EXPECT_NEAR(smoothDamp(0, 10, v2, 0, 0.02f), 10, 1e-3);
}

TEST(ClockText, MinutesAndRoundedSeconds) {
  struct Case {
    float secs;
    const char* text;
  } cases[] = {{0, "00:00"},      {65.2f, "01:05"}, {59.7f, "00:60"},
               {119.6f, "01:60"}, {6000, "100:00"}, {9.4f, "00:09"}};
  for (const auto& c : cases) EXPECT_EQ(clockText(c.secs), c.text) << c.secs;
}

}  // namespace
}  // namespace qv
