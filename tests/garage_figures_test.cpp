// The garage names the car on show and draws its figures as bars, through
// the real executable and its automation driver: browsing changes both, the
// names are the templates' own, and the bars place the van and the supercar
// at the two ends of the garage.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/DriverHarness.h"

namespace {

using nlohmann::json;
using qv::testing::ScriptRun;
using GarageFigures = qv::testing::DriverHarness;

/// The name a car template gives its car, read from the shipped file.
std::string templateName(int car) {
  char file[64];
  std::snprintf(file, sizeof file, "/templates/cars/car%02d.json", car);
  std::ifstream in(std::string(QUORVEL_SOURCE_CONTENT) + file);
  json t = json::parse(in);
  for (const json& c : t["root"]["components"])
    if (c.value("change", c.value("type", "")) == "CarBase") return c.value("carName", "");
  return "";
}

/// The shares (0..1) of the three bars as the driver read them after the n-th browse.
struct Bars {
  std::string name;
  double topSpeed, acceleration, turning;
};

Bars bars(const ScriptRun& r, int nth) {
  auto share = [&](const char* fill) {
    return r.get(std::string("CarFigures.") + fill + "#UIRect.anchorMax", nth)[0].get<double>();
  };
  return {r.get("CarFigures.nameText:text", nth).get<std::string>(), share("topSpeedFill"),
          share("accelerationFill"), share("turningFill")};
}

TEST_F(GarageFigures, NameAndBarsFollowTheCarOnShow) {
  // Car 0 as the garage opens, then the hatch (1), the van (6), the supercar (14).
  std::string script = "load MainMenu\npress @GarageButton\nframes 2\n";
  const std::string read =
      "get CarFigures.nameText:text\nget CarFigures.topSpeedFill#UIRect.anchorMax\n"
      "get CarFigures.accelerationFill#UIRect.anchorMax\nget CarFigures.turningFill#UIRect.anchorMax\n";
  script += read;
  const int stops[] = {1, 6, 14};
  int at = 0;
  for (int stop : stops) {
    for (; at < stop; ++at) script += "press @NextButton\n";
    script += "frames 2\n" + read;
  }
  ScriptRun r = run(script);
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();

  const Bars saloon = bars(r, 0), hatch = bars(r, 1), van = bars(r, 2), supercar = bars(r, 3);
  EXPECT_EQ(saloon.name, templateName(0));
  EXPECT_EQ(hatch.name, templateName(1));
  EXPECT_EQ(van.name, templateName(6));
  EXPECT_EQ(supercar.name, templateName(14));
  EXPECT_FALSE(saloon.name.empty());
  EXPECT_NE(saloon.name, hatch.name);

  // Every bar shows something and no bar runs past its frame.
  for (const Bars& b : {saloon, hatch, van, supercar})
    for (double s : {b.topSpeed, b.acceleration, b.turning}) {
      EXPECT_GT(s, 0.1) << b.name;
      EXPECT_LE(s, 1.0) << b.name;
    }
  // The van is the garage's slowest and weakest puller, the supercar its
  // fastest and quickest; the short hatch turns tighter than the long van.
  EXPECT_DOUBLE_EQ(supercar.topSpeed, 1.0);
  EXPECT_DOUBLE_EQ(supercar.acceleration, 1.0);
  EXPECT_LT(van.topSpeed, 0.2);
  EXPECT_LT(van.acceleration, 0.2);
  EXPECT_GT(hatch.turning, van.turning + 0.3);
  EXPECT_NE(saloon.topSpeed, hatch.topSpeed);
}

}  // namespace
