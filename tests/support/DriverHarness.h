// Runs the real executable on an automation script and reads its answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::testing {

/// What one run printed, one JSON object a line, and how it ended.
struct ScriptRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;
  std::string stderrText;  ///< what it wrote to stderr, for a failure's message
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

/// How one run starts.
struct RunOptions {
  /// The X display to open a window on; "" runs --headless.
  std::string display;
  /// A data directory of the run's own instead of the one kept between runs.
  bool freshData = false;
  /// More command-line arguments ("--size 640x360").
  std::string extraArgs;
};

/// A fixture with a data directory of its own, kept between the runs of one test.
class DriverHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-driver-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  ScriptRun run(const std::string& script, const RunOptions& options = {}) {
    std::string path = dir + "/script.qvs";
    std::ofstream(path) << script;
    std::string data = dir + "/data" + (options.freshData ? std::to_string(++freshRuns_) : std::string());
    bool window = !options.display.empty();
    // A window's GL and X libraries keep memory to the end, which the leak
    // checker of a sanitised build would count against the game.
    std::string cmd =
        (window ? "ASAN_OPTIONS=detect_leaks=0 DISPLAY=" + options.display + " " : std::string()) +
        QUORVEL_BINARY + (window ? "" : " --headless") + " --script " + path + " --data-dir " + data + " " +
        options.extraArgs + " 2>" + dir + "/stderr.txt";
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
    std::ifstream err(dir + "/stderr.txt");
    r.stderrText.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }
  std::string dir;

 private:
  int freshRuns_ = 0;
};

}  // namespace qv::testing
