// The loaded content is what it was when the fixture was taken: every asset,
// template and scene, compared through a canonical dump. Rewriting a content
// file (a template used in place of copies, a base with overrides, a colour
// written as "#RRGGBB") must leave this test green.
//
// To take a new fixture on purpose (after a change meant to alter the loaded
// content): scripts/content-dump.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/GameTypes.h"
#include "platform/content/ContentDump.h"
#include "platform/content/ContentLibrary.h"

namespace qv {
namespace {

using nlohmann::json;

const std::string kFixture = std::string(QUORVEL_TEST_DATA) + "/content-dump.json";

/// Templates only other templates use: they are no content the game
/// spawns by itself, and their copies are in the dump where they are used.
bool isBase(const json& t) {
  return t.value("kind", "") == "base";
}

/// The first few differences of two dumps, as JSON pointers with both values.
std::string differences(const json& want, const json& got, const std::string& at, int& budget) {
  if (budget <= 0) return "";
  bool bothNumbers = want.is_number() && got.is_number();
  if ((want.type() != got.type() && !bothNumbers) || (!want.is_structured() && want != got)) {
    --budget;
    return "  " + at + ": want " + want.dump() + ", got " + got.dump() + "\n";
  }
  std::string out;
  if (want.is_object()) {
    for (auto& [k, v] : want.items()) {
      if (!got.contains(k)) {
        if (budget-- > 0) out += "  " + at + "/" + k + ": missing\n";
        continue;
      }
      out += differences(v, got[k], at + "/" + k, budget);
    }
    for (auto& [k, v] : got.items())
      if (!want.contains(k) && budget-- > 0) out += "  " + at + "/" + k + ": not in the fixture\n";
  } else if (want.is_array()) {
    if (want.size() != got.size() && budget-- > 0)
      out += "  " + at + ": " + std::to_string(want.size()) + " entries in the fixture, " +
             std::to_string(got.size()) + " now\n";
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
      out += differences(want[i], got[i], at + "/" + std::to_string(i), budget);
  }
  return out;
}

TEST(ContentDump, TheLoadedContentMatchesTheFixture) {
  registerGameTypes();
  ContentLibrary lib;
  // QUORVEL_CONTENT_DUMP_FOLDER dumps another folder (an older checkout's content, to compare by hand).
  const char* folder = std::getenv("QUORVEL_CONTENT_DUMP_FOLDER");
  ASSERT_NO_THROW(lib.load(folder ? folder : QUORVEL_SOURCE_CONTENT));
  json dump = dumpContent(lib);
  for (auto it = dump["templates"].begin(); it != dump["templates"].end();)
    it = isBase(*it) ? dump["templates"].erase(it) : std::next(it);

  if (const char* out = std::getenv("QUORVEL_WRITE_CONTENT_DUMP")) {
    std::ofstream(out) << dump.dump(1) << "\n";
    GTEST_SKIP() << "wrote the content dump to " << out;
  }
  std::ifstream in(kFixture);
  ASSERT_TRUE(in) << kFixture << " is missing: take it with scripts/content-dump.sh";
  json want = json::parse(in);
  int budget = 20;
  std::string diff = differences(want, dump, "", budget);
  EXPECT_TRUE(diff.empty()) << "the loaded content differs from " << kFixture << ":\n" << diff;
}

TEST(ContentDump, TheDumpSeesEveryKindOfChange) {
  // A dump that missed a kind of value would let a rewrite change it unseen.
  registerGameTypes();
  ContentLibrary lib;
  lib.load(QUORVEL_SOURCE_CONTENT);
  json before = dumpContent(lib);

  auto dumpOf = [&](const std::string& file, const std::function<void(json&)>& edit) {
    std::ifstream in(std::string(QUORVEL_SOURCE_CONTENT) + "/" + file);
    json j = json::parse(in);
    edit(j);
    ContentLibrary other;
    other.loadWithFile(QUORVEL_SOURCE_CONTENT, file, j.dump());
    return dumpContent(other);
  };
  auto changed = [&](const std::string& file, const std::function<void(json&)>& edit) {
    return dumpOf(file, edit) != before;
  };
  const std::string level = "templates/levels/mode1/level01.json";
  const std::string scene = "scenes/GamePlay.json";
  EXPECT_TRUE(changed(level, [](json& j) { j["root"]["children"][0]["position"] = {0.25, 0, 0}; }));
  EXPECT_TRUE(changed(level, [](json& j) { j["root"]["children"][0]["rotation"] = {0, 1, 0}; }));
  EXPECT_TRUE(changed(level, [](json& j) { j["root"]["children"][0]["name"] = "Start2"; }));
  EXPECT_TRUE(changed(level, [](json& j) { j["root"]["children"][0]["tag"] = "Finish"; }));
  EXPECT_TRUE(changed(scene, [](json& j) { j["objects"][0]["components"][0]["chances_left"] = 9; }));
  EXPECT_TRUE(changed(scene, [](json& j) { j["objects"][0]["components"][0]["enabled"] = false; }));
  EXPECT_TRUE(changed("assets/materials.json", [](json& j) { j.begin()->operator[]("color") = "#123456"; }));
  // Fewer digits that read back as the same float are no change.
  auto at = [](double x) { return [x](json& j) { j["root"]["children"][0]["position"] = {x, 0, 0}; }; };
  EXPECT_EQ(dumpOf(level, at(0.8999999999999999)), dumpOf(level, at(0.9)));
  EXPECT_NE(dumpOf(level, at(0.9)), dumpOf(level, at(0.90001)));
}

}  // namespace
}  // namespace qv
