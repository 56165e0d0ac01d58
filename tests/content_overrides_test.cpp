// Content that says "a copy of that template, with these differences": the
// overrides of "use" by child path and component, and component entries that
// change a component the object already has instead of adding another.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Reflection.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The names and their order carry the tests. "Body" has two renderers of different size so an
// index can tell them apart, "Label/Text" needs a two-step path, and the two "Twin" children share
// a name but differ in position. Tests reach children by number (0 Body, 1 Label, 2 and 3 Twin),
// so new children belong at the end, and even then the counts below change.
const json kBase = json::parse(R"({
  "kind": "base",
  "root": {
    "name": "Base",
    "children": [
      {"name": "Body", "components": [
        {"type": "MeshRenderer", "size": [1, 1, 1]},
        {"type": "MeshRenderer", "size": [2, 2, 2]}]},
      {"name": "Label", "children": [
        {"name": "Text", "components": [{"type": "Text", "text": "x", "fontSize": 10}]}]},
      {"name": "Twin"},
      {"name": "Twin", "position": [0, 5, 0]}
    ]
  }
})");

class ContentOverrides : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quorvel-overrides-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::copy(QUORVEL_SOURCE_CONTENT, dir, fs::copy_options::recursive);
    fs::create_directories(dir + "/templates/probe");
    write("templates/probe/base.json", kBase);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a load reads it. The parent folder has to exist already, which is why SetUp creates
  // templates/probe.
  void write(const std::string& rel, const json& j) { std::ofstream(dir + "/" + rel) << j.dump(2); }
  /// Loads the content with templates/probe/user.json holding `root`.
  const GameObject* loadUser(const json& root) {
    write("templates/probe/user.json", {{"root", root}});
    // The library is replaced on every call. A pointer obtained from an earlier loadUser must not
    // be used after the next one.
    lib = std::make_unique<ContentLibrary>();
    lib->load(dir);
    return lib->findTemplate("probe/user").root.get();
  }
  // An empty result means the content loaded. Only ContentError is turned into text; an exception
  // of another type leaves this method and fails the test.
  std::string loadError(const json& root) {
    try {
      loadUser(root);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir;
  std::unique_ptr<ContentLibrary> lib;
};

// The index counts all components of the object, not just renderers. The two counts agree here
// because the objects passed in hold nothing but MeshRenderers.
const MeshRenderer* renderer(const GameObject* o, int index) {
  return dynamic_cast<const MeshRenderer*>(o->components().at(index).get());
}

// A key reads CHILD/PATH, then optionally # and a component type, then a dot and the field.
// Without # the last part is a property of the object itself. An index in brackets counts from
// zero among equal names or types, and leaving it out picks the first: "Body#MeshRenderer" is the
// renderer of size 1, "Body#MeshRenderer[1]" the one of size 2.
TEST_F(ContentOverrides, SetChangesTheCopyByChildPathAndComponent) {
  // nlohmann::json keeps object keys sorted, so the order written here is lost. Both "Body#" keys
  // come before "Body.name", since '#' sorts before '.', and the rename is met after the entries
  // that still say "Body".
  const GameObject* u = loadUser(json::parse(R"({
    "use": "probe/base", "name": "User",
    "set": {
      "Body#MeshRenderer.size": [1.7, 0.55, 3.7],
      "Body#MeshRenderer[1].enabled": false,
      "Label/Text#Text.text": "7",
      "Label.active": false,
      "Twin[1].position": [1, 2, 3],
      "Body.name": "Shell"
    }
  })"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->name, "User");
  const GameObject* body = u->child(0);
  EXPECT_EQ(body->name, "Shell");
  ASSERT_EQ(body->components().size(), 2u);
  EXPECT_EQ(renderer(body, 0)->size, (Vec3{1.7f, 0.55f, 3.7f}));
  // One entry sets only the size of the first renderer, the other only the enabled flag of the
  // second. Checking both fields on both renderers shows that neither entry reached its neighbour.
  EXPECT_TRUE(renderer(body, 0)->enabled());
  EXPECT_EQ(renderer(body, 1)->size, (Vec3{2, 2, 2}));
  EXPECT_FALSE(renderer(body, 1)->enabled());
  const GameObject* label = u->child(1);
  EXPECT_FALSE(label->activeSelf());
  auto* text = dynamic_cast<const Text*>(label->child(0)->components().at(0).get());
  EXPECT_EQ(text->text, "7");
  EXPECT_EQ(text->fontSize, 10) << "fields not overridden keep the template's value";
  // "Twin[1]" must skip the first Twin, which stays at the origin, and replace the whole position
  // [0, 5, 0] of the second.
  EXPECT_EQ(u->child(2)->localPosition(), (Vec3{0, 0, 0}));
  EXPECT_EQ(u->child(3)->localPosition(), (Vec3{1, 2, 3}));

  // The template itself, and so every other use of it, is untouched.
  const GameObject* base = lib->findTemplate("probe/base").root.get();
  // The base is taken from the same library that built the user, so an object shared between
  // template and copy would show its changed values here.
  EXPECT_EQ(renderer(base->child(0), 0)->size, (Vec3{1, 1, 1}));
  EXPECT_EQ(base->child(0)->name, "Body");
  EXPECT_TRUE(base->child(1)->activeSelf());
}

TEST_F(ContentOverrides, ChangeEntriesChangeTheComponentInPlace) {
  const GameObject* u = loadUser(json::parse(R"({
    "use": "probe/base", "name": "User",
    "children": [{"name": "Own", "components": [
      {"type": "MeshRenderer", "size": [3, 3, 3]},
      {"change": "MeshRenderer", "center": [0, 1, 0], "enabled": false}]}]
  })"));
  // The base's four children, then the one this file adds.
  ASSERT_EQ(u->childCount(), 5);
  // Copied children come first, at 0 to 3, and the file's own children follow, so "Own" is at 4.
  const GameObject* own = u->child(4);
  ASSERT_EQ(own->components().size(), 1u) << "a change entry adds no component";
  EXPECT_EQ(renderer(own, 0)->size, (Vec3{3, 3, 3}));
  EXPECT_EQ(renderer(own, 0)->center, (Vec3{0, 1, 0}));
  EXPECT_FALSE(renderer(own, 0)->enabled());

  // On the copy's root: the second of two renderers, changed, no third one.
  write("templates/probe/base.json", json::parse(R"({"kind": "base", "root": {"name": "B", "components": [
    {"type": "MeshRenderer"}, {"type": "MeshRenderer"}]}})"));
  // base.json has to be rewritten before this call, as the load reads it from disk. From here on
  // `own` belongs to the previous library and is no longer used.
  u = loadUser(json::parse(R"({"use": "probe/base", "components": [
    {"change": "MeshRenderer[1]", "size": [4, 4, 4]}]})"));
  ASSERT_EQ(u->components().size(), 2u);
  // The first renderer has no authored size, so it is compared with a default-constructed one.
  // That keeps the check valid if the default changes.
  EXPECT_EQ(renderer(u, 0)->size, MeshRenderer().size);
  EXPECT_EQ(renderer(u, 1)->size, (Vec3{4, 4, 4}));
}

TEST_F(ContentOverrides, OneComponentsFieldsTogetherAndSharedValues) {
  // The shipped values are read and extended, not replaced, so other content in the copy that
  // refers to them still loads.
  json values = json::parse(std::ifstream(dir + "/assets/values.json"));
  values["cube3"] = {3, 3, 3};
  values["paints"] = json::parse(R"(["#FF0000", [0, 0, 1, 1]])");
  write("assets/values.json", values);
  const GameObject* u = loadUser(json::parse(R"({
    "use": "probe/base",
    "set": {"Body#MeshRenderer": {"size": {"shared": "cube3"}, "center": [0, 2, 0]}}
  })"));
  // {"shared": "cube3"} stands for [3, 3, 3]. The key names no index, so the second renderer keeps
  // its size.
  EXPECT_EQ(renderer(u->child(0), 0)->size, (Vec3{3, 3, 3}));
  EXPECT_EQ(renderer(u->child(0), 0)->center, (Vec3{0, 2, 0}));
  EXPECT_EQ(renderer(u->child(0), 1)->size, (Vec3{2, 2, 2}));

  // A list and its colours, each read as the field's own type.
  u = loadUser(
      json::parse(R"({"name": "n", "components": [{"type": "CarBase", "colors": {"shared": "paints"}}]})"));
  const Component* car = u->components().at(0).get();
  Value colors = getField(const_cast<Component*>(car), "colors");
  ASSERT_EQ(colors.as<ValueList>().size(), 2u);
  // Both spellings of a colour end up as the same type: "#FF0000" gives 255/255 = 1 for red and,
  // having no alpha digits, an alpha of 1.
  EXPECT_EQ(colors.as<ValueList>()[0].as<Color>(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(colors.as<ValueList>()[1].as<Color>(), (Color{0, 0, 1, 1}));
}

TEST_F(ContentOverrides, TheUsingFileNamesObjectsInsideTheCopy) {
  // A car's own root components point at the wheels of the base it uses.
  const GameObject* u = loadUser(json::parse(R"({
    "use": "probe/base", "components": [{"type": "garageOrbit", "target": "Text"}]
  })"));
  Value target = getField(u->components().at(0).get(), "target");
  // "Text" is found two levels down, below "Label", and the reference must point at this user's
  // copy, not at the object in the base template.
  EXPECT_EQ(target.as<Ref<GameObject>>().get(), u->child(1)->child(0));
  // A name the file's own objects carry wins over one inside a copy.
  u = loadUser(json::parse(R"({
    "use": "probe/base", "components": [{"type": "garageOrbit", "target": "Text"}],
    "children": [{"name": "Text"}]
  })"));
  target = getField(u->components().at(0).get(), "target");
  // Two objects are now called "Text": the copied one below "Label" and the file's own child at 4,
  // after the four copied ones.
  EXPECT_EQ(target.as<Ref<GameObject>>().get(), u->child(4));
}

// Every text in `mentions` has to appear in the message. Indexes are written from zero but
// reported as counts from one, so "Twin[2]" is refused as number 3, and "MeshRenderer[2]" as the
// third of only two.
TEST_F(ContentOverrides, BadOverridesNameTheFileAndThePlace) {
  struct Case {
    const char* what;
    const char* root;
    std::vector<std::string> mentions;
  } cases[] = {
      {"no such child",
       R"({"use": "probe/base", "set": {"Bodie#MeshRenderer.size": [1, 1, 1]}})",
       {"set \"Bodie#MeshRenderer.size\"", "has no child \"Bodie\""}},
      {"no such nested child",
       R"({"use": "probe/base", "set": {"Label/Txt#Text.text": "a"}})",
       {"\"Label\" has no child \"Txt\""}},
      {"a child index beyond the matches",
       R"({"use": "probe/base", "set": {"Twin[2].active": false}})",
       {"no child \"Twin\" number 3"}},
      {"no such component",
       R"({"use": "probe/base", "set": {"Label#Text.text": "a"}})",
       {"\"Label\" has no Text component"}},
      {"an unknown component type",
       R"({"use": "probe/base", "set": {"Body#MeshRendrer.size": [1, 1, 1]}})",
       {"unknown component type \"MeshRendrer\""}},
      {"a component index beyond the matches",
       R"({"use": "probe/base", "set": {"Body#MeshRenderer[2].size": [1, 1, 1]}})",
       {"has 2 MeshRenderer component(s), not 3"}},
      {"no such field",
       R"({"use": "probe/base", "set": {"Body#MeshRenderer.sise": [1, 1, 1]}})",
       {"MeshRenderer has no authored field \"sise\""}},
      {"a value of the wrong type",
       R"({"use": "probe/base", "set": {"Label/Text#Text.fontSize": "big"}})",
       {"set \"Label/Text#Text.fontSize\"", "fontSize: expected an integer"}},
      {"a property of the wrong type",
       R"({"use": "probe/base", "set": {"Body.position": "up"}})",
       {"set \"Body.position\"", "expected [x, y, z]"}},
      {"no such property",
       R"({"use": "probe/base", "set": {"Body.colour": 1}})",
       {"set \"Body.colour\"", "PROPERTY"}},
      {"no field after the component",
       R"({"use": "probe/base", "set": {"Body#MeshRenderer": 1}})",
       {"expected CHILD/PATH#COMPONENT.FIELD"}},
      {"a shared value that is not there",
       R"({"use": "probe/base", "set": {"Body#MeshRenderer.size": {"shared": "big"}}})",
       {"no shared value named \"big\""}},
      {"a shared value of the wrong type",
       R"({"use": "probe/base", "set": {"Label/Text#Text.text": {"shared": "car_paints"}}})",
       {"(shared \"car_paints\")", "expected a text"}},
      {"a bad field among several",
       R"({"use": "probe/base", "set": {"Body#MeshRenderer": {"sise": [1, 1, 1]}}})",
       {"set \"Body#MeshRenderer\"", "no authored field \"sise\""}},
      {"set without use", R"({"name": "n", "set": {"a.b": 1}})", {"only an object that uses a template"}},
      {"set not an object", R"({"use": "probe/base", "set": [1]})", {"set: expected {"}},
      {"change of a missing component",
       R"({"name": "n", "components": [{"change": "Text", "text": "a"}]})",
       {"components[0]: change", "\"n\" has no Text component"}},
      {"change and type at once",
       R"({"name": "n", "components": [{"type": "Text"}, {"type": "Text", "change": "Text"}]})",
       {"components[1]", "not both"}},
      {"a bad field in a change",
       R"({"use": "probe/base", "children": [{"name": "c", "components": [
         {"type": "Text"}, {"change": "Text", "txt": "a"}]}]})",
       {"components[1] (Text)", "Text has no authored field \"txt\""}},
  };
  for (const auto& c : cases) {
    std::string msg = loadError(json::parse(c.root));
    // This stops the whole test, since the checks below mean nothing without a message.
    ASSERT_FALSE(msg.empty()) << c.what << " was accepted";
    EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line: " << msg;
    EXPECT_NE(msg.find("templates/probe/user.json"), std::string::npos) << c.what << ": " << msg;
    for (const auto& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << c.what << ": " << msg;
  }
}

}  // namespace
}  // namespace qv
