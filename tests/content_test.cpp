// The content loader: the shipped content loads, and every kind of bad file
// stops loading with one message that names the file and the place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"
#include "support/ContentCopy.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ContentFiles = qv::testing::ContentCopy;

// The build order is compared exactly, while levels and cars have only lower bounds, so adding one
// of those does not break the test.
TEST_F(ContentFiles, TheShippedContentLoads) {
  ContentLibrary lib;
  ASSERT_NO_THROW(lib.load(QUORVEL_SOURCE_CONTENT));
  EXPECT_EQ(lib.buildOrder(), (std::vector<std::string>{"splash", "MainMenu", "GamePlay"}));
  EXPECT_GE(lib.templatePaths("level").size(), 4u);
  EXPECT_GE(lib.templatePaths("car").size(), 2u);
  // buildScene takes a position in the build order, so 2 is "GamePlay".
  auto scene = lib.buildScene(2);
  EXPECT_FALSE(scene.empty());
  EXPECT_EQ(scene.front()->name, "GameManager");
}

// Each case gives a description, an edit that breaks one thing, and the texts its message must
// contain. The edits reach into the shipped files by fixed positions such as objects[0] or
// children[2], so rearranging those files means updating the positions here.
TEST_F(ContentFiles, BadFilesNameTheFileAndThePlace) {
  const std::string scene = "scenes/GamePlay.json";
  const std::string level = "templates/levels/mode1/level01.json";
  const std::string car = "templates/cars/car00.json";
  expectEachRefused({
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
         // Only the second entry of the list is replaced, so the message has to name the element,
         // "Levels[1]", and not just the field.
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
           // Erasing moves the next child into position i, so i steps back before the loop
           // advances it. At i = 0 the unsigned value wraps around and ++i brings it back to 0.
           // Children without a "use" key yield "" and are kept.
           for (size_t i = 0; i < ch.size(); ++i)
             if (ch[i].value("use", "") == "pieces/finish" || ch[i].value("use", "") == "pieces/bay")
               ch.erase(i--);
         });
       },
       {"level01.json", "finish"}},
      {"a level without children",
       [&] { edit(level, [](json& j) { j["root"]["children"] = json::array(); }); },
       {"level01.json", "start point"}},
      {"a car without a body",  // the body comes from the base every car uses
       [&] {
         // The first component is removed from both files, and the error is expected under the
         // car's name, although the base is broken as well.
         edit("templates/cars/base.json", [](json& j) { j["root"]["components"].erase(0); });
         edit(car, [](json& j) { j["root"]["components"].erase(0); });
       },
       {"car00.json", "no Rigidbody"}},
      {"an object without a name",
       [&] { edit(scene, [](json& j) {
               // The new object lands at the index equal to the old number of objects. The
               // expected text reads that number from the file while the case list is being built,
               // before this edit runs.
               j["objects"].push_back({{"tag", "x"}});
             }); },
       {"GamePlay.json", "objects[" + std::to_string(read(scene)["objects"].size()) + "]",
        "needs a \"name\""}},
      {"a mine without its explosion object",
       [&] { edit("templates/pieces/mine.json", [](json& j) { j["root"]["children"].erase(2); }); },
       {"templates/levels/mode", ".json", "MineTrigger",
        "explosion object at child 2"}},  // the first level with a mine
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
  });
}

/// The Button of the pause button in the driving scene, as authored.
json& pauseButton(json& scene) {
  // The result is a reference into `scene`, so assigning through it edits the document the caller
  // is about to write back.
  for (json& c : scene["objects"][3]["children"][0]["children"][0]["children"][2]["components"])
    if (c["type"] == "Button") return c;
  // The non-const operator[] adds null entries for missing positions instead of failing, and
  // looping over null does nothing. This throw is what reports a scene whose layout has changed.
  throw std::runtime_error("the driving scene has no pause button at the expected place");
}

TEST_F(ContentFiles, WrongJsonTypesNameTheFileAndThePlace) {
  const std::string anims = "assets/animations.json";
  const std::string scene = "scenes/GamePlay.json";
  const std::string level = "templates/levels/mode1/level01.json";
  // Some values are chosen to expose silent conversion. 4294967298 is 2^32 + 2 and would turn into
  // a plausible 2 if cut to 32 bits. The line break in the last case's key must appear as \x0a,
  // otherwise the message would spread over two lines.
  expectEachRefused({
      {"a clip length as a text",
       [&] { edit(anims, [](json& j) { j["lift"]["states"]["rise"]["length"] = "0.1"; }); },
       {"animations.json", "\"lift\"", "states.rise", "length", "expected a number"}},
      {"a track that is null",
       [&] { edit(anims, [](json& j) { j["lift"]["states"]["rise"]["tracks"][0] = nullptr; }); },
       {"animations.json", "\"lift\"", "tracks[0]"}},
      {"a loop flag as a number",
       [&] { edit(anims, [](json& j) { j["lift"]["states"]["rise"]["loop"] = 1; }); },
       {"animations.json", "loop", "expected true or false"}},
      {"a transition value as a text",
       [&] { edit(anims, [](json& j) { j["hit_indicator"]["transitions"][0]["value"] = "yes"; }); },
       {"animations.json", "\"hit_indicator\"", "transitions[0]", "value", "expected true or false"}},
      {"a transition that is a list",
       [&] { edit(anims, [](json& j) { j["hit_indicator"]["transitions"][0] = json::array(); }); },
       {"animations.json", "transitions[0]"}},
      {"an initial state as a number",
       [&] { edit(anims, [](json& j) { j["lift"]["initial"] = 3; }); },
       {"animations.json", "\"lift\"", "initial", "expected a text"}},
      {"a template kind as a list",
       [&] { edit(level, [](json& j) { j["kind"] = json::array(); }); },
       {"level01.json", "kind", "expected a text"}},
      {"a template path of 300 characters",
       [&] { edit(level, [](json& j) { j["root"]["children"][2]["use"] = std::string(300, 'a'); }); },
       {"level01.json", "children[2]", "longer than 200 characters"}},
      {"a template path leaving the templates folder",
       [&] { edit(level, [](json& j) { j["root"]["children"][2]["use"] = "../scenes/GamePlay"; }); },
       {"level01.json", "children[2]", "stay inside templates/"}},
      {"a handler target as a number",
       [&] { edit(scene, [](json& j) { pauseButton(j)["onClick"][0]["target"] = 5; }); },
       {"GamePlay.json", "onClick", "target", "expected an object id"}},
      {"a handler passValue as a text",
       [&] { edit(scene, [](json& j) { pauseButton(j)["onClick"][0]["passValue"] = "no"; }); },
       {"GamePlay.json", "onClick", "passValue", "expected true or false"}},
      {"an integer beyond 32 bits",
       [&] { edit(scene, [](json& j) { j["objects"][0]["components"][0]["chances_left"] = 4294967298LL; }); },
       {"GamePlay.json", "chances_left", "4294967298"}},
      {"a number beyond the float range",
       [&] { edit(scene, [](json& j) {
               // 1e39 is a valid double but above the largest float, about 3.4e38, so the JSON
               // parser accepts it and the loader has to refuse it. The 1e999 of the next case
               // does not even fit a double; no json number can hold it, so that file is written
               // as raw text.
               j["objects"][1]["position"] = {0, 1e39, 0};
             }); },
       {"GamePlay.json", "\"Sun\"", "position", "beyond the range of a float"}},
      {"a number beyond the double range",
       [&] { writeText(scene, "{\"objects\": [{\"name\": \"x\", \"position\": [0, 1e999, 0]}]}"); },
       {"GamePlay.json", "invalid JSON", "1e999"}},
      {"a key holding a line break",
       [&] { edit(scene, [](json& j) { j["objects"][1]["two\nlines"] = 1; }); },
       {"GamePlay.json", "unknown key \"two\\x0alines\""}},
  });
}

TEST_F(ContentFiles, ContentBeyondTheLimitsIsRefusedWithOneLine) {
  const std::string scene = "scenes/GamePlay.json";
  // nested(3) gives "[[[0]]]". Inside a position it sits below the outer object, the "objects"
  // list and the object entry, so nested(63) reaches 66 levels against a limit of 64.
  auto nested = [](size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); };
  // Writes a template whose root has `copies` children: plain objects when `uses` is empty,
  // otherwise one use of that template each.
  auto pieceTemplate = [&](const std::string& name, const std::string& uses, int copies) {
    json root = {{"name", name}, {"children", json::array()}};
    for (int i = 0; i < copies; ++i)
      root["children"].push_back(uses.empty() ? json{{"name", "p"}} : json{{"use", uses}});
    write("templates/" + name + ".json", {{"root", root}});
  };
  expectEachRefused({
      {"100000 nested lists in a position",
       [&] { writeText(scene, "{\"objects\": [{\"name\": \"x\", \"position\": " + nested(100000) + "}]}"); },
       {"GamePlay.json:1:", "nested deeper than 64"}},
      {"nesting just past the limit",
       [&] { writeText(scene, "{\"objects\": [{\"name\": \"x\", \"position\": " + nested(63) + "}]}"); },
       {"GamePlay.json:1:", "nested deeper than 64"}},
      {"brackets inside a text do not count, a list of 10001 entries does",
       [&] {
         edit(scene, [&](json& j) {
           // The 200 brackets in the name would exceed the nesting limit if text were counted. The
           // list is one entry over its own limit, and its null entries are no valid components,
           // so the expected message also shows that the size is checked first.
           j["objects"][1]["name"] = std::string(200, '[');
           j["objects"][1]["components"] = json::array();
           for (int i = 0; i < 10001; ++i) j["objects"][1]["components"].push_back(nullptr);
         });
       },
       {"GamePlay.json:", "more than 10000 entries"}},
      {"the scene list repeated 1000 times",
       [&] {
         edit("build.json", [](json& j) {
           // The list is copied first because appending to an array while iterating over it would
           // invalidate the iterators. The original counts as the first of the 1000 repetitions,
           // hence the loop from 1.
           json one = j["scenes"];
           for (int i = 1; i < 1000; ++i)
             for (const json& s : one) j["scenes"].push_back(s);
         });
       },
       {"build.json", "more than 64 scenes"}},
      {"templates multiplying through their uses",
       [&] {
         pieceTemplate("blowup0", "", 30);
         pieceTemplate("blowup1", "blowup0", 30);
         // Sizes grow as 1 + 30 = 31, then 1 + 30 * 31 = 931, then 1 + 30 * 931 = 27931. Only the
         // last passes 20000, so it is the one the message names.
         pieceTemplate("blowup2", "blowup1", 30);  // 27931 objects
       },
       {"blowup2.json", "builds more than 20000 objects"}},
      {"a file larger than 8 MiB",
       [&] { writeText("assets/settings.json", "{\"x\": \"" + std::string(9 << 20, 'a') + "\"}"); },
       {"settings.json", "larger than 8 MiB"}},
      {"a scene that is a pipe, not a file",
       [&] {
         // mkfifo fails if the path exists, so the real scene has to go first.
         fs::remove(dir + "/" + scene);
         // Opening a pipe that has no writer blocks, so without a check of the file type the load
         // would hang here instead of failing. The ASSERT leaves only this lambda, not the test.
         ASSERT_EQ(mkfifo((dir + "/" + scene).c_str(), 0600), 0);
       },
       {"GamePlay.json", "not a regular file"}},
  });
}

TEST_F(ContentFiles, OneFilesTextCanStandInForTheFileOnDisk) {
  // The shipped text standing in for itself loads as the folder does.
  std::ifstream in(dir + "/templates/pieces/mine.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string mine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  {
    ContentLibrary lib;
    ASSERT_NO_THROW(lib.loadWithFile(dir, "templates/pieces/mine.json", mine));
    EXPECT_TRUE(lib.findTemplate("pieces/mine"));
  }
  // A broken stand-in is reported under its own name; the file on disk is untouched.
  auto standInError = [&](const std::string& file, const std::string& text) -> std::string {
    // A new library for each call keeps anything left by a failed load out of the next one.
    ContentLibrary lib;
    try {
      lib.loadWithFile(dir, file, text);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  };
  std::string msg = standInError("templates/pieces/mine.json", "{\"kind\": 7, \"root\": {\"name\": \"m\"}}");
  EXPECT_NE(msg.find("templates/pieces/mine.json: kind: expected a text"), std::string::npos) << msg;
  // A template only the stand-in holds is loaded too.
  msg = standInError("templates/extra/new.json", "{\"root\": {\"name\": \"n\", \"tag\": 1}}");
  EXPECT_NE(msg.find("templates/extra/new.json: root \"n\": tag: expected a text"), std::string::npos) << msg;
  ContentLibrary lib;
  EXPECT_EQ(loadOutcome(lib), "");
}

/// Runs the game headless on `contentDir`; returns its exit status (-1 for a signal) and stderr.
std::pair<int, std::string> runGameOn(const std::string& contentDir, const std::string& scratch) {
  std::string err = scratch + "/stderr.txt";
  // The paths go to the shell unquoted, so they must not contain spaces or special characters;
  // mkdtemp names under /tmp fit. Standard input is /dev/null, so the game never waits for it.
  std::string cmd = std::string(QUORVEL_BINARY) + " --headless --content " + contentDir + " --data-dir " +
                    scratch + "/data --script - </dev/null >/dev/null 2>" + err;
  // system returns once the command has ended, so the error file is complete when it is read
  // below.
  int status = std::system(cmd.c_str());
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512, so it
  // has to be unpacked before it is compared.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST_F(ContentFiles, TheGameEndsOnBadContentWithOneLineAndStatus2) {
  char tmpl[] = "/tmp/quorvel-scratch-XXXXXX";
  // The error text and the game's data go to a folder of their own, so they do not end up inside
  // the content being loaded.
  std::string scratch = mkdtemp(tmpl);
  edit("assets/animations.json", [](json& j) { j["lift"]["states"]["rise"]["length"] = "0.1"; });
  auto [status, err] = runGameOn(dir, scratch);
  EXPECT_EQ(status, 2) << err;
  // Position 0 means the output starts with this text, so nothing may be printed to stderr before
  // it.
  EXPECT_EQ(err.find("quorvel: bad content: "), 0u) << err;
  EXPECT_NE(err.find("animations.json"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The scratch folder is not the fixture's `dir`, so it is removed here. The checks above are all
  // EXPECT, which lets a failing run still get this far.
  fs::remove_all(scratch);
}

TEST_F(ContentFiles, ReferencesInsideAFileResolveToTheBuiltObjects) {
  ContentLibrary lib;
  lib.load(QUORVEL_SOURCE_CONTENT);
  // `roots` holds the built scene, and the raw pointers below point into it, so it has to outlive
  // them.
  auto roots = lib.buildScene(2);
  GameObject* gm = roots.front().get();
  Component* c = gm->components().front().get();
  Value hud = getField(c, "_HUD");
  // The type is asserted before as<> reads it, and the pointer before its name is used, so a wrong
  // value ends the test with a message instead of a crash.
  ASSERT_TRUE(hud.is<Ref<GameObject>>());
  GameObject* h = hud.as<Ref<GameObject>>().get();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->name, "HUD");
  // The reference points into this copy of the scene, not the loaded original.
  bool inCopy = false;
  // Pointers are compared, not names, because the loaded original has an object called "HUD" too
  // and a name would match either one.
  for (auto& r : roots) r->forEachDescendant([&](GameObject* o) { inCopy = inCopy || o == h; });
  EXPECT_TRUE(inCopy);
}

}  // namespace
}  // namespace qv
