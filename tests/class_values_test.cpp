// Class-wide values outlive scenes, so they outlive tests too unless
// something puts them back: one walk of the registry does, for every class.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/levelrun/GameManager.h"
#include "platform/core/ValueJson.h"
#include "session/PlaySelection.h"
#include "session/SaveData.h"
#include "support/GameFixture.h"
#include "support/PhysicsFixture.h"

namespace qv {
namespace {

using nlohmann::json;

/// A static class of the test's own, registered after its values were given.
struct LapSettings {
  static int32_t laps;
  static std::string title;
  static void reflect(ClassBuilder<LapSettings>& r) {
    r.classValue("laps", &LapSettings::laps).classValue("title", &LapSettings::title);
  }
};
int32_t LapSettings::laps = 3;
std::string LapSettings::title = "Sprint";

TEST(ClassWideValues, TheWalkPutsBackWhatEachValueHeldWhenItsClassWasRegistered) {
  static bool registered = false;
  if (!registered) registerStaticClass<LapSettings>("LapSettings", &LapSettings::reflect);
  registered = true;
  LapSettings::laps = 9;
  TypeRegistry::instance().find("LapSettings")->field("title")->set(nullptr, Value("Endurance"));
  TypeRegistry::instance().resetClassValues();
  EXPECT_EQ(LapSettings::laps, 3);
  EXPECT_EQ(LapSettings::title, "Sprint");
}

/// Every class-wide value the registry can put back, as JSON, by CLASS::FIELD.
std::map<std::string, json> classWideValues() {
  std::map<std::string, json> out;
  for (const TypeInfo* t : TypeRegistry::instance().all())
    for (const FieldInfo& f : t->fields)
      if (f.resetToInitial) out[t->name + "::" + f.name] = toJson(f.get(nullptr));
  return out;
}

/// Changes every class-wide value to another of its type, as a test might.
void changeEveryClassWideValue() {
  for (const TypeInfo* t : TypeRegistry::instance().all()) {
    for (const FieldInfo& f : t->fields) {
      if (!f.resetToInitial) continue;
      Value v = f.get(nullptr);
      if (v.is<bool>())
        f.set(nullptr, Value(!v.as<bool>()));
      else if (v.is<int32_t>())
        f.set(nullptr, Value(v.as<int32_t>() + 1));
      else if (v.is<float>())
        f.set(nullptr, Value(v.as<float>() + 1));
      else if (v.is<std::string>())
        f.set(nullptr, Value(v.as<std::string>() + "?"));
    }
  }
}

class FixtureBetweenTests : public GameFixture {};

TEST_F(FixtureBetweenTests, AValueOneTestChangedIsBackWhenTheNextOneStarts) {
  std::map<std::string, json> initial = classWideValues();
  ASSERT_FALSE(initial.empty());
  // What a driving test leaves behind, and what the hand-kept list of this
  // fixture used to miss: the pedals and the gear of the level run.
  ASSERT_EQ(initial.count("GameManager::accelerate"), 1u);
  changeEveryClassWideValue();
  ASSERT_TRUE(GameManager::accelerate);
  ASSERT_NE(classWideValues(), initial);

  TearDown();
  SetUp();  // as the next test starts
  EXPECT_EQ(classWideValues(), initial);
  EXPECT_FALSE(GameManager::accelerate);
  EXPECT_TRUE(GameManager::gear);
}

TEST(PhysicsSceneBetweenTests, AValueOneTestChangedIsBackWhenTheNextSceneIsMade) {
  { test::PhysicsScene first; }
  std::map<std::string, json> initial = classWideValues();
  // The saved game's flag, which this fixture's own list never reset.
  SaveData::is_game_completed = !SaveData::is_game_completed;
  PlaySelection::_current_vehicle += 1;
  ASSERT_NE(classWideValues(), initial);
  test::PhysicsScene next;
  EXPECT_EQ(classWideValues(), initial);
}

}  // namespace
}  // namespace qv
