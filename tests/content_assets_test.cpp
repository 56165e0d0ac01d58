// The asset kinds as the registry describes them: the loader reads
// materials, clips, sprites and mixers field by field with the grammar,
// units and ranges of component fields, refuses a bad entry with one line
// naming the file and the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Asset.h"
#include "support/ContentCopy.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Adds a typed lookup to ContentCopy, the support class behind the working copy of the content
// that these tests edit and load.
class AssetFiles : public qv::testing::ContentCopy {
 protected:
  // The kind searched comes from A::kKind, so a caller names only the type. The cast turns both an
  // absent asset and one of another class into null, which is why the new entries are asserted
  // before they are used.
  template <class A>
  std::shared_ptr<A> asset(const ContentLibrary& lib, const std::string& name) {
    return std::dynamic_pointer_cast<A>(lib.findAsset(A::kKind, name));
  }
};

// Adds one entry of each kind to the copy, loads everything once, then compares the typed fields.
// All the edits must come before the load, since the library is read from the files.
TEST_F(AssetFiles, EntriesAreReadByTheGrammarOfComponentFields) {
  freshCopy();
  // What the old hand-written reader did not take: a shared value, a colour
  // by name, an enum by name, and keys in any order.
  edit("assets/values.json", [](json& j) { j["test_tint"] = "#FF000080"; });
  // The tint is reached through the shared value above, whose last two digits are the alpha: 0x80
  // = 128, hence the 128 / 255 expected below.
  edit("assets/sprites.json", [](json& j) {
    j["test_badge"] = {{"tint", {{"shared", "test_tint"}}}, {"shape", "icon"}, {"icon", "car"}};
  });
  // A zero is a value like any other: _Rim must still be stored, which the count of two floats
  // below checks.
  edit("assets/materials.json", [](json& j) {
    j["test_glow"] = {{"floats", {{"_Intensity", 2.5}, {"_Rim", 0}}}, {"color", "orange"}};
  });
  edit("assets/clips.json", [](json& j) { j["test_beep"] = {{"length", 0.25}, {"recipe", "click"}}; });
  // nlohmann::json keeps object keys sorted, so "groups" is written ahead of "parameters".
  // "Voices" names the parameter "voice", which can be confirmed only once the parameters are
  // known; "unused" has no group and is accepted all the same.
  edit("assets/mixers.json", [](json& j) {
    j["Second"] = {{"groups", {{"Voices", "voice"}}}, {"parameters", {{"voice", -6}, {"unused", 3}}}};
  });
  ContentLibrary lib;
  // An empty outcome means the load succeeded; otherwise the text is the error, and the failed
  // assertion prints it.
  ASSERT_EQ(loadOutcome(lib), "");

  auto badge = asset<Sprite>(lib, "test_badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->shape, Sprite::Shape::Icon);
  EXPECT_EQ(badge->icon, "car");
  EXPECT_FLOAT_EQ(badge->tint.r, 1);
  EXPECT_NEAR(badge->tint.a, 128 / 255.0f, 1e-6);
  // Entries the test did not touch cover two more of the shapes.
  EXPECT_EQ(asset<Sprite>(lib, "panel")->shape, Sprite::Shape::RoundedRect);
  EXPECT_EQ(asset<Sprite>(lib, "round")->shape, Sprite::Shape::Circle);

  auto glow = asset<Material>(lib, "test_glow");
  ASSERT_TRUE(glow);
  EXPECT_FLOAT_EQ(glow->getFloat("_Intensity"), 2.5f);
  EXPECT_EQ(glow->floats.size(), 2u);
  // The tolerance pins the named colour's green at 0.647 itself: 165 / 255 = 0.64706 would miss it
  // by about 0.00006 and fail.
  EXPECT_NEAR(glow->color.g, 0.647f, 1e-6);

  auto beep = asset<AudioClip>(lib, "test_beep");
  ASSERT_TRUE(beep);
  EXPECT_EQ(beep->recipe, "click");
  EXPECT_FLOAT_EQ(beep->length, 0.25f);
  EXPECT_FLOAT_EQ(beep->baseFrequency, 0) << "a field left out keeps its default";

  // A mixer's groups are assets of their own, pointing back at the mixer
  // whose entry made them, read after its parameters whatever the key order.
  auto second = asset<AudioMixer>(lib, "Second");
  auto voices = asset<AudioMixerGroup>(lib, "Voices");
  ASSERT_TRUE(second && voices);
  // Compares addresses, not contents: the group must point at the very mixer object the library
  // hands out, not at a copy of it.
  EXPECT_EQ(voices->mixer, second.get());
  EXPECT_EQ(voices->volumeParameter, "voice");
  float db = 0;
  // Success is the return value and the number comes back through db. Since db starts at 0, the -6
  // can only have come from this call.
  ASSERT_TRUE(second->getFloat("voice", db));
  EXPECT_FLOAT_EQ(db, -6);
  // With two mixers in one file, each group must still belong to the mixer whose entry lists it.
  EXPECT_EQ(asset<AudioMixerGroup>(lib, "Sounds")->mixer, asset<AudioMixer>(lib, "Master").get());
}

// Each case spoils one entry of otherwise good content and lists the pieces of text the refusal
// must contain: the file, the entry, the field where there is one, and the reason.
TEST_F(AssetFiles, ABadEntryNamesTheFileTheEntryAndTheField) {
  const std::string materials = "assets/materials.json", clips = "assets/clips.json",
                    sprites = "assets/sprites.json", mixers = "assets/mixers.json";
  // One way to spoil a file: breakIt changes the parsed JSON of `file`, and `mentions` holds the
  // texts looked for in the error. The entries named here, such as "ground", have to exist in the
  // content, because operator[] would quietly create an absent one and the case would then test
  // something else.
  struct Case {
    const char* what;
    std::string file;
    std::function<void(json&)> breakIt;
    std::vector<std::string> mentions;
  } cases[] = {
      // materials
      {"a material colour as a number",
       materials,
       [](json& j) { j["ground"]["color"] = 3; },
       {"materials.json", "\"ground\"", "color", "expected a colour"}},
      {"a material colour part above 1",
       materials,
       [](json& j) {
         // Only the second part is out of range, so the message has to quote 1.5 and the limit it
         // broke.
         j["grass"]["color"] = {0.2, 1.5, 0.2, 1};
       },
       {"materials.json", "\"grass\"", "color", "1.5 is above the most allowed, 1"}},
      {"a material float as a text",
       materials,
       [](json& j) {
         // A braced pair starting with a string becomes a JSON object, so this is {"_Intensity":
         // "high"}. The error gives the inner key as a dotted path, floats._Intensity.
         j["wall"]["floats"] = {{"_Intensity", "high"}};
       },
       {"materials.json", "\"wall\"", "floats._Intensity", "expected a number"}},
      {"a material's floats as a list",
       materials,
       [](json& j) {
         // Bare numbers in braces become a JSON array, unlike the pair in the case above.
         j["wall"]["floats"] = {1, 2};
       },
       {"materials.json", "\"wall\"", "floats", "expected {NAME: number, ...}"}},
      {"an unknown material field",
       materials,
       [](json& j) {
         j["concrete"]["colour"] = {1, 1, 1};
       },
       {"materials.json", "\"concrete\"", "unknown key \"colour\"", "Material has no such field"}},
      {"a material entry that is not an object",
       materials,
       [](json& j) { j["plank"] = "brown"; },
       {"materials.json", "\"plank\"", "expected an object"}},
      // clips
      {"a clip length as a text",
       clips,
       [](json& j) { j["hit"]["length"] = "short"; },
       {"clips.json", "\"hit\"", "length", "expected a number"}},
      {"a clip of no length",
       clips,
       [](json& j) { j["coin"]["length"] = 0; },
       {"clips.json", "\"coin\"", "length", "0 s is not above 0 s"}},
      {"a negative clip frequency",
       clips,
       [](json& j) { j["engine_loop"]["frequency"] = -55; },
       {"clips.json", "\"engine_loop\"", "frequency", "-55 Hz is below the least allowed, 0 Hz"}},
      {"a clip without its recipe",
       clips,
       [](json& j) { j["crash"].erase("recipe"); },
       {"clips.json", "\"crash\"", "a clip needs \"recipe\""}},
      {"an unknown clip field",
       clips,
       [](json& j) { j["click"]["volume"] = 1; },
       {"clips.json", "\"click\"", "unknown key \"volume\""}},
      // sprites
      {"a sprite shape not among the shapes",
       sprites,
       [](json& j) { j["panel"]["shape"] = "star"; },
       {"sprites.json", "\"panel\"", "shape", "expected rect, rounded, circle or icon, got \"star\""}},
      {"a sprite shape as a number",
       sprites,
       [](json& j) { j["panel"]["shape"] = 2; },
       {"sprites.json", "\"panel\"", "shape", "expected rect, rounded, circle or icon"}},
      {"a sprite tint below 0",
       sprites,
       [](json& j) {
         // Three parts and no alpha: the complaint expected is about the -0.5, not about the
         // length of the list.
         j["button"]["tint"] = {1, 1, -0.5};
       },
       {"sprites.json", "\"button\"", "tint", "-0.5 is below the least allowed, 0"}},
      {"a missing shared tint",
       sprites,
       [](json& j) {
         // A well-formed reference to a name that values.json does not define, so the lookup fails
         // rather than the grammar.
         j["button"]["tint"] = {{"shared", "no_such_tint"}};
       },
       {"sprites.json", "\"button\"", "tint", "no shared value named \"no_such_tint\""}},
      {"an unknown sprite field",
       sprites,
       [](json& j) { j["round"]["radius"] = 4; },
       {"sprites.json", "\"round\"", "unknown key \"radius\""}},
      // mixers and their groups
      {"a mixer parameter as a text",
       mixers,
       [](json& j) { j["Master"]["parameters"]["sounds"] = "loud"; },
       {"mixers.json", "\"Master\"", "parameters.sounds", "expected a number"}},
      {"a group naming a parameter the mixer lacks",
       mixers,
       [](json& j) { j["Master"]["groups"]["Musics"] = "music"; },
       {"mixers.json", "\"Master\"", "groups.Musics", "one of the mixer's parameters", "\"music\""}},
      {"a group's parameter as a number",
       mixers,
       [](json& j) { j["Master"]["groups"]["Sounds"] = 0; },
       {"mixers.json", "\"Master\"", "groups.Sounds", "expected a text"}},
      {"groups as a list",
       mixers,
       [](json& j) { j["Master"]["groups"] = {"Sounds"}; },
       {"mixers.json", "\"Master\"", "groups", "expected {NAME: text, ...}"}},
      {"an unknown mixer field",
       mixers,
       [](json& j) { j["Master"]["snapshots"] = json::object(); },
       {"mixers.json", "\"Master\"", "unknown key \"snapshots\""}},
  };
  std::vector<BadContent> refusals;
  // Only stores the edits; none has run yet. The lambda refers to c, an element of `cases`, which
  // outlives the call below. Looping over copies instead would leave each stored lambda with a
  // dangling reference.
  for (const auto& c : cases) refusals.push_back({c.what, [&] { edit(c.file, c.breakIt); }, c.mentions});
  expectEachRefused(refusals);
}

TEST_F(AssetFiles, AComponentNamingAnAssetOfTheWrongKindIsRefused) {
  freshCopy();
  // "button" is a sprite, not a material: kinds are separate name spaces.
  edit("templates/levels/mode1/level01.json", [](json& j) {
    // The innermost braces make the component object and the pair around them makes the
    // one-element "components" list; dropping a level would change the JSON's shape and so the
    // error.
    j["root"]["children"].push_back(
        {{"name", "x"}, {"components", {{{"type", "MeshRenderer"}, {"material", "button"}}}}});
  });
  ContentLibrary lib;
  std::string msg = loadOutcome(lib);
  // The error must point at the level that uses the name, since that is the file to correct.
  EXPECT_NE(msg.find("level01.json"), std::string::npos) << msg;
  EXPECT_NE(msg.find("no material named \"button\""), std::string::npos) << msg;
}

}  // namespace
}  // namespace qv
