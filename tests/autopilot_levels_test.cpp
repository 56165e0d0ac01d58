// Every shipped level can be finished: the autopilot drives each one along
// its authored route, through the player's controls only, on the real
// content and physics. A change to the car, the wheels, the contact rules
// or a level that makes a level unfinishable fails here, naming the level.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/autopilot/Autopilot.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

struct LevelId {
  int mode, level;
};

/// The levels the driving scene ships, read from its level lists.
std::vector<LevelId> shippedLevels() {
  std::ifstream in(std::string(QUORVEL_SOURCE_CONTENT) + "/scenes/GamePlay.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  std::vector<LevelId> out;
  for (const auto& obj : scene["objects"])
    for (const auto& c : obj.value("components", nlohmann::json::array()))
      if (c.value("type", "") == "GameManager") {
        for (size_t i = 0; i < c["Levels"].size(); ++i) out.push_back({1, static_cast<int>(i) + 1});
        for (size_t i = 0; i < c["Levels2"].size(); ++i) out.push_back({2, static_cast<int>(i) + 1});
      }
  return out;
}

class AutopilotLevels : public GameFixture, public ::testing::WithParamInterface<LevelId> {};

TEST_P(AutopilotLevels, FinishesTheLevelWithoutATouch) {
  const LevelId id = GetParam();
  AutopilotResult r = runAutopilot(rt(), id.mode, id.level);
  SCOPED_TRACE(r.json());
  EXPECT_TRUE(r.completed) << "the route does not reach the bay in time";
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.chancesUsed, 0) << "the route costs a chance";
  EXPECT_GT(r.coins, 0) << "finishing pays";
}

INSTANTIATE_TEST_SUITE_P(Shipped, AutopilotLevels, ::testing::ValuesIn(shippedLevels()),
                         [](const ::testing::TestParamInfo<LevelId>& level) {
                           char name[32];
                           std::snprintf(name, sizeof name, "mode%d_level%02d", level.param.mode,
                                         level.param.level);
                           return std::string(name);
                         });

}  // namespace
}  // namespace qv
