// The chase cameras at the start of every shipped level: from the very first
// frame (before any physics step has run) through the first half second the
// chase camera sits behind the car, looking at it, with nothing of the
// level's fixed geometry between it and the car (where a lot's back wall
// stands behind the start it is pulled in front of it; elsewhere it rests at
// its full distance), and the rig it follows rests on the car. The other two
// views keep that clear line too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/cameras/CamSelecter.h"
#include "game/cameras/CamSystem.h"
#include "game/cameras/CameraFollow.h"
#include "game/cameras/SmoothCamFollow.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class ChaseCameraAtLevelStart : public GameFixture {
 protected:
  GameObject* chaseCamera() { return rt().findObjectOfType<CamSelecter>()->camList[0].get(); }
  /// True when nothing of the level's fixed geometry lies between the camera
  /// and either the point it looks at above the car or the car's tail (the
  /// middle of its body box's back face, a quarter of the way up).
  bool clearLine(GameObject* cam, GameObject* car) {
    auto* body = car->getComponent<BoxCollider>();
    Vec3 tail = car->transformPoint(body->center + Vec3{0, -body->size.y / 4, -body->size.z / 2});
    Vec3 look = car->position() + Vec3::up() * cam->getComponent<CameraFollow>()->targetUpOffset;
    Vec3 from = cam->position();
    for (Vec3 to : {look, tail})
      if (rt().services.physics->raycastStatic(from, to - from, distance(from, to), nullptr)) return false;
    return true;
  }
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
  std::vector<std::string> pulledIn;  // mode-level of the starts with a wall behind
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
      CameraFollow* follow = cam->getComponent<CameraFollow>();
      const float distance = follow->distance;
      // 30 frames at 60 a second; the first of them runs no physics step.
      for (int f = 0; f < 30; ++f) {
        frames(1);
        Offset o = offsetFrom(car, cam->position());
        ASSERT_TRUE(clearLine(cam, car)) << "frame " << f + 1 << ": a wall between the camera and the car";
        ASSERT_NEAR(o.across, 0.0f, 0.5f) << "frame " << f + 1;
        ASSERT_GT(o.up, 1.25f) << "frame " << f + 1;
        ASSERT_LT(o.up, 4.0f) << "frame " << f + 1;
        if (follow->pullIn > 0) {
          // In front of the wall, on the line to the car's look-at point.
          ASSERT_LT(o.along, -0.5f) << "frame " << f + 1;
          ASSERT_GT(o.along, -distance) << "frame " << f + 1;
          Vec3 toLook =
              (car->position() + Vec3::up() * follow->targetUpOffset - cam->position()).normalized();
          ASSERT_GT(dot(cam->forward(), toLook), 0.999f) << "frame " << f + 1 << ": looking at the car";
          if (f == 29) pulledIn.push_back(std::to_string(mode) + "-" + std::to_string(level));
          continue;
        }
        ASSERT_NEAR(o.along, -distance, 0.5f) << "frame " << f + 1;
        ASSERT_GT(o.up, 1.5f) << "frame " << f + 1;
        Vec3 toCar = (car->position() - cam->position()).normalized();
        ASSERT_GT(dot(cam->forward(), toCar), 0.95f) << "frame " << f + 1 << ": looking at the car";
      }
      // The high and the far view, from the same start.
      CamSystem* views = CamSystem::Instance;
      ASSERT_NE(views, nullptr);
      for (int view = 1; view < static_cast<int>(views->cams.size()); ++view) {
        views->SetCamIndex(view);
        for (int f = 0; f < 30; ++f) {
          frames(1);
          ASSERT_TRUE(clearLine(cam, car)) << views->GetActiveName() << " frame " << f + 1;
        }
      }
    }
  }
  // The harbour's last lot starts with its back fence right behind the car.
  EXPECT_NE(std::find(pulledIn.begin(), pulledIn.end(), "2-20"), pulledIn.end());
  std::string list;
  for (const std::string& l : pulledIn) list += " " + l;
  RecordProperty("pulled_in", list);
}

}  // namespace
}  // namespace qv
