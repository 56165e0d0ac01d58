// Many levels under the autopilot in one process (--autopilot all or a
// list): each level starts as a fresh process would, so every line is the
// line a single run of that level prints, and the status says whether all
// were completed. Runs the real executable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class AutopilotManyLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-many-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  struct Outcome {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
  };
  /// A headless run with a data folder of its own (a fresh store each time).
  Outcome run(const std::string& args) {
    static int runs = 0;
    std::string data = dir + "/data" + std::to_string(++runs);
    std::string cmd = std::string(QUORVEL_BINARY) + " --headless --data-dir " + data + " " + args +
                      " </dev/null >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int status = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(dir + "/out.txt");
    for (std::string line; std::getline(out, line);) o.lines.push_back(line);
    std::ifstream err(dir + "/err.txt");
    o.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return o;
  }
  std::string dir;
};

TEST_F(AutopilotManyLevels, EachLineIsTheLineOfASingleRunOfThatLevel) {
  // A level played twice pays as it did the first time: nothing carries
  // over from the level before (store, class-wide values, physics world).
  Outcome many = run("--autopilot 1:2,1:1,2:5,1:2");
  ASSERT_EQ(many.status, 0) << many.err;
  const char* singles[] = {"1 2", "1 1", "2 5", "1 2"};
  ASSERT_EQ(many.lines.size(), std::size(singles));
  for (size_t i = 0; i < many.lines.size(); ++i) {
    Outcome one = run(std::string("--autopilot ") + singles[i]);
    ASSERT_EQ(one.lines.size(), 1u) << singles[i] << ": " << one.err;
    EXPECT_EQ(many.lines[i], one.lines[0]) << "level " << singles[i];
  }
}

TEST_F(AutopilotManyLevels, AllPlaysEveryShippedLevelInOrder) {
  Outcome all = run("--autopilot all");
  EXPECT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(all.lines.size(), 40u);
  EXPECT_EQ(all.lines.front().rfind("{\"mode\": 1, \"level\": 1,", 0), 0u) << all.lines.front();
  EXPECT_EQ(all.lines.back().rfind("{\"mode\": 2, \"level\": 20,", 0), 0u) << all.lines.back();
}

TEST_F(AutopilotManyLevels, ALevelThatIsNotCompletedMakesTheStatusNonZero) {
  // A copy of the content in which level 1 of mode 1 gives its route too
  // little time.
  fs::copy(QUORVEL_SOURCE_CONTENT, dir + "/content", fs::copy_options::recursive);
  std::string level = dir + "/content/templates/levels/mode1/level01.json";
  std::ifstream in(level);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find("\"timeLimit\": ");
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find_first_of(",\n}", at);
  text.replace(at, end - at, "\"timeLimit\": 1");
  std::ofstream(level) << text;
  Outcome o = run("--content " + dir + "/content --autopilot 1:2,1:1,1:3");
  EXPECT_EQ(o.status, 1) << o.err;
  ASSERT_EQ(o.lines.size(), 3u);
  EXPECT_NE(o.lines[0].find("\"completed\": true"), std::string::npos);
  EXPECT_NE(o.lines[1].find("\"completed\": false"), std::string::npos);
  EXPECT_NE(o.lines[2].find("\"completed\": true"), std::string::npos);  // the run goes on
}

TEST_F(AutopilotManyLevels, ABadListEndsWithStatus2AndOneLine) {
  for (const char* list : {"3:1", "1:0", "1:999", "1:x", "1:1,", "1:1,,2:1", "1:-2", "all,1:1"}) {
    Outcome o = run(std::string("--autopilot '") + list + "'");
    EXPECT_EQ(o.status, 2) << list << ": " << o.err;
    EXPECT_EQ(o.err.rfind("quorvel: --autopilot", 0), 0u) << list << ": " << o.err;
    EXPECT_TRUE(o.lines.empty()) << list;
  }
}

}  // namespace
}  // namespace qv
