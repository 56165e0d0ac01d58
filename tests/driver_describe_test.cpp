// `describe CLASS` through the real executable: what a script can read,
// write and call on a class, with the units and ranges `set` keeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/DriverHarness.h"

namespace {

using nlohmann::json;
using qv::testing::ScriptRun;
using DriverDescribe = qv::testing::DriverHarness;

/// The entry named `name` of a describe answer's list.
json entry(const json& list, const std::string& name) {
  // An entry with no "name" reads as the empty string here, so it is passed over instead of
  // throwing. The match is returned as a copy, which callers may index freely.
  for (const json& e : list)
    if (e.value("name", "") == name) return e;
  // The failure is recorded without stopping the test. The caller then gets an empty object, and
  // its own comparison fails against null as well, while the dumped list shows which names were
  // there.
  ADD_FAILURE() << "no entry " << name << " in " << list.dump();
  return json::object();
}

TEST_F(DriverDescribe, AClassIsDescribedWithTypesUnitsRangesValuesAndOperations) {
  ScriptRun r = run(R"(describe WheelCollider
set GameManager::accelerate true
describe GameManager
describe AudioSource
)");
  ASSERT_EQ(r.exitCode, 0);
  // Each describe answers with one line and a successful `set` prints nothing, so four commands
  // give three lines.
  ASSERT_EQ(r.lines.size(), 3u);

  const json& wheel = r.lines[0];
  EXPECT_EQ(wheel["describe"], "WheelCollider");
  EXPECT_EQ(wheel["base"], "Collider");
  // The whole object is compared, not single keys, so an added "max" or a lost "unit" fails too:
  // radius has a least value of 0 and no upper limit.
  EXPECT_EQ(entry(wheel["fields"], "radius"),
            json({{"name", "radius"}, {"type", "number"}, {"unit", "m"}, {"min", 0}}));
  EXPECT_EQ(entry(wheel["fields"], "rpm")["readOnly"], true);
  // Inherited fields say where they come from.
  EXPECT_EQ(entry(wheel["fields"], "center")["of"], "Collider");
  EXPECT_EQ(entry(wheel["fields"], "center")["unit"], "m");

  const json& level = r.lines[1];
  json accelerate = entry(level["classValues"], "accelerate");
  EXPECT_EQ(accelerate["type"], "boolean");
  // The `set` runs before the describe, so true is the value the running game holds at that
  // moment.
  EXPECT_EQ(accelerate["value"], true) << "a class-wide value shows what it holds now";
  json pedal = entry(level["operations"], "_accelerate");
  EXPECT_EQ(pedal["args"], json({"boolean"}));

  const json& source = r.lines[2];
  json volume = entry(source["fields"], "volume");
  EXPECT_EQ(volume["min"], 0);
  EXPECT_EQ(volume["max"], 1);
  EXPECT_EQ(entry(source["fields"], "clip")["type"], "clip name");
  // An operation without arguments still carries "args" as an empty array. A missing key would
  // read as null and not compare equal.
  EXPECT_EQ(entry(source["operations"], "Play")["args"], json::array());
}

TEST_F(DriverDescribe, AnUnknownClassEndsTheRunWithItsName) {
  ScriptRun r = run("describe NoSuchClass\n");
  EXPECT_EQ(r.exitCode, 1);
  // The error is the run's one answer, and the exit code of 1 lets a calling script notice it
  // without reading the output.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0]["error"], "unknown class 'NoSuchClass'");
}

TEST_F(DriverDescribe, SetRefusesAValueOutsideTheRangeDescribeShows) {
  ScriptRun r = run(R"(load GamePlay
set WheelCollider.radius 0
get WheelCollider.radius
set WheelCollider.radius -0.5
)");
  EXPECT_EQ(r.exitCode, 1);
  // The least value itself is accepted: 0 is set and read back before -0.5 is refused.
  EXPECT_EQ(r.get("WheelCollider.radius"), 0);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back()["error"], "WheelCollider.radius: -0.5 m is below the least allowed, 0 m");
  // Script lines count from 1: load is 1, the first set 2, the get 3 and the refused set 4.
  EXPECT_EQ(r.lines.back()["line"], 4);
}

TEST_F(DriverDescribe, EachAssetKindIsDescribedWithItsFileFieldsUnitsAndRanges) {
  ScriptRun r = run(R"(describe Material
describe AudioClip
describe Sprite
describe AudioMixer
describe AudioMixerGroup
)");
  ASSERT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.lines.size(), 5u);

  const json& material = r.lines[0];
  EXPECT_EQ(material["asset"], "material");
  EXPECT_EQ(material["file"], "assets/materials.json");
  EXPECT_EQ(material["component"], false);
  // The one pair of limits, 0 to 1, applies to the numbers inside the colour, so the type text has
  // to say how many there are and in which order.
  EXPECT_EQ(entry(material["fields"], "color"),
            json({{"name", "color"}, {"type", "colour [r, g, b, a]"}, {"min", 0}, {"max", 1}}));
  EXPECT_EQ(entry(material["fields"], "floats")["type"], "map of names to number");

  const json& clip = r.lines[1];
  // "above" is a limit that is itself excluded, unlike the "min" of a wheel's radius: a length of
  // 0 s is not in range.
  EXPECT_EQ(entry(clip["fields"], "length"),
            json({{"name", "length"}, {"type", "number"}, {"unit", "s"}, {"above", 0}}));
  EXPECT_EQ(entry(clip["fields"], "recipe")["required"], true);
  EXPECT_EQ(entry(clip["fields"], "frequency")["unit"], "Hz");

  json shape = entry(r.lines[2]["fields"], "shape");
  EXPECT_EQ(shape["type"], "one of rect, rounded, circle or icon");
  // The choices come as a list in the same order as in the type text, so a script need not take
  // the sentence apart.
  EXPECT_EQ(shape["choices"], json({"rect", "rounded", "circle", "icon"}));

  const json& mixer = r.lines[3];
  EXPECT_EQ(entry(mixer["fields"], "parameters"), json({{"name", "parameters"},
                                                        {"type", "map of names to number"},
                                                        {"unit", "dB"},
                                                        {"min", -80},
                                                        {"max", 20}}));
  // "makes" tells which further assets come out of a mixer's own entry. It is the counterpart of
  // the group's answer below, which has no file and names its mixer in a field.
  EXPECT_EQ(mixer["makes"], json::parse(R"([{"key": "groups", "kind": "AudioMixerGroup",
                                             "value": "volumeParameter", "parent": "mixer"}])"));

  const json& group = r.lines[4];
  EXPECT_EQ(group["asset"], "mixergroup");
  EXPECT_FALSE(group.contains("file")) << "groups are made inside a mixer's entry";
  EXPECT_EQ(entry(group["fields"], "mixer")["type"], "mixer name");
}

}  // namespace
