// Every shipped level has margin: the autopilot finishes it without a touch
// in every car of the garage (the player may take any car into any level, so
// the largest must fit every gate), and also when it drives 10 % slower or
// faster than authored and every press reaches the game 60 ms late. A level
// that passes only on its exact route fails here, naming level, car and
// perturbation. Each case is its own test, so CTest spreads them out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "game/autopilot/Autopilot.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

constexpr int kCars = 15;

struct MarginCase {
  int mode, level, car;
  float speedScale, inputDelay_s;
};

// Test names carry the case; this keeps gtest from printing its bytes too.
void PrintTo(const MarginCase& c, std::ostream* os) {
  *os << "mode " << c.mode << " level " << c.level << " car " << c.car << " speed x" << c.speedScale
      << " delay " << c.inputDelay_s << " s";
}

std::vector<std::pair<int, int>> shippedLevels() {
  std::ifstream in(std::string(QUORVEL_SOURCE_CONTENT) + "/scenes/GamePlay.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  std::vector<std::pair<int, int>> out;
  for (const auto& obj : scene["objects"])
    for (const auto& c : obj.value("components", nlohmann::json::array()))
      if (c.value("type", "") == "GameManager") {
        for (size_t i = 0; i < c["Levels"].size(); ++i) out.push_back({1, static_cast<int>(i) + 1});
        for (size_t i = 0; i < c["Levels2"].size(); ++i) out.push_back({2, static_cast<int>(i) + 1});
      }
  return out;
}

std::vector<MarginCase> everyCar() {
  std::vector<MarginCase> out;
  for (auto [mode, level] : shippedLevels())
    for (int car = 0; car < kCars; ++car) out.push_back({mode, level, car, 1.0f, 0.0f});
  return out;
}

/// The perturbations, each in the shortest, the longest and the widest car.
std::vector<MarginCase> perturbed() {
  const float scales[] = {0.9f, 1.1f};
  const int cars[] = {1, 13, 14};
  std::vector<MarginCase> out;
  for (auto [mode, level] : shippedLevels())
    for (int car : cars)
      for (float scale : scales) out.push_back({mode, level, car, scale, 0.06f});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<MarginCase>& info) {
  const MarginCase& c = info.param;
  char name[64];
  std::snprintf(name, sizeof name, "mode%d_level%02d_car%02d_speed%03d_delay%02dms", c.mode, c.level, c.car,
                static_cast<int>(c.speedScale * 100 + 0.5f), static_cast<int>(c.inputDelay_s * 1000 + 0.5f));
  return name;
}

class AutopilotMargin : public GameFixture, public ::testing::WithParamInterface<MarginCase> {
 protected:
  void expectClean() {
    const MarginCase c = GetParam();
    AutopilotRunOptions options;
    options.car = c.car;
    options.perturbation.speedScale = c.speedScale;
    options.perturbation.inputDelay_s = c.inputDelay_s;
    AutopilotResult r = runAutopilot(rt(), c.mode, c.level, options);
    SCOPED_TRACE(r.json());
    EXPECT_TRUE(r.completed) << "the route does not reach the bay in time";
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.chancesUsed, 0) << "the route costs a chance";
  }
};

class EveryCar : public AutopilotMargin {};
class Perturbed : public AutopilotMargin {};

TEST_P(EveryCar, FinishesWithoutATouch) {
  expectClean();
}

TEST_P(Perturbed, FinishesWithoutATouch) {
  expectClean();
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryCar, ::testing::ValuesIn(everyCar()), caseName);
INSTANTIATE_TEST_SUITE_P(Shipped, Perturbed, ::testing::ValuesIn(perturbed()), caseName);

}  // namespace
}  // namespace qv
