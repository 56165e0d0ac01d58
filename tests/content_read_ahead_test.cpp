// Reading content ahead on worker threads changes nothing a load reports:
// the same objects, and for a broken folder the same first error, naming the
// same file and place, as a load that reads every file on its own thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/GameTypes.h"
#include "platform/content/ContentDump.h"
#include "platform/content/ContentLibrary.h"
#include "platform/content/ContentPrefetch.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ContentReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    char tmpl[] = "/tmp/quorvel-readahead-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::copy(QUORVEL_SOURCE_CONTENT, dir, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeText(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(dir + "/" + rel).parent_path());
    std::ofstream(dir + "/" + rel, std::ios::binary) << text;
  }
  /// The error of a load with `threads` reading ahead ("" when it loads).
  std::string loadError(int threads) {
    ContentLibrary lib;
    lib.readAheadThreads = threads;
    try {
      lib.load(dir);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir;
};

TEST_F(ContentReadAhead, LoadsTheSameObjectsAsALoadOnOneThread) {
  ContentLibrary alone, ahead;
  alone.readAheadThreads = 0;
  ahead.readAheadThreads = 3;
  alone.load(dir);
  ahead.load(dir);
  EXPECT_EQ(dumpContent(alone), dumpContent(ahead));
  // Every model the content draws arrived, read ahead or not.
  for (const char* path : {"models/cars/car00.glb", "models/places/harbour.glb"}) {
    ASSERT_TRUE(ahead.model(path)) << path;
    EXPECT_EQ(ahead.model(path)->nodes.size(), alone.model(path)->nodes.size()) << path;
  }
}

TEST_F(ContentReadAhead, ABrokenFolderReportsTheErrorALoadOnOneThreadReports) {
  const std::string notJson = "{\"kind\": \"piece\", \"root\": ";
  const std::string notModel = "glTF, but cut short";
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    const char* mentions;  ///< the file the first error names
  } cases[] = {
      // Sorted first among the templates, read last by the workers (the smallest file).
      {"two broken templates: the first in load order",
       [&] {
         writeText("templates/aaa/first.json", notJson);
         writeText("templates/zzz/later.json", notJson + std::string(4000, ' '));
       },
       "first.json"},
      {"a broken scene after good templates", [&] { writeText("scenes/splash.json", "{\"objects\": [}"); },
       "splash.json"},
      {"a broken template before a broken scene",
       [&] {
         writeText("scenes/MainMenu.json", "[");
         writeText("templates/pieces/cone.json", notJson);
       },
       "cone.json"},
      {"a broken model a template draws, and a broken scene",
       [&] {
         writeText("models/pieces/cone.glb", notModel);
         writeText("scenes/MainMenu.json", "[");
       },
       "models/pieces/cone.glb"},
      {"a template that is not a file", [&] { fs::create_directories(dir + "/templates/odd.json"); }, ""},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.breakIt();
    std::string alone = loadError(0);
    std::string ahead = loadError(3);
    EXPECT_EQ(ahead, alone) << c.what;
    EXPECT_NE(alone.find(c.mentions), std::string::npos) << c.what << ": " << alone;
  }
}

TEST_F(ContentReadAhead, AFileNothingUsesIsNotAnError) {
  // Read ahead with the rest of the models folder, it is never asked for.
  writeText("models/unused/broken.glb", "not a model");
  EXPECT_EQ(loadError(3), "");
}

TEST(ContentPrefetch, ThrowsAFilesErrorWhereItIsTakenAndLeavesOtherFilesToTheCaller) {
  char tmpl[] = "/tmp/quorvel-prefetch-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/good.json") << "{\"a\": [1, 2]}";
  std::ofstream(dir + "/bad.json") << "{\"a\": ";
  {
    ContentPrefetch ahead({dir + "/good.json", dir + "/bad.json"}, {dir + "/missing.glb"}, 2);
    // The same file under another spelling of its path.
    auto good = ahead.takeJson(dir + "/./good.json");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["a"][1], 2);
    EXPECT_FALSE(ahead.takeJson(dir + "/good.json")) << "a file is handed over once";
    EXPECT_FALSE(ahead.takeJson(dir + "/other.json"));
    try {
      ahead.takeJson(dir + "/bad.json");
      ADD_FAILURE() << "a broken file was handed over";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.json:1:"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ahead.takeModel(dir + "/missing.glb"), ModelError);
  }
  {
    ContentPrefetch none({dir + "/good.json"}, {}, 0);
    EXPECT_FALSE(none.takeJson(dir + "/good.json")) << "without workers the caller reads every file";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
