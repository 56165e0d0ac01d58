// The chase cameras at the start of every shipped level: from the very first
// frame (before any physics step has run) through the first half second the
// chase camera sits behind the car at its resting distance, looking at it,
// and the rig it follows rests on the car.
#include <gtest/gtest.h>

#include <cmath>

#include "game/cameras/CamSelecter.h"
#include "game/cameras/CameraFollow.h"
#include "game/cameras/SmoothCamFollow.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class ChaseCameraAtLevelStart : public GameFixture {
 protected:
  GameObject* chaseCamera() { return rt().findObjectOfType<CamSelecter>()->camList[0].get(); }
};

/// Where the camera sits seen from the car: along its flat heading (negative
/// = behind), across it, and above the car's origin.
struct Offset {
  float along, across, up;
};

Offset offsetFrom(GameObject* car, Vec3 p) {
  Vec3 fwd = car->forward();
  fwd.y = 0;
  fwd = fwd.normalized();
  Vec3 right = cross(Vec3::up(), fwd);
  Vec3 d = p - car->position();
  return {dot(d, fwd), dot(d, right), d.y};
}

TEST_F(ChaseCameraAtLevelStart, FromTheFirstFrameTheChaseCameraSitsBehindTheCarOnEveryLevel) {
  for (int mode = 1; mode <= 2; ++mode) {
    for (int level = 1; level <= 20; ++level) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " level " + std::to_string(level));
      GameManager& gm = play(mode, level);
      GameObject* car = gm._vehicles.get();
      ASSERT_NE(car, nullptr);
      // The rig the chase view hangs on rests on the car, facing its heading.
      GameObject* rig = find("CarRig");
      ASSERT_NE(rig->getComponent<_smooth_cam_follow>(), nullptr);
      EXPECT_LT(distance(rig->position(), car->position()), 1e-4f);
      EXPECT_GT(dot(rig->forward(), car->forward()), 0.9999f);
      GameObject* cam = chaseCamera();
      ASSERT_EQ(gm._camera.get(), cam);
      const float distance = cam->getComponent<CameraFollow>()->distance;
      // 30 frames at 60 a second; the first of them runs no physics step.
      for (int f = 0; f < 30; ++f) {
        frames(1);
        Offset o = offsetFrom(car, cam->position());
        ASSERT_NEAR(o.along, -distance, 0.5f) << "frame " << f + 1;
        ASSERT_NEAR(o.across, 0.0f, 0.5f) << "frame " << f + 1;
        ASSERT_GT(o.up, 1.5f) << "frame " << f + 1;
        ASSERT_LT(o.up, 4.0f) << "frame " << f + 1;
        Vec3 toCar = (car->position() - cam->position()).normalized();
        ASSERT_GT(dot(cam->forward(), toCar), 0.95f) << "frame " << f + 1 << ": looking at the car";
      }
    }
  }
}

}  // namespace
}  // namespace qv
