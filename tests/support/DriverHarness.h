// Runs the real executable on an automation script and reads its answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::testing {

/// What one run printed, one JSON object a line, and how it ended.
struct ScriptRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;
  /// The value of the n-th {"get": EXPR} answer for that expression.
  nlohmann::json get(const std::string& expr, int nth = 0) const {
    for (const auto& l : lines)
      if (l.contains("get") && l["get"] == expr && nth-- == 0) return l["value"];
    ADD_FAILURE() << "no get of " << expr;
    return nullptr;
  }
  nlohmann::json pref(const std::string& key, int nth = 0) const {
    for (const auto& l : lines)
      if (l.contains("pref") && l["pref"] == key && nth-- == 0) return l["value"];
    ADD_FAILURE() << "no pref line for " << key;
    return nullptr;
  }
};

/// A fixture with a data directory of its own, kept between the runs of one test.
class DriverHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-driver-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  ScriptRun run(const std::string& script) {
    std::string path = dir + "/script.qvs";
    std::ofstream(path) << script;
    std::string cmd = std::string(QUORVEL_BINARY) + " --headless --script " + path + " --data-dir " + dir +
                      "/data 2>" + dir + "/stderr.txt";
    ScriptRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[65536];
    std::string all;
    while (fgets(buf, sizeof buf, p)) all += buf;
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      std::string line = all.substr(start, end - start);
      if (!line.empty()) r.lines.push_back(nlohmann::json::parse(line));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return r;
  }
  std::string dir;
};

}  // namespace qv::testing
