// The real executable with recordings: --record writes one, a headless
// --replay verifies it with the autopilot's line and status, a recording
// from other content or another build is refused with one line, and a game
// killed while it keeps a new best run leaves a whole best run behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "game/replay/ReplaySession.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "support/KilledRun.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

struct Ran {
  int status = -1;
  std::string out, err;
  int errLines() const {
    int n = 0;
    for (char c : err) n += c == '\n';
    return n;
  }
};

class ReplayCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-replay-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  Ran game(const std::string& args) {
    const std::string cmd = std::string(QUORVEL_BINARY) + " " + args + " --data-dir " +
                            (dir / "data").string() + " >" + (dir / "out.txt").string() + " 2>" +
                            (dir / "err.txt").string();
    Ran r;
    int status = std::system(cmd.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(ReplayCommandLine, AHeadlessReplayPrintsTheRunsLineAndPassesOnlyACompletion) {
  Ran drove = game("--headless --autopilot 1 3 --record " + path("done.qvr"));
  ASSERT_EQ(drove.status, 0) << drove.err;
  Ran checked = game("--headless --replay " + path("done.qvr"));
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, drove.out);
  EXPECT_NE(checked.out.find("\"completed\": true"), std::string::npos);

  // A scripted run that stops short of the bay: replayed, it does not pass.
  std::ofstream(path("short.qvs")) << "load GamePlay\nset GameManager::accelerate true\nseconds 2\n";
  Ran scripted = game("--headless --script " + path("short.qvs") + " --record " + path("short.qvr"));
  ASSERT_EQ(scripted.status, 0) << scripted.err;
  Ran failed = game("--headless --replay " + path("short.qvr"));
  EXPECT_EQ(failed.status, 1) << failed.err;
  auto line = nlohmann::json::parse(failed.out);
  EXPECT_EQ(line["completed"], false);
  EXPECT_EQ(line["mode"], 2);  // a script starts on the menu's starting selection
  EXPECT_EQ(line["level"], 1);
}

TEST_F(ReplayCommandLine, ARecordingThatCannotReplayExactlyIsRefusedWithOneLine) {
  ASSERT_EQ(game("--headless --autopilot 1 3 --record " + path("run.qvr")).status, 0);
  const std::string bytes = slurp(dir / "run.qvr");

  // Other content: a copy of the shipped folder with one kerb moved by half a metre.
  fs::copy(QUORVEL_SOURCE_CONTENT, dir / "content", fs::copy_options::recursive);
  const fs::path level = dir / "content/templates/levels/mode1/level03.json";
  std::string text = slurp(level);
  const std::string kerb = "\"position\": [-3.5, 0, -6.75]";
  ASSERT_NE(text.find(kerb), std::string::npos) << "level 1-03 changed: pick another piece to move";
  text.replace(text.find(kerb), kerb.size(), "\"position\": [-4, 0, -6.75]");
  std::ofstream(level) << text;

  // Another build: the build text in the header names other simulation code.
  std::string otherBuild = bytes;
  const size_t sim = otherBuild.find("+sim.");
  ASSERT_NE(sim, std::string::npos);
  otherBuild[sim + 5] = otherBuild[sim + 5] == '0' ? '1' : '0';
  std::ofstream(path("other-build.qvr"), std::ios::binary) << otherBuild;
  std::ofstream(path("damaged.qvr"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  struct Case {
    const char* name;
    std::string args;
    const char* says;
  } cases[] = {
      {"other content", "--replay " + path("run.qvr") + " --content " + (dir / "content").string(),
       "other content"},
      {"another build", "--replay " + path("other-build.qvr"), "made by quorvel"},
      {"damaged", "--replay " + path("damaged.qvr"), "damaged"},
      {"missing", "--replay " + path("none.qvr"), "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* where : {"--headless ", ""}) {
      Ran r = game(where + c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.errLines(), 1) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // The same recording on the content it ran on still passes.
  EXPECT_EQ(game("--headless --replay " + path("run.qvr")).status, 0);
}

// ---- a kill while the best run is kept ----

// Completes the first level of the starting play selection (mode 2) again and again, each time a frame sooner
// than before: every completion is a new best, kept at once. The answer after each one comes only once it has
// been kept.
std::string fasterAndFaster(int from, int count) {
  std::string s;
  for (int frames = from; frames > from - count; --frames) {
    s += "load GamePlay\nframes " + std::to_string(frames) + "\nset GameManager.isCompleted true\nframes 1\n";
    s += "get GameManager.secs\n";
  }
  return s;
}

TEST_F(ReplayCommandLine, AGameKilledWhileKeepingItsBestRunLeavesAWholeBestRun) {
  constexpr int kTrials = 12;
  std::mt19937 rng(1612);
  std::uniform_int_distribution<int> delayUs(0, 40000);
  int frames = 2000;
  float lastBest = 1e9f;
  int killedMidRun = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::ofstream(path("best.qvs")) << fasterAndFaster(frames, 150);
    float acknowledged = 1e9f;
    auto run = qv::testing::runAndKill(
        path("best.qvs"), (dir / "data").string(), std::chrono::microseconds(delayUs(rng)),
        [&](const nlohmann::json& j) {
          if (j.contains("get") && j["value"].is_number()) acknowledged = j["value"];
        },
        [&] { return acknowledged < 1e8f; });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ready) << "the game kept nothing";
    killedMidRun += run.killedMidRun;

    Log log;
    log.echoToStderr = false;
    auto store = PreferenceStore::openFile((dir / "data" / "prefs.db").string(), &log);
    EXPECT_TRUE(log.all().empty()) << log.all().front();
    std::optional<Recording> best = replay::bestRun(*store, 2, 1);
    ASSERT_TRUE(best) << "the best run is missing or half written";
    EXPECT_TRUE(best->header.completed);
    // The last best the game reported kept, or one newer: never an older one.
    EXPECT_LE(best->header.seconds, acknowledged + 1e-4f);
    EXPECT_LE(best->header.seconds, lastBest);
    EXPECT_FALSE(best->tape().frames.empty());
    lastBest = best->header.seconds;
    frames = static_cast<int>(best->tape().frames.size()) - 2;
    if (frames < 200) break;
  }
  EXPECT_GE(killedMidRun, kTrials / 2) << "most kills should land while the game is still keeping runs";
}

}  // namespace
}  // namespace qv
