// A headless run nobody watches or listens to leaves its cameras and the
// car's sounds at rest, and must end exactly as a run that has them: what
// only presents the game may never steer it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/autopilot/Autopilot.h"
#include "game/levelrun/GameManager.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

/// Every shipped level driven in one game, watched or not.
std::vector<AutopilotResult> everyLevel(bool presented) {
  resetClassWideValues();
  std::unique_ptr<Game> game = makeHeadlessGame();
  AutopilotRunOptions o;
  o.presented = presented;
  std::vector<AutopilotResult> out;
  int levels[3] = {0, 0, 0};
  for (int mode = 1; mode <= 2; ++mode)
    for (int level = 1; levels[mode] == 0 || level <= levels[mode]; ++level) {
      out.push_back(runAutopilot(game->runtime(), mode, level, o));
      EXPECT_TRUE(game->runtime().presenting()) << "presenting again once the run is over";
      if (!GameManager::_instance) return out;
      levels[1] = static_cast<int>(GameManager::_instance->Levels.size());
      levels[2] = static_cast<int>(GameManager::_instance->Levels2.size());
    }
  return out;
}

TEST(UnwatchedAutopilot, EveryLevelEndsBitForBitAsWhenItIsWatchedAndHeard) {
  const std::vector<AutopilotResult> quiet = everyLevel(false);
  const std::vector<AutopilotResult> shown = everyLevel(true);
  ASSERT_EQ(quiet.size(), 40u);
  ASSERT_EQ(shown.size(), quiet.size());
  for (size_t i = 0; i < quiet.size(); ++i) {
    SCOPED_TRACE(shown[i].json());
    EXPECT_TRUE(shown[i].completed);
    EXPECT_EQ(quiet[i].json(), shown[i].json());
    EXPECT_EQ(quiet[i].simulated, shown[i].simulated);
    EXPECT_TRUE(sameBits(quiet[i].carPosition, shown[i].carPosition));
    EXPECT_TRUE(sameBits(quiet[i].carRotation, shown[i].carRotation));
  }
}

TEST(UnwatchedAutopilot, ItsChaseCameraRestsWhileAWatchedOneFollowsTheCar) {
  auto cameraTravel = [](bool presented) {
    resetClassWideValues();
    std::unique_ptr<Game> game = makeHeadlessGame();
    AutopilotRunOptions o;
    o.presented = presented;
    o.stopAfter_s = 0.5f;
    runAutopilot(game->runtime(), 1, 1, o);
    GameObject* camera = GameManager::_instance ? GameManager::_instance->_camera.get() : nullptr;
    if (!camera) return -1.0f;
    const Vec3 start = camera->position();
    o.stopAfter_s = 4;
    runAutopilot(game->runtime(), 1, 1, o);
    camera = GameManager::_instance->_camera.get();
    return distance(start, camera->position());
  };
  EXPECT_GT(cameraTravel(true), 1.0f);
  EXPECT_EQ(cameraTravel(false), 0.0f);
}

}  // namespace
}  // namespace qv
