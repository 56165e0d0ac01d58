// The end-of-level camera on the shipped driving scene: once the run has
// failed the level's camera rises to look down on the car, once it has been
// completed it circles the car; the chase cameras stand aside for it. Real
// contacts end the run: a prop touched with no chance left, the finish zone.
#include <gtest/gtest.h>

#include <cmath>

#include "game/cameras/CamSelecter.h"
#include "game/contact/VehicleBody.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

class EndOfLevelCamera : public GameFixture {
 protected:
  GameManager& start() {
    GameManager& gm = play(1, 1);
    frames(30);  // the car settles on its wheels and the chase camera behind it
    car = gm._vehicles.get();
    cam = gm._camera.get();
    EXPECT_EQ(cam, rt().findObjectOfType<CamSelecter>()->camList[0].get()) << "the chase camera";
    return gm;
  }
  /// A prop pushed against the car's nose with no chance left: a fatal hit.
  void failTheRun(GameManager& gm) {
    gm.chances_left = 0;
    auto* box = car->getComponent<BoxCollider>();
    Vec3 nose = car->position() + car->forward() * (box->size.z / 2 + 0.05f);
    nose.y = 0;
    GameObject* cone = rt().instantiate(game->content().findTemplate("pieces/cone"), nose, Quat::identity());
    frames(3);
    cone->setPosition({80, 0, 80});
    ASSERT_TRUE(gm.isFailed);
  }
  void completeTheRun(GameManager& gm) {
    GameObject* finish = find("finish_zone");
    ASSERT_NE(finish, nullptr);
    finish->setPosition(car->position());
    frames(3);
    ASSERT_TRUE(gm.isCompleted);
  }
  /// Bearing of the camera about the car seen from above, degrees.
  float bearing(Vec3 centre) {
    Vec3 d = cam->position() - centre;
    return std::atan2(d.x, d.z) * kRad2Deg;
  }
  float lookError(Vec3 at) { return 1.0f - dot(cam->forward(), (at - cam->position()).normalized()); }

  GameObject* car = nullptr;
  GameObject* cam = nullptr;
};

TEST_F(EndOfLevelCamera, AfterAFailureTheCameraRisesToLookDownOnTheCar) {
  GameManager& gm = start();
  failTheRun(gm);
  Vec3 focus = car->getComponent<VehicleBody>()->body_mesh->gameObject()->position();
  Vec3 goal = focus + Vec3{2, 7.5f, 2};
  float before = distance(cam->position(), goal);
  ASSERT_GT(before, 4.0f) << "the chase camera starts well away from the high view";
  // The camera closes 2 x frame time of the remaining gap every frame.
  seconds(1.0f);
  EXPECT_LT(distance(cam->position(), goal), before * 0.25f);
  EXPECT_LT(lookError(focus), 1e-3f) << "looking at the car";
  seconds(2.0f);
  EXPECT_LT(distance(cam->position(), goal), 0.05f);
  EXPECT_GT(cam->position().y, focus.y + 7.0f) << "high above the car";
  EXPECT_LT(lookError(focus), 1e-3f);
}

TEST_F(EndOfLevelCamera, AfterCompletionTheCameraCirclesTheCarEverSlowerOnceThePanelShows) {
  GameManager& gm = start();
  completeTheRun(gm);
  Vec3 centre = car->position();
  float radius = distance(cam->position(), centre);
  float height = cam->position().y;
  float last = bearing(centre);
  auto turn = [&](float secs) {
    float sum = 0;
    for (int i = 0, n = static_cast<int>(secs * 60 + 0.5f); i < n; ++i) {
      frames(1);
      float b = bearing(centre);
      sum += deltaAngle(last, b);
      last = b;
      EXPECT_NEAR(distance(cam->position(), centre), radius, 0.05f) << "on its circle";
      EXPECT_NEAR(cam->position().y, height, 0.05f);
      EXPECT_LT(lookError(car->position()), 1e-3f) << "looking at the car";
    }
    return sum;
  };
  // Before the complete panel shows (3 s) the speed eases from 0 toward 0.75
  // degrees a frame: about 71 degrees in the first 2.5 s.
  float turned = turn(2.5f);
  EXPECT_GT(turned, 60.0f);
  EXPECT_LT(turned, 85.0f);
  turn(1.0f);
  ASSERT_TRUE(gm._level_complete_panel->activeSelf());
  // With the panel showing the speed eases back toward 0.025 degrees a frame.
  float early = turn(1.0f);
  turn(5.0f);
  float late = turn(1.0f);
  EXPECT_LT(late, early * 0.5f) << "ever slower";
  EXPECT_NEAR(late, 0.025f * 60, 0.3f) << "settled near 0.025 degrees a frame";
}

}  // namespace
}  // namespace qv
