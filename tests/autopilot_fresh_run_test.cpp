// A run does not depend on what was played before it in the same process.
// A player who plays one level after another in the same game gets the
// physics of a player who starts on the second; a new game made after
// another (the many-level autopilot, the tests) starts as a new process
// would. Each case compares the second run with the same run in a fresh
// game, bit for bit: its outcome, where the car ends, and where it is after
// a fixed stretch of driving.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/AutopilotLevels.h"
#include "game/autopilot/Autopilot.h"
#include "game/replay/ReplaySession.h"
#include "platform/content/ContentLibrary.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

struct Drive {
  int mode, level, car;
  float speedScale, inputDelay_s;
  float stopAfter_s;  ///< 0: to the end of the level

  AutopilotRunOptions options() const {
    AutopilotRunOptions o;
    o.car = car;
    o.perturbation.speedScale = speedScale;
    o.perturbation.inputDelay_s = inputDelay_s;
    o.stopAfter_s = stopAfter_s;
    return o;
  }
};

/// A drive of the level that follows `before`, in the same game.
struct AfterCase {
  const char* name;
  Drive before, after;
  bool viaMenu = false;  ///< back to the main menu for a while in between, as a player goes
};

void PrintTo(const AfterCase& c, std::ostream* os) {
  *os << c.name;
}

std::unique_ptr<Game> newGame() {
  resetClassWideValues();
  return makeHeadlessGame();
}

AutopilotResult drive(Game& game, const Drive& d) {
  return runAutopilot(game.runtime(), d.mode, d.level, d.options());
}

bool sameBits(Vec3 a, Vec3 b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameBits(Quat a, Quat b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

/// What must not depend on the history: coins may (a level paid once pays
/// less again, and progress stays by design), the physics may not.
void expectSameRun(const AutopilotResult& fresh, const AutopilotResult& later) {
  EXPECT_EQ(later.completed, fresh.completed);
  EXPECT_EQ(later.failed, fresh.failed);
  EXPECT_EQ(later.seconds, fresh.seconds);
  EXPECT_EQ(later.chancesUsed, fresh.chancesUsed);
  EXPECT_EQ(later.simulated, fresh.simulated);
  EXPECT_TRUE(sameBits(later.carPosition, fresh.carPosition))
      << "car at (" << later.carPosition.x << ", " << later.carPosition.y << ", " << later.carPosition.z
      << "), fresh (" << fresh.carPosition.x << ", " << fresh.carPosition.y << ", " << fresh.carPosition.z
      << ")";
  EXPECT_TRUE(sameBits(later.carRotation, fresh.carRotation));
}

class AutopilotAfterAnotherRun : public ::testing::TestWithParam<AfterCase> {};

TEST_P(AutopilotAfterAnotherRun, DrivesAsInAFreshGame) {
  const AfterCase& c = GetParam();
  Drive firstStretch = c.after;
  firstStretch.stopAfter_s = 6;
  AutopilotResult fresh, freshStretch;
  {
    std::unique_ptr<Game> game = newGame();
    fresh = drive(*game, c.after);
  }
  {
    std::unique_ptr<Game> game = newGame();
    freshStretch = drive(*game, firstStretch);
  }
  ASSERT_TRUE(fresh.completed) << fresh.json();

  // As a player does: one run, then the next level in the same game.
  std::unique_ptr<Game> game = newGame();
  AutopilotResult before = drive(*game, c.before);
  SCOPED_TRACE("after " + before.json());
  if (c.viaMenu) {
    Runtime& rt = game->runtime();
    rt.loadSceneNow(rt.sceneIndex("MainMenu"));
    for (int i = 0; i < 150; ++i) rt.frame(1.0f / 60.0f);
    ASSERT_EQ(rt.activeSceneName(), "MainMenu");
  }
  {
    SCOPED_TRACE("its first 6 s");
    expectSameRun(freshStretch, drive(*game, firstStretch));
  }
  {
    SCOPED_TRACE("the whole run, after its first 6 s were driven once");
    expectSameRun(fresh, drive(*game, c.after));
  }
}

// Levels left mid-drive (pedal held, a delayed press on its way, the fixed
// step's phase anywhere) and finished ones; the same level again (its best
// run now rides along as a ghost); both modes; moving platforms and gates;
// the main menu (its garage, its own physics) between two levels.
const AfterCase kAfterCases[] = {
    {"finished_1_02_then_1_03", {1, 2, 0, 1, 0, 0}, {1, 3, 0, 1, 0, 0}},
    {"left_1_05_after_3s_then_1_05_again", {1, 5, 13, 1.1f, 0.06f, 3.35f}, {1, 5, 13, 1.1f, 0.06f, 0}},
    {"finished_2_07_then_1_16_slow_late", {2, 7, 14, 1, 0, 0}, {1, 16, 1, 0.9f, 0.06f, 0}},
    {"left_1_10_on_the_turntable_then_2_20", {1, 10, 0, 1, 0, 12.55f}, {2, 20, 14, 1.1f, 0.06f, 0}},
    {"left_2_12_mid_turn_then_2_12_in_another_car", {2, 12, 14, 0.9f, 0.06f, 9.12f}, {2, 12, 1, 1, 0, 0}},
    {"finished_1_04_then_the_menu_then_2_09", {1, 4, 13, 1, 0, 0}, {2, 9, 13, 1.1f, 0.06f, 0}, true},
    {"left_2_03_then_the_menu_then_1_01", {2, 3, 0, 1, 0.06f, 4.45f}, {1, 1, 14, 1, 0, 0}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutopilotAfterAnotherRun, ::testing::ValuesIn(kAfterCases),
                         [](const ::testing::TestParamInfo<AfterCase>& param) { return param.param.name; });

TEST(AutopilotInANewGame, AReplayTheLastGameArmedDoesNotTakeOverTheNextGamesRun) {
  // A replay asked for just before its game closed would replay in the
  // next game made in the process, on whatever level that one plays.
  const Drive next{1, 3, 0, 1, 0, 0};
  AutopilotResult fresh;
  {
    std::unique_ptr<Game> game = newGame();
    fresh = drive(*game, next);
  }
  {
    std::unique_ptr<Game> game = newGame();
    AutopilotResult recorded = drive(*game, {2, 5, 14, 1, 0, 0});
    ASSERT_TRUE(recorded.completed);
    const Recording* rec = replay::lastRecording();
    ASSERT_NE(rec, nullptr);
    replay::startReplay(game->runtime(), *rec, false, false);  // the load would come at the frame's end
  }
  std::unique_ptr<Game> game = newGame();
  EXPECT_EQ(replay::lastRecording(), nullptr) << "the last game's recording";
  AutopilotResult later = drive(*game, next);
  EXPECT_FALSE(replay::replaying());
  expectSameRun(fresh, later);
}

// A run that starts with no game open (a bare runtime, as some tests and
// tools use) once read the closed game's freed content to hash it.
TEST(AutopilotInANewGame, AGameThatClosedLeavesNoContentBehind) {
  {
    std::unique_ptr<Game> game = newGame();
    ASSERT_NE(ContentLibrary::active(), nullptr);
  }
  EXPECT_EQ(ContentLibrary::active(), nullptr);
}

TEST(AutopilotInANewGame, TheLevelListPrintsForEachLevelTheLineOfItsOwnFreshRun) {
  const std::vector<LevelChoice> levels = {{1, 10}, {2, 12}, {1, 10}, {1, 2}};
  std::vector<std::string> singles;
  for (const LevelChoice& l : levels) {
    std::unique_ptr<Game> game = newGame();
    singles.push_back(runAutopilot(game->runtime(), l.mode, l.level).json());
  }
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  resetClassWideValues();
  EXPECT_TRUE(runAutopilotLevels(std::make_unique<Game>(opts), opts, levels, out));
  std::rewind(out);
  char line[512];
  for (size_t i = 0; i < levels.size(); ++i) {
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr) << "line " << i;
    EXPECT_EQ(std::string(line), singles[i] + "\n") << "level " << levels[i].mode << ":" << levels[i].level;
  }
  std::fclose(out);
}

}  // namespace
}  // namespace qv
