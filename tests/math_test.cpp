// Rotation conventions and the smoothing every controller leans on.
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include "platform/render/RenderMath.h"
#include "session/ClockText.h"

namespace qv {
namespace {

// Components are compared one by one with an absolute tolerance, which suits vectors of about unit
// length. A mismatch does not end the test.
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
    // The rotations are compared, not the angles, because different triples can mean one rotation:
    // at a pitch of 90, yaw and roll turn about the same axis, and 350 equals -10.
    EXPECT_LT(angleBetween(q, back), 0.1f) << e.x << "," << e.y << "," << e.z;
  }
}

TEST(Rotation, LookRotationFacesTheDirectionWithUpNearTheHint) {
  Quat q = Quat::lookRotation({1, 0, 1}, Vec3::up());
  expectNear(q * Vec3::forward(), Vec3{1, 0, 1}.normalized());
  expectNear(q * Vec3::up(), Vec3::up());
  // Direction and hint are parallel here, so the hint says nothing about roll; only the forward
  // axis is checked.
  Quat straightUp = Quat::lookRotation(Vec3::up(), Vec3::up());
  expectNear(straightUp * Vec3::forward(), Vec3::up());
}

TEST(Smoothing, ConvergesWithoutOvershootAndSharesItsRateState) {
  float v = 0, x = 0;
  // 200 steps of 0.02 s make 4 s, more than 13 smoothing times. The rate in v must be carried from
  // call to call, so it lives outside the loop.
  for (int i = 0; i < 200; ++i) {
    x = smoothDamp(x, 500, v, 0.3f, 0.02f);
    ASSERT_LE(x, 500.0f);
  }
  EXPECT_NEAR(x, 500, 0.5f);
  // A smoothing time of 0 is floored at 0.1 ms, so the value all but arrives at once.
  float v2 = 0;
  EXPECT_NEAR(smoothDamp(0, 10, v2, 0, 0.02f), 10, 1e-3);
}

TEST(Culling, AFrustumKeepsBoxesThatReachIntoItAndDropsThoseWhollyOutside) {
  // A camera at the origin looking along +z, 60 degrees high, 16:9, 0.3 to 100 m.
  Frustum view(Mat4::perspective(60, 16.0f / 9.0f, 0.3f, 100) * Mat4::view({0, 0, 0}, Quat::identity()));
  struct Case {
    const char* what;
    Vec3 centre, half;
    bool shows;
  };
  // At depth z the view reaches about 1.03 z to each side. The straddling box spans x from -7.5 to
  // -5.5 and ends at z = 6, where the edge lies near -6.2, so a part is inside although its centre
  // is not.
  const Case cases[] = {
      {"ahead", {0, 0, 10}, {1, 1, 1}, true},
      {"behind", {0, 0, -10}, {1, 1, 1}, false},
      {"far off to the left", {-40, 0, 10}, {1, 1, 1}, false},
      {"straddling the left edge", {-6.5f, 0, 5}, {1, 1, 1}, true},
      {"beyond the far plane", {0, 0, 105}, {1, 1, 1}, false},
      {"a floor under the camera reaching ahead", {0, -1, 0}, {30, 0.01f, 30}, true},
      {"above the view", {0, 30, 10}, {1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    Bounds b;
    b.add(c.centre - c.half);
    b.add(c.centre + c.half);
    EXPECT_EQ(view.mayShow(b), c.shows) << c.what;
  }
  EXPECT_FALSE(view.mayShow(Bounds{})) << "an empty box never shows";
}

TEST(Culling, ABoxCarriedByATransformStillHoldsEveryCorner) {
  Bounds unit;
  unit.add({-0.5f, -0.5f, -0.5f});
  unit.add({0.5f, 0.5f, 0.5f});
  Mat4 m = Mat4::trs({10, 2, -3}, Quat::euler(0, 45, 0), {4, 1, 2});
  Bounds w = unit.transformed(m);
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i pick the signs, so i = 5 gives (0.5, -0.5, 0.5) and the loop visits
    // all eight corners.
    Vec3 corner{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
    Vec3 p = m.transformPoint(corner);
    EXPECT_GE(p.x, w.min.x - 1e-4f);
    EXPECT_LE(p.x, w.max.x + 1e-4f);
    EXPECT_GE(p.z, w.min.z - 1e-4f);
    EXPECT_LE(p.z, w.max.z + 1e-4f);
  }
  // Turned 45 degrees, a 4 x 2 footprint spans (4 + 2) / sqrt(2) on each axis.
  EXPECT_NEAR(w.max.x - w.min.x, 6 / std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(w.max.y - w.min.y, 1, 1e-4f);
}

// Seconds are rounded without a carry into the minutes: 59.7 stays in minute 0 and reads 60.
// Minutes do not wrap at an hour, so 6000 s reads 100:00.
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
