// The one value grammar: content files and driver scripts read a field's
// JSON by the same rules, refuse the same mistakes, and keep a field's
// declared range.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/core/ValueJson.h"
#include "platform/driver/Driver.h"
#include "platform/ui/UI.h"
#include "support/GameFixture.h"

namespace qv {

/// A component with a field of every kind the grammar reads, and two with ranges.
class GrammarProbe : public Component {
  QV_COMPONENT(GrammarProbe)
 public:
  bool flag = false;
  int32_t count = 0;
  float ratio = 0;
  std::string label;
  Vec3 offset;
  Quat turn;
  Color tint;
  // The two references differ in what they resolve to: this one to the object itself, caption to
  // the Text component on the object it names.
  Ref<GameObject> target;
  Ref<Text> caption;
  TemplateRef piece;
  std::shared_ptr<AudioClip> sound;
  std::vector<float> steps;
  std::vector<Ref<GameObject>> stops;
  float volume = 1;              ///< 0..1
  float radius_m = 1;            ///< m, not below 0
  Vec3 size_m = {1, 1, 1};       ///< m, each side not below 0
  std::vector<float> lengths_m;  ///< m, each not below 0
};

QV_DEFINE_COMPONENT(GrammarProbe, Component)
void GrammarProbe::reflect(ClassBuilder<GrammarProbe>& r) {
  // The strings are the names that JSON and error messages use, and they can differ from the
  // members: "radius" sets radius_m. The unit appears in the range messages, as in "-1 m". On a
  // vector or a list the bound holds for each number in it.
  r.field("flag", &GrammarProbe::flag)
      .field("count", &GrammarProbe::count)
      .field("ratio", &GrammarProbe::ratio)
      .field("label", &GrammarProbe::label)
      .field("offset", &GrammarProbe::offset)
      .field("turn", &GrammarProbe::turn)
      .field("tint", &GrammarProbe::tint)
      .field("target", &GrammarProbe::target)
      .field("caption", &GrammarProbe::caption)
      .field("piece", &GrammarProbe::piece)
      .field("sound", &GrammarProbe::sound)
      .field("steps", &GrammarProbe::steps)
      .field("stops", &GrammarProbe::stops)
      .field("volume", &GrammarProbe::volume, range(0, 1))
      .field("radius", &GrammarProbe::radius_m, unit("m"), min(0))
      .field("size", &GrammarProbe::size_m, unit("m"), min(0))
      .field("lengths", &GrammarProbe::lengths_m, unit("m"), min(0));
}

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// One value written the way each reader names things (content by the file's
/// names, scripts by "@NAME"; the rest alike).
struct Written {
  // The reflected name of the field, the same for both readers.
  const char* field;
  json content;
  json script;
};

/// The shipped content in a folder of its own, plus templates/probe/grammar.json.
class GrammarReaders : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The readers meet this component only as the text "GrammarProbe", so its type is set up
    // before any JSON names it.
    GrammarProbe::staticType();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quorvel-grammar-XXXXXX";
    dir = mkdtemp(tmpl);
    // A copy, because the tests add a template and rewrite shipped files such as values.json and
    // cone.json.
    fs::copy(QUORVEL_SOURCE_CONTENT, dir, fs::copy_options::recursive);
    fs::create_directories(dir + "/templates/probe");
    // The live twin of the template, for the driver.
    GameObject* target = rt().createObject("Target");
    // The Text lets the caption field resolve, since that field needs the component and not just
    // the object.
    target->addComponent<Text>();
    liveProbe = rt().createObject("Probe")->addComponent<GrammarProbe>();
  }
  void TearDown() override {
    fs::remove_all(dir);
    GameFixture::TearDown();
  }

  /// Loads a template holding a Target (with a Text) and one probe object per
  /// entry of `probes` (the probe component's authored fields).
  std::unique_ptr<ContentLibrary> loadProbes(const std::vector<json>& probes) {
    // Target comes first and carries a Text, so that each probe can refer to it by name. It also
    // shifts the probes by one place, which authored() allows for.
    json children = json::array({{{"name", "Target"}, {"components", {{{"type", "Text"}}}}}});
    for (size_t i = 0; i < probes.size(); ++i) {
      json c = probes[i];
      c["type"] = "GrammarProbe";
      children.push_back({{"name", "Probe" + std::to_string(i)}, {"components", {c}}});
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before load() reads it. A second call in the same test replaces the template.
    std::ofstream(dir + "/templates/probe/grammar.json")
        << json{{"root", {{"name", "Root"}, {"children", children}}}}.dump(2);
    auto lib = std::make_unique<ContentLibrary>();
    lib->load(dir);
    // The caller must keep the library for as long as it uses a probe from authored(), because the
    // probes are part of the library's template.
    return lib;
  }
  GrammarProbe* authored(const ContentLibrary& lib, size_t i) {
    // Child 0 is the Target; the probes follow in order.
    GameObject* o = lib.findTemplate("probe/grammar").root->child(static_cast<int>(i) + 1);
    return o ? o->getComponent<GrammarProbe>() : nullptr;
  }
  // Returns the message of a refused load, or "" if the probe was accepted. Other kinds of
  // exception are not caught and fail the test.
  std::string contentError(const json& probe) {
    try {
      loadProbes({probe});
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
  /// Runs one driver command on the live game; "" or the error it gave.
  std::string script(const std::string& line) {
    std::ostringstream out;
    Driver d(rt(), out);
    try {
      d.execute(line);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // For count and 12 this runs "set @Probe#GrammarProbe.count 12". dump() keeps the quotes around
  // texts, so the driver receives JSON just as a content file would hold it.
  std::string setProbe(const std::string& field, const json& v) {
    return script("set @Probe#GrammarProbe." + field + " " + v.dump());
  }

  std::string dir;
  GrammarProbe* liveProbe = nullptr;
};

TEST_F(GrammarReaders, EveryKindReadsTheSameFromContentAndFromAScript) {
  json ref = {{"object", "Target"}};
  const std::string clip = "hit", piece = "pieces/cone";
  // The expected value is the field written back as JSON, not the input repeated: [1, 2] comes
  // back as [1, 2, 0], and "#FF8000" as four numbers with 0x80 = 128 turned into 128 / 255.
  struct Case {
    Written value;
    json expected;
  } cases[] = {
      {{"flag", true, true}, true},
      {{"count", 12, 12}, 12},
      {{"count", -2147483648LL, -2147483648LL}, -2147483648LL},
      {{"ratio", 0.25, 0.25}, 0.25},
      {{"ratio", 3, 3}, 3},
      {{"label", "Level 1", "Level 1"}, "Level 1"},
      {{"offset", {1, 2, 3}, {1, 2, 3}}, {1, 2, 3}},
      {{"offset", {1, 2}, {1, 2}}, {1, 2, 0}},
      {{"turn", {0, 90, 0}, {0, 90, 0}}, toJson(Value(Quat::euler(Vec3{0, 90, 0})))},
      {{"tint", "#FF8000", "#FF8000"}, toJson(Value(Color{1, 128 / 255.0f, 0, 1}))},
      {{"tint", "#00000080", "#00000080"}, toJson(Value(Color{0, 0, 0, 128 / 255.0f}))},
      {{"tint", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, {0.5, 0.5, 0.5, 1}},
      {{"target", "Target", "@Target"}, ref},
      {{"target", nullptr, nullptr}, nullptr},
      {{"caption", "Target", "@Target"}, {{"object", "Target"}, {"component", "Text"}}},
      {{"piece", piece, piece}, {{"template", piece}}},
      {{"sound", clip, clip}, {{"clip", clip}}},
      {{"sound", nullptr, nullptr}, nullptr},
      {{"steps", {1, 2.5}, {1, 2.5}}, {1, 2.5}},
      {{"stops", json::array({"Target"}), json::array({"@Target"})}, json::array({ref})},
  };
  std::vector<json> probes;
  // One probe per case, in the same order, so that case i is read back from probe i and a field
  // can appear in several cases.
  for (const auto& c : cases) probes.push_back({{c.value.field, c.value.content}});
  auto lib = loadProbes(probes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.value.field) + " = " + c.value.content.dump());
    GrammarProbe* fromContent = authored(*lib, i);
    ASSERT_NE(fromContent, nullptr);
    // JSON numbers compare by value, so the integer 3 equals the float 3.0 read back. Fractions
    // such as 0.25 and 2.5 are exact in a float and need no tolerance.
    EXPECT_EQ(toJson(getField(fromContent, c.value.field)), c.expected) << "through content";
    // All cases write to the same live probe, so order matters: each null follows a case that set
    // the field, and so shows that null clears it.
    EXPECT_EQ(setProbe(c.value.field, c.value.script), "");
    EXPECT_EQ(toJson(getField(liveProbe, c.value.field)), c.expected) << "through the driver";
  }
}

TEST_F(GrammarReaders, BothReadersRefuseTheSameMistakesInTheSameWords) {
  // The problem is a fragment that must occur in both messages; the text around it may differ.
  // 4294967298 is 2^32 + 2 and would turn into 2 if it were cut to 32 bits, and 1e39 lies above
  // the largest float, about 3.4e38. List positions count from 0, so "[1]" is the second entry.
  struct Case {
    Written value;
    const char* problem;
  } cases[] = {
      {{"flag", 1, 1}, "expected true or false, got 1"},
      {{"count", 1.5, 1.5}, "expected an integer, got 1.5"},
      {{"count", 4294967298LL, 4294967298LL}, "an integer from -2147483648 to 2147483647, got 4294967298"},
      {{"ratio", "0.1", "0.1"}, "expected a number, got \"0.1\""},
      {{"ratio", 1e39, 1e39}, "beyond the range of a float"},
      {{"label", 5, 5}, "expected a text, got 5"},
      {{"offset", json::array({1}), json::array({1})}, "expected [x, y, z] numbers, got [1]"},
      {{"turn", {0, 90}, {0, 90}}, "expected [x, y, z] numbers"},
      {{"tint", "#12345", "#12345"}, "expected a colour [r, g, b, a] or \"#RRGGBB\", got \"#12345\""},
      {{"tint", {1, 1}, {1, 1}}, "expected a colour"},
      {{"steps", {1, "x"}, {1, "x"}}, "[1]: expected a number, got \"x\""},
      {{"steps", 1, 1}, "expected a list, got 1"},
      {{"sound", "no_such_clip", "no_such_clip"}, "no clip named \"no_such_clip\""},
      {{"sound", 3, 3}, "expected a clip name, got 3"},
      {{"piece", "no/such/piece", "no/such/piece"}, "no/such/piece"},
      {{"target", "Nobody", "@Nobody"}, "Nobody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value.field) + " = " + c.value.content.dump());
    // Each mistake is loaded by itself, so the message can only be about this one.
    std::string fromContent = contentError({{c.value.field, c.value.content}});
    // A content error must lead to the place: the file, then the object, then the component and
    // its field.
    EXPECT_NE(fromContent.find("probe/grammar.json"), std::string::npos) << fromContent;
    EXPECT_NE(fromContent.find("\"Probe0\""), std::string::npos) << fromContent;
    EXPECT_NE(fromContent.find(std::string("GrammarProbe): ") + c.value.field), std::string::npos)
        << fromContent;
    EXPECT_NE(fromContent.find(c.problem), std::string::npos) << fromContent;
    std::string fromScript = setProbe(c.value.field, c.value.script);
    EXPECT_NE(fromScript.find(c.problem), std::string::npos) << fromScript;
  }
}

TEST_F(GrammarReaders, ASharedValueIsContentsOwnAndReadAsTheFieldsType) {
  json values;
  // The reading stream closes at the end of this statement, before the same file is opened for
  // writing below.
  std::ifstream(dir + "/assets/values.json") >> values;
  values["probe_tint"] = "#FF0000";
  std::ofstream(dir + "/assets/values.json") << values.dump(2);
  // The shared value stands where the colour would, and is read as a colour because the field is
  // one.
  auto lib = loadProbes({{{"tint", {{"shared", "probe_tint"}}}}});
  EXPECT_EQ(toJson(getField(authored(*lib, 0), "tint")), json({1, 0, 0, 1}));
  // The same shared text now meets an integer field. The message names both the field and the
  // shared value, since the mistake may lie in either. values.json still holds the added entry, as
  // only the template is written again.
  std::string wrongType = contentError({{"count", {{"shared", "probe_tint"}}}});
  EXPECT_NE(wrongType.find("count (shared \"probe_tint\"): expected an integer"), std::string::npos)
      << wrongType;
  // A script has no shared values: the object is just not a colour.
  EXPECT_NE(setProbe("tint", {{"shared", "probe_tint"}}).find("expected a colour"), std::string::npos);
}

TEST_F(GrammarReaders, AValueOutsideItsRangeIsRefusedByContentAndByTheDriver) {
  struct Case {
    Written value;
    const char* problem;
  } cases[] = {
      {{"volume", 1.5, 1.5}, "1.5 is above the most allowed, 1"},
      {{"volume", -0.1, -0.1}, "-0.1 is below the least allowed, 0"},
      {{"radius", -1, -1}, "-1 m is below the least allowed, 0 m"},
      {{"size", {1, -0.5, 1}, {1, -0.5, 1}}, "-0.5 m is below the least allowed, 0 m"},
      {{"lengths", {2, -3}, {2, -3}}, "-3 m is below the least allowed, 0 m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value.field) + " = " + c.value.content.dump());
    std::string fromContent = contentError({{c.value.field, c.value.content}});
    EXPECT_NE(fromContent.find("probe/grammar.json"), std::string::npos) << fromContent;
    // Unlike the test of wrong kinds, this one also checks the component's position,
    // components[0], which tells apart several components on one object.
    EXPECT_NE(fromContent.find(std::string("\"Probe0\" / components[0] (GrammarProbe): ") + c.value.field),
              std::string::npos)
        << fromContent;
    EXPECT_NE(fromContent.find(c.problem), std::string::npos) << fromContent;

    // Read afresh for each case, so the check below holds whatever the field contained. For size
    // it also shows that one bad side keeps the two good ones from being written.
    json before = toJson(getField(liveProbe, c.value.field));
    std::string fromScript = setProbe(c.value.field, c.value.script);
    EXPECT_NE(fromScript.find(std::string("GrammarProbe.") + c.value.field + ": " + c.problem),
              std::string::npos)
        << fromScript;
    EXPECT_EQ(toJson(getField(liveProbe, c.value.field)), before) << "a refused value is not written";
  }
  // The bounds themselves are allowed.
  EXPECT_EQ(contentError({{"volume", 0}, {"radius", 0}, {"size", {0, 0, 0}}}), "");
  // The lower bounds went through content above; the upper bound goes through the driver here.
  EXPECT_EQ(setProbe("volume", 1), "");
  EXPECT_EQ(liveProbe->volume, 1.0f);
}

TEST_F(GrammarReaders, AShippedPhysicalFieldKeepsItsRange) {
  // The cone's collider radius, negative: stopped at the file, not in the solver.
  std::string path = dir + "/templates/pieces/cone.json";
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The replacement works on the exact text, so the test stops here if the cone's radius is
  // written differently. The 14 below is the length of the text searched for, quotes, colon and
  // space included, and must change along with it.
  size_t at = text.find("\"radius\": 0.25");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "\"radius\": -0.25");
  // Written and closed within this statement, so load() reads the changed file.
  std::ofstream(path) << text;
  ContentLibrary lib;
  try {
    lib.load(dir);
    // FAIL() records the failure and returns from the test; it does not throw, so the handler
    // below sees only what load() threw.
    FAIL() << "a negative radius was accepted";
  } catch (const ContentError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("templates/pieces/cone.json"), std::string::npos) << msg;
    // The message gives the value and the bound in metres, which come from the collider's own
    // declared unit and minimum.
    EXPECT_NE(msg.find("(CylinderCollider): radius: -0.25 m is below the least allowed, 0 m"),
              std::string::npos)
        << msg;
  }
}

}  // namespace
}  // namespace qv
