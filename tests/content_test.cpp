// The content loader: the shipped content loads, and every kind of bad file
// stops loading with one message that names the file and the place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "game/GameTypes.h"
#include "platform/content/ContentLibrary.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ContentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    char tmpl[] = "/tmp/quorvel-content-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::copy(QUORVEL_SOURCE_CONTENT, dir, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir); }

  json read(const std::string& rel) {
    std::ifstream in(dir + "/" + rel);
    return json::parse(in);
  }
  void write(const std::string& rel, const json& j) { std::ofstream(dir + "/" + rel) << j.dump(2); }
  void writeText(const std::string& rel, const std::string& text) { std::ofstream(dir + "/" + rel) << text; }
  void edit(const std::string& rel, const std::function<void(json&)>& fn) {
    json j = read(rel);
    fn(j);
    write(rel, j);
  }
  /// The message of the load's failure ("" when it loads).
  std::string loadError() {
    ContentLibrary lib;
    try {
      lib.load(dir);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir;
};

TEST_F(ContentFiles, TheShippedContentLoads) {
  ContentLibrary lib;
  ASSERT_NO_THROW(lib.load(QUORVEL_SOURCE_CONTENT));
  EXPECT_EQ(lib.buildOrder(), (std::vector<std::string>{"splash", "MainMenu", "GamePlay"}));
  EXPECT_GE(lib.templatePaths("level").size(), 4u);
  EXPECT_GE(lib.templatePaths("car").size(), 2u);
  auto scene = lib.buildScene(2);
  EXPECT_FALSE(scene.empty());
  EXPECT_EQ(scene.front()->name, "GameManager");
}

TEST_F(ContentFiles, BadFilesNameTheFileAndThePlace) {
  const std::string scene = "scenes/GamePlay.json";
  const std::string level = "templates/levels/mode1/level01.json";
  const std::string car = "templates/cars/car00.json";
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::vector<std::string> mentions;
  } cases[] = {
      {"a syntax error",
       [&] { writeText(scene, "{\"objects\": [\n  {\"name\": \"x\",,}\n]}"); },
       {"GamePlay.json:2:", "invalid JSON"}},
      {"an unknown component",
       [&] { edit(scene, [](json& j) { j["objects"][0]["components"][0]["type"] = "GameManagr"; }); },
       {"GamePlay.json", "\"GameManager\"", "unknown component type \"GameManagr\""}},
      {"a field of the wrong type",
       [&] { edit(scene, [](json& j) { j["objects"][0]["components"][0]["chances_left"] = "two"; }); },
       {"GamePlay.json", "chances_left", "expected an integer"}},
      {"an unknown field",
       [&] { edit(scene, [](json& j) { j["objects"][0]["components"][0]["chancesLeft"] = 2; }); },
       {"GamePlay.json", "no authored field \"chancesLeft\""}},
      {"a reference to nothing",
       [&] { edit(scene, [](json& j) { j["objects"][0]["components"][0]["_HUD"] = "HUDD"; }); },
       {"GamePlay.json", "_HUD", "no object with id or name \"HUDD\""}},
      {"a missing template",
       [&] {
         edit(scene, [](json& j) { j["objects"][0]["components"][0]["Levels"][1] = "levels/mode1/level77"; });
       },
       {"Levels[1]", "level77"}},
      {"a missing material",
       [&] {
         edit(level, [](json& j) {
           j["root"]["children"].push_back(
               {{"name", "x"}, {"components", {{{"type", "MeshRenderer"}, {"material", "unobtainium"}}}}});
         });
       },
       {"level01.json", "no material named \"unobtainium\""}},
      {"a level without a finish",
       [&] {
         edit(level, [](json& j) {
           auto& ch = j["root"]["children"];
           for (size_t i = 0; i < ch.size(); ++i)
             if (ch[i].value("use", "") == "pieces/finish") ch.erase(i--);
         });
       },
       {"level01.json", "finish"}},
      {"a level without children",
       [&] { edit(level, [](json& j) { j["root"]["children"] = json::array(); }); },
       {"level01.json", "start point"}},
      {"a car without a body",
       [&] { edit(car, [](json& j) { j["root"]["components"].erase(0); }); },
       {"car00.json", "Rigidbody"}},
      {"an object without a name",
       [&] { edit(scene, [](json& j) {
               j["objects"].push_back({{"tag", "x"}});
             }); },
       {"GamePlay.json", "objects[" + std::to_string(read(scene)["objects"].size()) + "]",
        "needs a \"name\""}},
      {"a mine without its explosion object",
       [&] { edit("templates/pieces/mine.json", [](json& j) { j["root"]["children"].erase(2); }); },
       {"templates/levels/mode", ".json", "MineTrigger", "explosion object at child 2"}},  // the first level with a mine
      {"a lift without its animation",
       [&] { edit("templates/pieces/lift.json", [](json& j) { j["root"]["components"].erase(1); }); },
       {"Lift", "needs an Animator"}},
      {"a rotating platform without its animation",
       [&] { edit("templates/pieces/rotater.json", [](json& j) { j["root"]["components"].erase(1); }); },
       {"rotater", "needs an Animator"}},
      {"an animation track on an unknown property",
       [&] {
         edit("assets/animations.json",
              [](json& j) { j["lift"]["states"]["rise"]["tracks"][0]["property"] = "colour"; });
       },
       {"animations.json", "\"lift\"", "property must be"}},
      {"a scene listed but missing",
       [&] { edit("build.json", [](json& j) { j["scenes"].push_back("Credits"); }); },
       {"Credits.json", "cannot be read"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::copy(QUORVEL_SOURCE_CONTENT, dir, fs::copy_options::recursive);
    c.breakIt();
    std::string msg = loadError();
    ASSERT_FALSE(msg.empty()) << c.what << " was accepted";
    EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line: " << msg;
    for (const auto& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << c.what << ": " << msg;
  }
}

TEST_F(ContentFiles, ReferencesInsideAFileResolveToTheBuiltObjects) {
  ContentLibrary lib;
  lib.load(QUORVEL_SOURCE_CONTENT);
  auto roots = lib.buildScene(2);
  GameObject* gm = roots.front().get();
  Component* c = gm->components().front().get();
  Value hud = getField(c, "_HUD");
  ASSERT_TRUE(hud.is<Ref<GameObject>>());
  GameObject* h = hud.as<Ref<GameObject>>().get();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->name, "HUD");
  // The reference points into this copy of the scene, not the loaded original.
  bool inCopy = false;
  for (auto& r : roots) r->forEachDescendant([&](GameObject* o) { inCopy = inCopy || o == h; });
  EXPECT_TRUE(inCopy);
}

}  // namespace
}  // namespace qv
