// The route format a level carries, and the command line that proves a
// level: one JSON line, exit 0 only when the level was completed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/autopilot/AutopilotRoute.h"

namespace qv {
namespace {

// Table-driven: parseRouteStep returns an empty string for a step it accepts and a description of
// the problem otherwise, so emptiness is compared with ok.
TEST(AutopilotRouteSteps, ReadsEveryStepKindAndRejectsMalformedOnes) {
  struct Case {
    const char* text;
    bool ok;
    RouteStep::Kind kind;
  } cases[] = {
      {"F 1 -2", true, RouteStep::Drive},
      {"R 1 -2 1.5", true, RouteStep::Drive},
      {"wait 4", true, RouteStep::Wait},
      {"hold 2.5", true, RouteStep::Hold},
      {"sync 6 2 2.5", true, RouteStep::Sync},
      {"face 0 10", true, RouteStep::Face},
      {"tail 0 10", true, RouteStep::Face},
      {"stop", true, RouteStep::Stop},
      {"F 1", false, {}},
      {"F 1 x", false, {}},
      {"F 1 2 3 4", false, {}},
      {"sync 6 3 2", false, {}},
      {"sync 0 1 2", false, {}},
      {"hold -1", false, {}},
      {"jump 1 2", false, {}},
      {"stop 1", false, {}},
  };
  for (const auto& c : cases) {
    // A new step for each row, so no row can pass on values an earlier one left behind.
    RouteStep s;
    std::string problem = parseRouteStep(c.text, s);
    EXPECT_EQ(problem.empty(), c.ok) << c.text << ": " << problem;
    // Rejected rows carry only a placeholder kind, so it is compared just for accepted ones.
    if (c.ok) {
      EXPECT_EQ(s.kind, c.kind) << c.text;
    }
  }
  // The table checks kinds only; this step checks the values: R sets reverse, then 3, -4.5 and 1.2
  // land in x, z and speed.
  RouteStep r;
  ASSERT_EQ(parseRouteStep("R 3 -4.5 1.2", r), "");
  EXPECT_TRUE(r.reverse);
  EXPECT_FLOAT_EQ(r.x, 3);
  EXPECT_FLOAT_EQ(r.z, -4.5f);
  EXPECT_FLOAT_EQ(r.speed, 1.2f);
}

// Returns the command's standard output, with its error output discarded. rc receives the raw wait
// status from pclose, not a decoded exit code; it is 0 only after a normal exit with 0.
std::string runBinary(const std::string& args, int* rc) {
  std::string cmd =
      std::string(QUORVEL_BINARY) + " --content " + QUORVEL_SOURCE_CONTENT + " " + args + " 2>/dev/null";
  // Closes the pipe if reading throws; the release below hands it to the explicit pclose, so it is
  // closed once.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p.get())) out += buf.data();
  *rc = pclose(p.release());
  return out;
}

TEST(AutopilotCommandLine, PrintsOneJsonLineAndExitsZeroOnCompletion) {
  int rc = -1;
  std::string out = runBinary("--headless --autopilot 1 1", &rc);
  // Fatal, so output without exactly one newline stops here, before the JSON parser sees it.
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(j["mode"], 1);
  EXPECT_EQ(j["level"], 1);
  EXPECT_EQ(j["completed"], true);
  EXPECT_EQ(j["failed"], false);
  EXPECT_GT(j["seconds"].get<double>(), 0);
  EXPECT_EQ(j["chances_used"], 0);
  EXPECT_GT(j["coins"].get<int>(), 0);
  for (const char* key : {"mode", "level", "completed", "failed", "seconds", "chances_used", "coins"})
    EXPECT_TRUE(j.contains(key)) << key;
  // Equals the number of keys listed above, so an additional key in the line fails.
  EXPECT_EQ(j.size(), 7u);
}

}  // namespace
}  // namespace qv
