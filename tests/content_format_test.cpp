// The content folder stays canonical (scripts/format-content.py in check
// mode finds nothing to change), and formatting changes how files are
// written, never what they load.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/GameTypes.h"
#include "platform/content/ContentDump.h"
#include "platform/content/ContentLibrary.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Found relative to the content folder, so the scripts folder has to stay its sibling.
const std::string kScript = std::string(QUORVEL_SOURCE_CONTENT) + "/../scripts/format-content.py";

// What a command left behind. A status of -1 means that it could not be started or did not exit
// normally, so it cannot be mistaken for the script's own 0 or 1.
struct ScriptRun {
  int status = -1;
  std::string output;
};

// Runs the command through the shell and gathers stdout and stderr together, so that a Python
// traceback shows up in the failure message. The pipe is read to its end before pclose waits for
// the child.
ScriptRun runScript(const std::string& command) {
  ScriptRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  // pclose returns a wait status, not an exit code: an exit with 1 has to be unpacked, and a child
  // killed by a signal has no exit code at all.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Gives each test its own temporary folder holding the component schema the script needs.
class ContentFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/quorvel-format-XXXXXX";
    dir = mkdtemp(tmpl);
    schema = dir + "/schema.json";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // script opens it.
    std::ofstream(schema) << componentSchema().dump(1);
  }
  void TearDown() override { fs::remove_all(dir); }
  // With `check` the script only reports, exiting with 0 or 1; without it, it rewrites the files
  // in the folder.
  ScriptRun format(const std::string& folder, bool check) {
    return runScript("python3 '" + kScript + "' --schema '" + schema + "' " + (check ? "--check " : "") +
                     "'" + folder + "'");
  }
  std::string dir, schema;
};

TEST_F(ContentFormat, TheContentIsCanonical) {
  if (const char* out = std::getenv("QUORVEL_WRITE_CONTENT_SCHEMA")) {
    // How the formatter learns each field's kind and default when run by hand.
    fs::copy_file(schema, out, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote the component schema to " << out;
  }
  // Runs on the source content itself, which is why it must be check mode.
  ScriptRun r = format(QUORVEL_SOURCE_CONTENT, true);
  EXPECT_EQ(r.status, 0) << "run scripts/format-content.py --tests BUILD/tests/quorvel_tests:\n" << r.output;
}

// Compares three loads: `before` is the untouched copy, `edited` the level written the long way,
// `after` the same level once formatted.
TEST_F(ContentFormat, FormattingChangesTheTextNotTheLoadedContent) {
  std::string content = dir + "/content";
  fs::copy(QUORVEL_SOURCE_CONTENT, content, fs::copy_options::recursive);
  ContentLibrary before;
  before.load(content);

  // A level written the long way: every list on many lines, long floats, a
  // colour as numbers, values that equal the defaults written out.
  const std::string rel = "templates/levels/mode1/level01.json";
  json level = json::parse(std::ifstream(content + "/" + rel));
  // A reference into the children array: the push_back below may move the elements, so it must not
  // be used after that.
  json& start = level["root"]["children"][0];
  start["active"] = true;
  start["scale"] = {1, 1, 1};
  // The numbers have known short forms: 0.8999999999999999 becomes 0.9, and the colour times 255
  // is 220, 30, 25, or DC, 1E, 19 in hex, with the alpha of 1 left out.
  json marker = {{"name", "Marker"},
                 {"position", {0.1, 0.8999999999999999, 0}},
                 {"components",
                  {{{"type", "MeshRenderer"},
                    {"size", {1, 1, 1}},
                    {"center", {0, 0.30000000000000004, 0}},
                    {"castShadows", true},
                    {"enabled", true}},
                   {{"type", "Light"},
                    {"color", {0.8627450980392157, 0.11764705882352941, 0.09803921568627451, 1.0}}}}}};
  level["root"]["children"].push_back(marker);
  std::ofstream(content + "/" + rel) << level.dump(4);
  ContentLibrary edited;
  edited.load(content);

  ScriptRun check = format(content, true);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find("not canonical: " + rel), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("MainMenu"), std::string::npos) << "only the edited file: " << check.output;

  ASSERT_EQ(format(content, false).status, 0);
  EXPECT_EQ(format(content, true).status, 0) << "formatting twice changes nothing";
  std::stringstream text;
  text << std::ifstream(content + "/" + rel).rdbuf();
  std::string t = text.str();
  EXPECT_NE(t.find("\"position\": [0.1, 0.9, 0]"), std::string::npos) << t;
  EXPECT_NE(t.find("\"center\": [0, 0.3, 0]"), std::string::npos) << t;
  EXPECT_NE(t.find("\"color\": \"#DC1E19\""), std::string::npos) << t;
  // These searches cover the whole level, not just the marker, so no object in it may write such a
  // key.
  EXPECT_EQ(t.find("castShadows"), std::string::npos) << "a default left in";
  EXPECT_EQ(t.find("\"enabled\""), std::string::npos) << "a default left in";
  EXPECT_EQ(t.find("\"size\""), std::string::npos) << "a default left in";
  EXPECT_EQ(t.find("\"scale\""), std::string::npos) << "a default left in";
  EXPECT_EQ(t.find("\"active\""), std::string::npos) << "a default left in";

  ContentLibrary after;
  after.load(content);
  EXPECT_EQ(dumpContent(after), dumpContent(edited));
  // Without this, the equality above would also hold if the added marker never reached the dump.
  EXPECT_NE(dumpContent(after), dumpContent(before)) << "the marker is there";
}

}  // namespace
}  // namespace qv
