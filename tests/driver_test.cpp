// The automation driver through the real executable: scripts in, JSON lines out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "support/DriverHarness.h"

namespace {

using nlohmann::json;
using qv::testing::ScriptRun;
using DriverRun = qv::testing::DriverHarness;

TEST_F(DriverRun, LevelStartControlsAndSpeedModesReadBackAsPlayed) {
  // Mode and level are class-wide values, so they can be set before any scene is loaded, and they
  // must be, for the level to start with them. Several paths are read more than once on purpose;
  // the checks below tell those readings apart by their position.
  ScriptRun r = run(R"(# mode 1, level 2, accelerate held
set MainMenu::_current_mode 1
set MainMenu::_current_level 2
load GamePlay
get @LevelNumberSign/0:text
get GameManager._vehicles#Rigidbody.drag
call GameManager._accelerate true
get GameManager::accelerate
seconds 2
get GameManager.secsText:text
# cycle the control schemes: steering -> buttons -> tilt -> steering
call GameManager.ChangeControl
get GameManager::control_type
call GameManager.GetLR 1
seconds 1
get GameManager._current_axis_value
call GameManager.ChangeControl
get GameManager::control_type
get GameManager._HUD/1:active
call GameManager.ChangeControl
get GameManager::control_type
# speed modes: normal -> fast -> turbo -> normal
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
get GameManager.SpeedInfoBar/0:text
call GameManager.AdjustSpeed
get GameManager.Setspeed
get GameManager._vehicles#Rigidbody.drag
pref get speedSet
pref get FirstTime
events
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("@LevelNumberSign/0:text"), "Level <size=125><color=red>2</color></size>");
  // The second argument picks the n-th answer for the same path, from 0. Drag is read four times:
  // 2.5 at the start, 1.5 in fast, 0.75 in turbo and 2.5 again once the cycle closes.
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 0), 2.5);
  EXPECT_EQ(r.get("GameManager::accelerate"), true);
  EXPECT_EQ(r.get("GameManager.secsText:text"), "00:02");
  EXPECT_EQ(r.get("GameManager::control_type", 0), 1);
  // After one second of steering the axis is close to its full 1 but not there yet: 0.975 to 0.985
  // passes, a jump straight to 1 does not.
  EXPECT_NEAR(r.get("GameManager._current_axis_value").get<double>(), 0.98, 0.005);
  EXPECT_EQ(r.get("GameManager::control_type", 1), 2);
  EXPECT_EQ(r.get("GameManager._HUD/1:active"), false);
  EXPECT_EQ(r.get("GameManager::control_type", 2), 0);
  EXPECT_EQ(r.get("GameManager.Setspeed", 0), 1);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 1), 1.5);
  EXPECT_EQ(r.get("GameManager.Setspeed", 1), 2);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 2), 0.75);
  EXPECT_EQ(r.get("GameManager.SpeedInfoBar/0:text"), "TURBO MODE");
  EXPECT_EQ(r.get("GameManager.Setspeed", 2), 0);
  EXPECT_EQ(r.get("GameManager._vehicles#Rigidbody.drag", 3), 2.5);
  EXPECT_EQ(r.pref("speedSet"), 0);
  EXPECT_EQ(r.pref("FirstTime"), 1);
  // `events` answers with a line per event among all the other replies, so the start event is
  // searched for. The contains() test comes first because indexing a const json by a missing key
  // is not allowed.
  bool started = false;
  for (const json& l : r.lines)
    if (l.contains("event") && l["event"] == "level_start1" && l["values"]["level_index"] == 2)
      started = true;
  EXPECT_TRUE(started);
}

TEST_F(DriverRun, EveryCommandIsUnderstood) {
  // The first command that fails ends the run with exit code 1, so exit code 0 at the end proves
  // that each of these lines was accepted. The checks below only cover the commands that have an
  // answer worth comparing.
  ScriptRun r = run(R"(fps 30
load 2
frames 3
seconds 0.5
set @HUD/0:activeSelf false
get @HUD/0:activeSelf
set GameManager._HUD/0:activeSelf true
get GameManager.ControlsUI:childCount
get GameManager.gearImage/1:name
press @ControlButton
get GameManager::control_type
key Space down
axis Vertical 0.5
accel 0.25 0 0
touch 1 began 100 200
frames 1
touch 1 moved 110 200
touch 1 ended 110 200
frames 1
focus off
focus on
pref set "greeting" text "hello world"
pref set lucky int 7
pref set ratio float 0.25
pref get greeting
pref get ratio
pref del lucky
pref get lucky
pref dump
clock 2026-12-24T08:00:00
clock +1.5
log
sounds
get MainMenu::_current_mode
get SaveData::Coins
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  // This reading was taken before the later `set` switched the same kind of object on again
  // through GameManager, so false is right.
  EXPECT_EQ(r.get("@HUD/0:activeSelf"), false);
  EXPECT_EQ(r.get("GameManager.ControlsUI:childCount"), 3);
  EXPECT_EQ(r.get("GameManager.gearImage/1:name"), "GearReverse");
  EXPECT_EQ(r.get("GameManager::control_type"), 1) << "pressing the control button cycles the scheme";
  EXPECT_EQ(r.pref("greeting"), "hello world");
  EXPECT_EQ(r.pref("ratio"), 0.25);
  // Reading a deleted key is no error: the answer is there and its value is null.
  EXPECT_EQ(r.pref("lucky"), nullptr);
  EXPECT_EQ(r.get("MainMenu::_current_mode"), 2);
  EXPECT_EQ(r.get("SaveData::Coins"), 0);
}

TEST_F(DriverRun, TheFirstFailingCommandEndsTheRunWithItsLine) {
  struct Case {
    const char* script;
    int line;
  } cases[] = {
      {"load GamePlay\nget GameManager.noSuchField\nget GameManager.secs\n", 2},
      {"load GamePlay\n\n# comment\npress @PausePanel\n", 4},
      {"bogus command\n", 1},
      {"load Nowhere\n", 1},
      {"get GameManager.secs\n", 1},
      {"load GamePlay\nset GameManager.chances_left \"two\"\n", 2},
      // Dates and steps the clock cannot hold are refused, not wrapped round.
      {"clock 2024-05-01\nclock 2024-05-666666666666601T12:00:00\n", 2},
      {"clock 2024-13-01\n", 1},
      {"clock 2024-05-01T25:00:00\n", 1},
      {"clock +1e300\n", 1},
      {"clock +nan\n", 1},
  };
  for (const auto& c : cases) {
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.exitCode, 1) << c.script;
    ASSERT_FALSE(r.lines.empty()) << c.script;
    EXPECT_TRUE(r.lines.back().contains("error")) << r.lines.back().dump();
    // The error has to be the last reply. Had the run continued past the failing command, a later
    // answer or another line number would stand here.
    EXPECT_EQ(r.lines.back()["line"], c.line) << c.script;
  }
}

TEST_F(DriverRun, StoredProgressSurvivesAProcessRestart) {
  // No command asks for the coins to be saved; they must have reached the data directory by the
  // time the first process ends.
  ScriptRun first = run("pref set coins int 1234\nload GamePlay\n");
  ASSERT_EQ(first.exitCode, 0);
  // The second process shares the fixture's data directory and loads no scene, so SaveData::Coins
  // must come from the store without the help of one.
  ScriptRun second = run("pref get coins\nget SaveData::Coins\n");
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.pref("coins"), 1234);
  EXPECT_EQ(second.get("SaveData::Coins"), 1234);
}

}  // namespace

namespace {

TEST_F(DriverRun, ALevelPlayedToTheFinishPaysAndStores) {
  // Two seconds of driving put time on the clock, then the car is moved to z = 18 and given one
  // second to complete the level. The panel and the totals are read five seconds later, as they
  // are not expected at the moment of finishing.
  ScriptRun r = run(R"(set MainMenu::_current_mode 1
set MainMenu::_current_level 1
load GamePlay
call GameManager._accelerate true
seconds 2
set GameManager._vehicles:position [0, 0.3, 18]
seconds 1
get GameManager.isCompleted
seconds 5
get GameManager._level_complete_panel:active
get GameManager.TotalRewardText:text
get GameManager.TotalCointText:text
pref get coins
pref get levels1
pref get level10
get SaveData::is_game_completed
press @NextButton
seconds 1
get MainMenu::_current_level
get @Level_1_02:name
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("GameManager.isCompleted"), true);
  EXPECT_EQ(r.get("GameManager._level_complete_panel:active"), true);
  EXPECT_EQ(r.get("GameManager.TotalRewardText:text"), "200") << "first completion under 30 s: 50 + 150";
  EXPECT_EQ(r.get("GameManager.TotalCointText:text"), "200");
  // The data directory starts without coins, so the stored sum equals the reward: 0 + 200.
  EXPECT_EQ(r.pref("coins"), 200);
  EXPECT_EQ(r.pref("levels1"), 1);
  // The time is stored as text in the form of the on-screen clock. It stands at two seconds
  // because the finish came within the second after the car was moved.
  EXPECT_EQ(r.pref("level10"), "00:02");
  EXPECT_EQ(r.get("SaveData::is_game_completed"), true);
  // The next button both raises the level number and builds that level, which the object found by
  // name below confirms.
  EXPECT_EQ(r.get("MainMenu::_current_level"), 2);
  EXPECT_EQ(r.get("@Level_1_02:name"), "Level_1_02");
}

TEST_F(DriverRun, HittingPropsUntilNoChanceIsLeftFailsAndTheButtonsNavigate) {
  // Each round puts the car and the cone back to the same places, so the hits do not depend on
  // where the last one pushed them. The cone is taken away after 0.1 s so that it cannot count
  // twice, and two seconds pass before the next hit so that the grace is over.
  ScriptRun r = run(R"(set MainMenu::_current_mode 1
set MainMenu::_current_level 1
load GamePlay
seconds 0.5
# the car back on its start and a cone against its nose, three times, each after the grace
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
set @cone_1:position [-30, 0, 0]
seconds 2
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
set @cone_1:position [-30, 0, 0]
seconds 2
get GameManager.chances_left
set GameManager._vehicles:rotation [0, 0, 0]
set GameManager._vehicles:position [0, 0.05, -20]
set @cone_1:position [0, 0, -17.85]
seconds 0.1
get GameManager.isFailed
seconds 3.5
get GameManager._level_fail_panel:active
sounds
press @FailPanel/1
seconds 0.5
get GameManager.isFailed
get GameManager.secs
press @PauseButton
seconds 0.5
get @PausePanel:active
press @PausePanel/3
seconds 0.5
get MainMenu.enabled
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  // Read after the second hit: no chance is left, but the run fails only with the third one.
  EXPECT_EQ(r.get("GameManager.chances_left"), 0);
  EXPECT_EQ(r.get("GameManager.isFailed", 0), true);
  EXPECT_EQ(r.get("GameManager._level_fail_panel:active"), true);
  EXPECT_EQ(r.get("GameManager.isFailed", 1), false) << "restart builds a fresh run";
  EXPECT_EQ(r.get("@PausePanel:active"), true);
  EXPECT_EQ(r.get("MainMenu.enabled"), true) << "home leads to the menu and its controller";
  int crashes = 0;
  for (const json& l : r.lines)
    if (l.contains("sound") && l["sound"] == "crash") ++crashes;
  // The sounds are listed after all three hits and before the restart, yet exactly one crash may
  // be among them.
  EXPECT_EQ(crashes, 1);
}

}  // namespace

namespace {

TEST_F(DriverRun, TheScriptableAdNetworksAnswerTheAdCommands) {
  // The ad commands play the part of the networks: they report a video as loaded, earned, closed
  // or finished. A frame is run after such reports before their effect is read, including those
  // given while `ad thread` is on.
  ScriptRun r = run(R"(load splash
ad video loaded
frames 1
get _ads_manager.videoLoaded
load MainMenu
pref set coins int 10
call _ads_manager.WatchRewardedAd
ad thread on
ad video earned
ad video closed
ad thread off
frames 1
pref get coins
call _ads_manager.SmallBannerShowTopLeft
frames 1
get _ads_manager.SmallBannerView:active
get _ads_manager.SmallBannerView#BannerInfo.position
call _ads_manager.HideSmallBanner
get _ads_manager.SmallBannerView:activeSelf
ad fallback ready
call _ads_manager.WatchRewardedAd
ad fallback finished
frames 1
pref get coins
log
)");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("_ads_manager.videoLoaded"), true);
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView:active"), true);
  // The banner's place is read from its BannerInfo component, so the test needs no picture of the
  // screen.
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView#BannerInfo.position"), "top-left");
  EXPECT_EQ(r.get("_ads_manager.SmallBannerView:activeSelf"), false);
  // The plain lookup would do for one reading, but here the whole history matters. Only the two
  // `pref get` replies may match, so a payment is never confused with the amount set at the start.
  std::vector<json> coins;
  for (const json& l : r.lines)
    if (l.contains("pref") && l["pref"] == "coins") coins.push_back(l["value"]);
  ASSERT_EQ(coins.size(), 2u);
  // The script stores 10 coins first: 10 + 250 = 260, and the second video brings 260 + 250 = 510.
  // A reward paid twice for earned and closed would give 510 here already.
  EXPECT_EQ(coins[0], 260) << "a video watched in the menu pays 250";
  EXPECT_EQ(coins[1], 510) << "so does a finished fallback video";
}

}  // namespace

namespace {

// Runs the game on a shell command line ("SCRIPT" is replaced by the script
// path and DATA by the data directory) and reads its answers.
ScriptRun runShell(const std::string& dir, const std::string& commandLine) {
  std::string cmd = commandLine;
  // Replaces every occurrence and searches from the start each time. The inserted text must
  // therefore not contain the word it replaces, or the loop would never end; this goes for the
  // test directory's path too.
  auto replace = [&](const std::string& what, const std::string& with) {
    for (size_t at; (at = cmd.find(what)) != std::string::npos;) cmd.replace(at, what.size(), with);
  };
  // The binary is always started with --headless, so the command lines in the tests leave it out.
  replace("GAME", std::string(QUORVEL_BINARY) + " --headless");
  replace("DATA", dir + "/data");
  replace("SCRIPT", dir + "/script.qvs");
  // Only standard output is parsed, so messages on stderr go to a file. Being added at the very
  // end, the redirection belongs to the last command of a pipeline, which is the game in "head ...
  // | GAME ...".
  cmd += " 2>" + dir + "/stderr.txt";
  ScriptRun r;
  // popen hands the line to a shell, which is what makes pipes and `timeout` usable in the cases.
  FILE* p = popen(cmd.c_str(), "r");
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  // Output is read to its end before this wait; a game blocked on a full pipe would otherwise
  // never exit.
  int status = pclose(p);
  // The status is that of the last command in the line. A shell that was ended by a signal has no
  // exit code and shows as -1, which equals none of the expected values.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // For a last line without a newline `end` is npos; substr then cuts at the end of the text,
    // and the break below leaves the loop.
    std::string line = all.substr(start, end - start);
    if (!line.empty()) {
      // With exceptions off, a line that is not JSON comes back as discarded. It is kept as an
      // entry holding just its length, so the count of lines stays right and a failing test does
      // not print megabytes.
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      r.lines.push_back(j.is_discarded() ? nlohmann::json{{"unparsable", line.size()}} : j);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return r;
}

void writeScript(const std::string& dir, const std::string& text) {
  // Binary mode writes the bytes as given, which the tests with bad UTF-8 rely on. The stream is a
  // temporary and closes at the end of this statement, so the file is complete before the game is
  // started.
  std::ofstream(dir + "/script.qvs", std::ios::binary) << text;
}

std::vector<std::string> logLines(const ScriptRun& r) {
  std::vector<std::string> out;
  // Replies without a "log" key are skipped, so the log's own lines can be counted whatever else
  // the script printed.
  for (const json& l : r.lines)
    if (l.contains("log")) out.push_back(l["log"]);
  return out;
}

// A script line is read up to a limit and no further: a line with no end
// (a file of zeros) ends the run with one short error instead of growing.
TEST_F(DriverRun, ALineLongerThanTheLimitEndsTheRunWithOneShortError) {
  struct Case {
    const char* name;
    std::string command;
    int line;
  } cases[] = {
      {"zeros", "head -c 16777216 /dev/zero | GAME --script - --data-dir DATA", 1},
      {"long line after good ones", "GAME --script SCRIPT --data-dir DATA", 3},
  };
  writeScript(dir, "fps 30\nframes 1\nget " + std::string(3 << 20, 'x') + "\nframes 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun r = runShell(dir, c.command);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    ASSERT_TRUE(r.lines[0].contains("error")) << r.lines[0].dump().substr(0, 200);
    const std::string error = r.lines[0]["error"];
    EXPECT_NE(error.find("longer than"), std::string::npos) << error.substr(0, 200);
    // The error may not repeat the line it complains about; a bound of 200 characters rules that
    // out.
    EXPECT_LT(error.size(), 200u);
    EXPECT_EQ(r.lines[0]["line"], c.line);
  }
}

// Bytes that are not UTF-8 reach the replies from the script, the log or a
// stored text; each reply shows them as U+FFFD and the run goes on or ends
// with its error as usual.
TEST_F(DriverRun, BytesThatAreNotUtf8AreRepliedAsReplacementCharacters) {
  // 0xE9 opens a sequence of three bytes in UTF-8, and here nothing follows it, so the text is
  // invalid.
  const std::string bad = "caf\xe9";
  // EF BF BD is U+FFFD in UTF-8: one replacement character for the one bad byte.
  const std::string shown = "caf\xef\xbf\xbd";
  {
    // A text stored by something other than this game.
    std::filesystem::create_directories(dir + "/data");
    qv::Log log;
    log.echoToStderr = false;
    // The store lives only in this block. It has to be closed before the game starts, since a copy
    // that finds the directory held by another does not write.
    auto store = qv::PreferenceStore::openFile(dir + "/data/prefs.db", &log);
    store->setString("player", "ann");
    store->flush();
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/data/prefs.db").c_str(), &db), SQLITE_OK);
    // The bad text is put in by SQL, past the store's own interface. The blob 63 61 66 E9 is "caf"
    // and the lone 0xE9, and SQLite's CAST to TEXT does not check the encoding.
    EXPECT_EQ(
        sqlite3_exec(db, "UPDATE prefs SET value = CAST(X'636166E9' AS TEXT)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  // Both reads answer and the run goes on; the third command would store a bad key and ends it.
  // That gives three lines and exit code 1.
  writeScript(dir, "pref dump\npref get player\npref set \"" + bad + "\" int 1\n");
  ScriptRun r = runShell(dir, "GAME --script SCRIPT --data-dir DATA");
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0]["prefs"]["player"], shown);
  EXPECT_EQ(r.lines[1]["value"], shown);
  EXPECT_EQ(r.lines[2]["line"], 3) << "a key that is not UTF-8 is refused";

  writeScript(dir, "pref set name text \"" + bad + "\"\n");
  r = runShell(dir, "GAME --script SCRIPT --data-dir DATA");
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0]["line"], 1) << "a text that is not UTF-8 is refused";

  writeScript(dir, "load MainMenu\nget @" + bad + "\n");
  r = runShell(dir, "GAME --script SCRIPT --data-dir DATA");
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  // A bad name is looked up like any other and simply not found, so the ordinary message appears,
  // with the byte replaced.
  EXPECT_EQ(r.lines[0]["error"], "no active object named '" + shown + "'");
}

// A FIFO in the place of the store or the analytics file would hold the game
// in open() for ever; each is refused with one line and the game plays on.
TEST_F(DriverRun, FifosInPlaceOfTheDataFilesAreRefusedWithOneLineEach) {
  std::filesystem::create_directories(dir + "/data");
  // Opening a FIFO waits until the other end is opened too, and no process here ever does that.
  ASSERT_EQ(mkfifo((dir + "/data/prefs.db").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/data/analytics.jsonl").c_str(), 0644), 0);
  // Coins are set and then two scenes are loaded before they are read, so the value must survive
  // scene changes without a store behind it. The repeated loads also give a repeated warning the
  // chance to show up.
  writeScript(dir,
              "set MainMenu::_current_level 1\nload GamePlay\nset SaveData::Coins 5\nload MainMenu\n"
              "load GamePlay\nget SaveData::Coins\nlog\n");
  // `timeout` turns a hang into exit code 124 after 60 seconds, so the test fails instead of
  // blocking the suite.
  ScriptRun r = runShell(dir, "timeout 60 GAME --script SCRIPT --data-dir DATA");
  ASSERT_EQ(r.exitCode, 0) << "124 means the game hung";
  EXPECT_EQ(r.get("SaveData::Coins"), 5);
  int prefsLines = 0, analyticsLines = 0;
  for (const std::string& l : logLines(r)) {
    // The comparison yields 0 or 1 and is added up. Both phrases must be in one line, so other
    // messages about the same file are not counted.
    prefsLines +=
        l.find("Preference store") != std::string::npos && l.find("not a regular file") != std::string::npos;
    analyticsLines +=
        l.find("Analytics") != std::string::npos && l.find("not a regular file") != std::string::npos;
  }
  EXPECT_EQ(prefsLines, 1);
  EXPECT_EQ(analyticsLines, 1);
}

// While one copy of the game holds the data directory, a second one runs,
// says so once, and leaves the saved progress as the first one keeps it.
TEST_F(DriverRun, ASecondCopyOnTheSameDataDirectoryPlaysOnWithoutWriting) {
  std::filesystem::create_directories(dir + "/data");
  qv::Log log;
  log.echoToStderr = false;
  // The test process itself plays the first copy: it keeps this store open while the game runs.
  auto first = qv::PreferenceStore::openFile(dir + "/data/prefs.db", &log);
  first->setInt("levels1", 6);
  first->setInt("coins", 900);
  first->flush();

  // The script changes progress in both ways, through SaveData and through `pref set`, so neither
  // can slip past the block on writing.
  writeScript(dir,
              "get SaveData::Coins\nset SaveData::Coins 10\npref set levels1 int 1\nload MainMenu\n"
              "get SaveData::Coins\nlog\n");
  ScriptRun r = runShell(dir, "GAME --script SCRIPT --data-dir DATA");
  ASSERT_EQ(r.exitCode, 0) << r.lines.back().dump();
  EXPECT_EQ(r.get("SaveData::Coins", 0), 900) << "the second copy shows the saved progress";
  EXPECT_EQ(r.get("SaveData::Coins", 1), 10) << "and plays on with its own values";
  int lines = 0;
  for (const std::string& l : logLines(r)) lines += l.find("another copy") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // The first copy lets go of the directory here; the store could not be opened as its only holder
  // before that.
  first.reset();

  auto reopened = qv::PreferenceStore::openFile(dir + "/data/prefs.db", &log);
  // The values of the first copy are still there: 6 and not the second copy's 1, 900 and not its
  // 10.
  EXPECT_EQ(reopened->getInt("levels1"), 6);
  EXPECT_EQ(reopened->getInt("coins"), 900);
  EXPECT_TRUE(log.all().empty());
  // Closed again so that the next run of the game finds the directory free.
  reopened.reset();

  // Once the first copy is gone, the next one writes as usual.
  writeScript(dir, "set SaveData::Coins 11\nlog\n");
  r = runShell(dir, "GAME --script SCRIPT --data-dir DATA");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_TRUE(logLines(r).empty());
  // The store opened here is a temporary and is closed again at the end of the statement.
  EXPECT_EQ(qv::PreferenceStore::openFile(dir + "/data/prefs.db", &log)->getInt("coins"), 11);
}

// Commands that would advance the game without end are refused.
TEST_F(DriverRun, FrameCountsBeyondTheLimitAreRefusedRatherThanRun) {
  // 2147483648 is 2^31, one more than a 32-bit int can hold. The other scripts cover counts that
  // fit but are far too large, a long time, frame rates that are huge or tiny, values that are not
  // numbers, and digits with letters after them.
  for (const char* script :
       {"frames 2147483648\n", "frames 900000000\n", "seconds 1e12\n", "fps 1e30\nseconds 100\n",
        "fps 0.000001\n", "fps nan\n", "seconds nan\n", "frames 12abc\n"}) {
    SCOPED_TRACE(script);
    writeScript(dir, script);
    ScriptRun r = runShell(dir, "timeout 60 GAME --script SCRIPT --data-dir DATA");
    EXPECT_EQ(r.exitCode, 1) << "124 means the game ran the frames";
    ASSERT_FALSE(r.lines.empty());
    // Only an error as the last reply is asked for, not its line: in the script with `fps 1e30`
    // either of the two commands may be the one refused.
    EXPECT_TRUE(r.lines.back().contains("error")) << r.lines.back().dump();
  }
}

}  // namespace
