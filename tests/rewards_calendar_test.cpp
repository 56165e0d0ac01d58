// The reward calendar on the shipped menu: eight days, the first paying
// coins and the eighth handing over car 11, with its test panel.
#include <gtest/gtest.h>

#include <climits>

#include "menu/DailyRewardsInterface.h"
#include "menu/DateTimeExtension.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Stores a past claim in the preferences, pins the fake device clock, loads the real menu scene,
// and then checks the reward panel, the coins and the stored keys. Control runs from
// `claimedBefore()` or empty storage, through `open()`, to clicks on the panel's own buttons.
// Preferences and the log outlive a menu reload, so one test can open the menu repeatedly and
// watch how the saved claim is read back. The storage must be written before `open()`, because the
// calendar works out the available day as the menu starts.
LocalTime at(const char* text) {
  // The optional is dereferenced unchecked, so the argument must be a well-formed "yyyy-mm-dd
  // hh:mm:ss" literal.
  return *parseLocalDateTime(text);
}
const LocalTime kT0 = at("2024-05-01 12:00:00");

class Calendar : public GameFixture {
 protected:
  // The base fixture goes first, since the device service is reached through the runtime. The
  // clock is pinned before a scene loads, so the first `open()` of a test reads exactly kT0.
  void SetUp() override {
    GameFixture::SetUp();
    rt().services.device->setClock(kT0);
  }
  // Loads the scene at once and runs the pending starts, so the day is already decided on return
  // and no frame has passed. Each call builds a new menu: use the reference it returns and drop
  // the earlier ones.
  DailyRewardsInterface& open() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    auto* ui = rt().findObjectOfType<DailyRewardsInterface>();
    EXPECT_NE(ui, nullptr);
    return *ui;
  }
  /// Storage as if day `day` had been claimed `hoursAgo` hours before kT0.
  void claimedBefore(int day, double hoursAgo) {
    prefs().setInt("LastReward", day);
    // The hours become whole microseconds, so 47.99 stays just under two days. A negative value
    // puts the claim after kT0: -12 stores midnight of 2 May, as if the clock had since been set
    // back.
    prefs().setString("LastRewardTime",
                      formatRoundTripTime(kT0 + TimeSpan{-static_cast<int64_t>(hoursAgo * kMicrosPerHour)}));
  }
  void click(const Ref<Button>& b) { b->click(); }
  bool shown(const Ref<Button>& b) { return b->gameObject()->activeSelf(); }
  // Days count from 1 and cells from 0, so day 8 is cell 7.
  Color cellColour(DailyRewardsInterface& ui, int day) {
    return ui.dailyRewardsUI[day - 1]->imageRewardBackground->color;
  }
  // Counts matching lines in the whole log, each line once. The log keeps growing through a test,
  // so loops compare the count with one taken earlier.
  int logLinesWith(const std::string& fragment) {
    int n = 0;
    for (const auto& l : log().all()) n += l.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  static std::string comeBack(const char* left) {
    return std::string("Come back in <size=45><color=orange>") + left +
           "</color></size> for your next reward";
  }
};

TEST_F(Calendar, EmptyStorageOpensDayOneAndAClaimPaysItAndCloses) {
  DailyRewardsInterface& ui = open();
  DailyRewards& cal = *ui.dailyRewards;
  ASSERT_EQ(cal.rewards.size(), 8u);
  EXPECT_EQ(cal.rewards[0]->prefsName, "coins");
  EXPECT_EQ(cal.rewards[7]->prefsName, "vehicle11");
  EXPECT_EQ(cal.rewards[7]->reward, 0);
  EXPECT_EQ(cal.availableReward, 1);
  EXPECT_TRUE(ui.canvas->activeSelf());
  EXPECT_TRUE(shown(ui.buttonClaim));
  EXPECT_FALSE(shown(ui.buttonClose));
  EXPECT_EQ(ui.textTimeDue->text, "You can claim your reward!");
  ASSERT_EQ(ui.dailyRewardsUI.size(), 8u);
  EXPECT_EQ(ui.dailyRewardsUI[0]->textDay->text, "Day 1");
  EXPECT_EQ(ui.dailyRewardsUI[0]->textReward->text, "100 Coins");
  EXPECT_EQ(ui.dailyRewardsUI[7]->textDay->text, "Day 8");
  EXPECT_EQ(ui.dailyRewardsUI[7]->textReward->text, "Classic car");
  // The car's picture is doubled while the car is not owned; with `vehicle11` already set, the
  // same cell has scale 1.
  EXPECT_EQ(ui.dailyRewardsUI[7]->imageReward->gameObject()->localScale(), Vec3(2, 2, 2));
  EXPECT_EQ(cellColour(ui, 1), ui.dailyRewardsUI[0]->colorClaim);
  EXPECT_EQ(cellColour(ui, 2), ui.dailyRewardsUI[1]->colorUnclaimed);

  click(ui.buttonClaim);
  EXPECT_EQ(prefs().getInt("coins"), 100);
  EXPECT_EQ(prefs().getInt("LastReward"), 1);
  // No frame has run since the menu started, so the calendar's clock still equals kT0 to the
  // microsecond.
  EXPECT_EQ(prefs().getString("LastRewardTime"), formatRoundTripTime(kT0));
  EXPECT_EQ(prefs().getInt("DebugTime"), 0);
  EXPECT_FALSE(ui.canvas->activeSelf());
  EXPECT_EQ(ui.textReward->text, "You got 100 Coins!");
  EXPECT_EQ(cal.availableReward, 0);
  EXPECT_EQ(cellColour(ui, 1), ui.dailyRewardsUI[0]->colorClaimed);
  EXPECT_FALSE(shown(ui.buttonClaim));
  EXPECT_TRUE(shown(ui.buttonClose));

  // A second claim the same day stores nothing.
  cal.ClaimPrize();
  EXPECT_EQ(logLinesWith("Error! The player is trying to claim the same reward twice."), 1);
  EXPECT_EQ(prefs().getInt("coins"), 100);
}

// Pins the edges of the claim window: under 24 h nothing opens, from 24 h up to but not including
// 48 h the next day does, and from 48 h the row falls back to day 1.
TEST_F(Calendar, HoursSinceTheLastClaimDecideTheDay) {
  struct Case {
    double hoursAgo;
    int available;
    // Whether the panel opens by itself at menu start, which happens just when a day can be
    // claimed.
    bool canvas;
  } cases[] = {{23, 0, false},
               {24, 2, true},
               {47.99, 2, true},
               {48, 1, true},
               {100, 1, true},
               // A clock set back before the claim opens no day, however far.
               {-12, 0, false},
               {-30, 0, false},
               {-100, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hoursAgo);
    claimedBefore(1, c.hoursAgo);
    DailyRewardsInterface& ui = open();
    EXPECT_EQ(ui.dailyRewards->availableReward, c.available);
    EXPECT_EQ(ui.canvas->activeSelf(), c.canvas);
    EXPECT_EQ(ui.readyToClaim, c.available > 0);
    EXPECT_EQ(prefs().getInt("LastReward"), 1) << "the store keeps the old day until a claim";
    if (c.available == 2) {
      EXPECT_EQ(cellColour(ui, 1), ui.dailyRewardsUI[0]->colorClaimed);
      EXPECT_EQ(cellColour(ui, 2), ui.dailyRewardsUI[1]->colorClaim);
    }
    if (c.available == 1) {
      // Only the calendar's memory is reset: 0 there makes day 1 the next one, while the
      // preference still holds 1.
      EXPECT_EQ(ui.dailyRewards->lastReward, 0) << "the streak is lost";
    }
  }
}

TEST_F(Calendar, TwentyThreeHoursAfterAClaimItCountsDownTheLastHourInRealTime) {
  claimedBefore(1, 23);
  DailyRewardsInterface& ui = open();
  // 24 h less the 23 h already gone leaves exactly one hour.
  EXPECT_EQ(ui.textTimeDue->text, comeBack("01:00:00"));
  rt().time.timeScale = 0;  // a paused game still counts down
  seconds(1.5f);
  // 3600 - 1.5 leaves 3598.5 s, and the fraction is dropped, which gives 00:59:58 and not
  // 00:59:59.
  EXPECT_EQ(ui.textTimeDue->text, comeBack("00:59:58"));
  // The calendar's own clock reaching the day opens it without a restart.
  ui.dailyRewards->now = ui.dailyRewards->now + TimeSpan{3600 * kMicrosPerSecond};
  frames(1);
  // The claim is now 24 h and 1.5 s old, inside the window for day 2, and a single frame was
  // enough to notice it.
  EXPECT_EQ(ui.dailyRewards->availableReward, 2);
  EXPECT_TRUE(shown(ui.buttonClaim));
  EXPECT_EQ(ui.textTimeDue->text, "You can claim your reward!");
}

TEST_F(Calendar, ResumingTheAppReadsTheDeviceClockAgain) {
  claimedBefore(1, 1);
  DailyRewardsInterface& ui = open();
  EXPECT_EQ(ui.dailyRewards->availableReward, 0);
  // Makes the claim 25 h old on the device. The running calendar counts on a clock of its own, so
  // the pause and resume below are what bring the new time in.
  rt().services.device->advanceClock(24 * 3600.0);
  rt().setPaused(true);
  rt().setPaused(false);
  frames(1);
  EXPECT_EQ(ui.dailyRewards->availableReward, 2);
  EXPECT_TRUE(ui.readyToClaim);
}

TEST_F(Calendar, ADayAfterDayStreakReachesTheCarAndTheOneOffPaysOnlyOnce) {
  DailyRewardsInterface& ui = open();
  // Adds up to 4350 for days 1 to 7. Day 8 adds no coins in either cycle, because the menu is not
  // reloaded after the car is won and the cell goes on offering the car.
  const int coinsPerCycle = 100 + 200 + 300 + 500 + 750 + 1000 + 1500;
  for (int cycle = 1; cycle <= 2; ++cycle) {
    for (int day = 1; day <= 8; ++day) {
      SCOPED_TRACE("cycle " + std::to_string(cycle) + " day " + std::to_string(day));
      // The first claim needs no step, as empty storage opens day 1. Later claims need one each,
      // and the step after day 8 wraps round to day 1.
      if (cycle > 1 || day > 1) click(ui.buttonAdvanceDay);
      ASSERT_EQ(ui.dailyRewards->availableReward, day);
      click(ui.buttonClaim);
      EXPECT_EQ(prefs().getInt("LastReward"), day);
      // The offset is kept in hours and grows by 24 a step: 0 at the first claim, 8 * 24 = 192 at
      // day 1 of the second cycle, 15 * 24 = 360 at the end.
      EXPECT_EQ(prefs().getInt("DebugTime"), ((cycle - 1) * 8 + day - 1) * 24);
    }
    EXPECT_EQ(prefs().getInt("coins"), cycle * coinsPerCycle);
    EXPECT_EQ(prefs().getInt("vehicle11"), 1) << "an amount of 0 sets the key to 1, however often";
    EXPECT_TRUE(ui.is8Day);
    EXPECT_EQ(ui.textReward->text, "You got Classic car!");
    // Shown large while the car was not owned yet.
    EXPECT_EQ(ui.imageReward->gameObject()->localScale().x, cycle == 1 ? 3.0f : 1.0f);
  }
}

// Ownership is stored before the menu starts, so the eighth cell offers coins from the outset. A
// claim of day 7 made 25 h ago puts day 8 inside its window.
TEST_F(Calendar, TheEighthDayPaysFiveThousandCoinsWhenCarElevenIsOwned) {
  prefs().setInt("vehicle11", 1);
  claimedBefore(7, 25);
  DailyRewardsInterface& ui = open();
  EXPECT_EQ(ui.dailyRewards->availableReward, 8);
  EXPECT_EQ(ui.dailyRewardsUI[7]->textReward->text, "5000 Coins");
  EXPECT_EQ(ui.dailyRewardsUI[7]->imageReward->gameObject()->localScale().x, 1.0f);
  click(ui.buttonClaim);
  EXPECT_EQ(prefs().getInt("coins"), 5000);
  EXPECT_EQ(prefs().getInt("vehicle11"), 1);
  EXPECT_EQ(ui.textReward->text, "You got 5000 Coins!");
}

TEST_F(Calendar, ClosingAfterTheEighthDayStartsANewRowOnTheNextDay) {
  claimedBefore(7, 25);
  DailyRewardsInterface& ui = open();
  click(ui.buttonClaim);
  EXPECT_TRUE(ui.is8Day);
  const std::string claimTime = prefs().getString("LastRewardTime");
  // Claiming closed the panel, so it has to be opened again before its close button can be used.
  find("CalendarButton")->getComponent<Button>()->click();
  EXPECT_TRUE(ui.canvas->activeSelf());
  ASSERT_TRUE(shown(ui.buttonClose));
  click(ui.buttonClose);
  EXPECT_FALSE(ui.canvas->activeSelf());
  EXPECT_FALSE(ui.is8Day);
  // The reset after closing is delayed by about a second: the key is still there at 0.9 s and gone
  // at 1.1 s.
  seconds(0.9f);
  EXPECT_EQ(prefs().getInt("LastReward"), 8);
  seconds(0.2f);
  EXPECT_FALSE(prefs().hasKey("LastReward")) << "the row starts again";
  // Keeping the claim time is what holds day 1 back. If it were deleted along with the day,
  // storage would look empty and day 1 would open at once.
  EXPECT_EQ(prefs().getString("LastRewardTime"), claimTime) << "from the day-8 claim";
  EXPECT_EQ(ui.dailyRewards->availableReward, 0) << "not the same day";
  EXPECT_FALSE(shown(ui.buttonClaim));
  EXPECT_EQ(cellColour(ui, 8), ui.dailyRewardsUI[7]->colorUnclaimed);
  EXPECT_EQ(ui.textTimeDue->text.rfind("Come back in", 0), 0u) << ui.textTimeDue->text;

  // Neither opening the calendar again nor restarting the menu opens day 1 that day.
  find("CalendarButton")->getComponent<Button>()->click();
  click(ui.buttonClose);
  // Waits longer than the delayed reset takes, so a second one, if started by this close, would
  // show.
  seconds(1.5f);
  EXPECT_EQ(ui.dailyRewards->availableReward, 0);
  DailyRewardsInterface& again = open();
  EXPECT_EQ(again.dailyRewards->availableReward, 0);
  EXPECT_FALSE(again.canvas->activeSelf());
  click(again.buttonClose);
  seconds(1.5f);
  EXPECT_EQ(again.dailyRewards->availableReward, 0);

  // The next day, day 1 of the new row.
  rt().services.device->advanceClock(24 * 3600.0);
  DailyRewardsInterface& nextDay = open();
  EXPECT_EQ(nextDay.dailyRewards->availableReward, 1);
  EXPECT_TRUE(nextDay.canvas->activeSelf());
  // Compared as a difference, so the check holds whatever the balance was before day 1 is paid.
  int coins = prefs().getInt("coins");
  click(nextDay.buttonClaim);
  EXPECT_EQ(prefs().getInt("coins"), coins + 100);
  EXPECT_EQ(prefs().getInt("LastReward"), 1);
}

// The steps add up, so the clock stands at -30, 0, -30, 0, -50 and 0 h from the claim. Judging by
// the size of the gap alone would open day 2 at -30 h and day 1 at -50 h.
TEST_F(Calendar, SwitchingTheClockBackAndForthPaysOneClaimADay) {
  DailyRewardsInterface* ui = &open();
  click(ui->buttonClaim);
  ASSERT_EQ(prefs().getInt("coins"), 100);
  // Back and forth across more than a day, in the running menu (the app
  // resumes after each change) and on a fresh menu start.
  for (double hours : {-30.0, 30.0, -30.0, 30.0, -50.0, 50.0}) {
    SCOPED_TRACE(hours);
    rt().services.device->advanceClock(hours * 3600.0);
    rt().setPaused(true);
    rt().setPaused(false);
    frames(2);
    EXPECT_EQ(ui->dailyRewards->availableReward, 0);
    EXPECT_FALSE(shown(ui->buttonClaim));
    // The pointer moves to the new menu, so the next pass resumes the one that is really running.
    ui = &open();
    EXPECT_EQ(ui->dailyRewards->availableReward, 0);
    EXPECT_FALSE(ui->canvas->activeSelf());
  }
  EXPECT_EQ(prefs().getInt("coins"), 100);
  EXPECT_EQ(prefs().getInt("LastReward"), 1);
  // The real next day still opens day 2.
  rt().services.device->advanceClock(24 * 3600.0);
  // The steps above cancel out, so this is exactly 24 h after the only claim.
  EXPECT_EQ(open().dailyRewards->availableReward, 2);
}

// A stored day above 8 counts as 8, whose successor is day 1, and one below 0 counts as 0, which
// also leads to day 1. The extremes matter because adding 1 to INT_MAX would overflow.
TEST_F(Calendar, ImpossibleStoredDaysAreReadAsTheNearestDayAndReportedOnce) {
  struct Case {
    int32_t stored;
    double hoursAgo;
    int available;
  } cases[] = {{INT_MAX, 25, 1},  // past the last day: the row starts again
               {9, 25, 1},
               {INT_MAX, 10, 0},  // the same day: nothing, and no churn
               {-1, 25, 1},       // before day 1: day 1 next
               {INT_MIN, 25, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " at " + std::to_string(c.hoursAgo) + " h");
    claimedBefore(c.stored, c.hoursAgo);
    int reports = logLinesWith("\"LastReward\"");
    DailyRewardsInterface& ui = open();
    // Taken after the start, so the lines logged while opening do not count and only the 60 frames
    // are measured.
    int checks = logLinesWith(" Last claim was ");
    frames(60);
    EXPECT_EQ(ui.dailyRewards->availableReward, c.available);
    EXPECT_EQ(ui.readyToClaim, c.available > 0);
    EXPECT_EQ(logLinesWith("\"LastReward\"") - reports, 1);
    EXPECT_EQ(logLinesWith(" Last claim was ") - checks, 0) << "the calendar settles: no lines every frame";
    if (c.available > 0) {
      click(ui.buttonClaim);
      // The claim replaces the impossible value, so the store holds a valid day again.
      EXPECT_EQ(prefs().getInt("LastReward"), 1);
    }
  }
}

// The offset is in hours, and INT_MAX hours is about 245,000 years, far past what a four-digit
// year can hold. Unclamped, the claim time could not be read back and day 1 would be free again.
TEST_F(Calendar, AnImpossibleClockOffsetIsClampedAndTheClaimTimeReadsBack) {
  for (int32_t stored : {INT_MAX, INT_MIN}) {
    SCOPED_TRACE(stored);
    // Removes what the previous pass claimed, so both extremes start from an empty row.
    prefs().deleteKey("LastReward");
    prefs().deleteKey("LastRewardTime");
    prefs().setInt("DebugTime", stored);
    int reports = logLinesWith("\"DebugTime\"");
    DailyRewardsInterface& ui = open();
    ASSERT_EQ(ui.dailyRewards->availableReward, 1);
    click(ui.buttonClaim);
    EXPECT_TRUE(parseRoundTripTime(prefs().getString("LastRewardTime")).has_value())
        << prefs().getString("LastRewardTime");
    // The next start finds the claim, so day 1 is not open again.
    DailyRewardsInterface& again = open();
    EXPECT_EQ(again.dailyRewards->availableReward, 0);
    EXPECT_FALSE(again.canvas->activeSelf());
    // Counted over two menu starts: had the raw offset stayed in the store, the second start would
    // report it again.
    EXPECT_EQ(logLinesWith("\"DebugTime\"") - reports, 1) << "the clamped offset is stored with the claim";
    // And a day later, day 2.
    rt().services.device->advanceClock(24 * 3600.0);
    EXPECT_EQ(open().dailyRewards->availableReward, 2);
    // Undoes the day added above, so the next pass starts from kT0 too.
    rt().services.device->setClock(kT0);
  }
}

TEST_F(Calendar, AnUnreadableClaimTimeOpensDayOneAndIsReportedOnce) {
  // Plain garbage, the other date form used by the game, and the right form with an offset of 99
  // hours.
  for (const char* stored : {"garbage", "2024-05-01 12:00:00", "2024-05-01T12:00:00.0000000+99:00"}) {
    SCOPED_TRACE(stored);
    prefs().setString("LastRewardTime", stored);
    // Day 3 is stored to show that the streak is not continued: without a readable time the result
    // is day 1, not day 4.
    prefs().setInt("LastReward", 3);
    int before = logLinesWith("\"LastRewardTime\"");
    DailyRewardsInterface& ui = open();
    frames(3);
    EXPECT_EQ(logLinesWith("\"LastRewardTime\"") - before, 1);
    EXPECT_EQ(ui.dailyRewards->availableReward, 1);
    EXPECT_TRUE(ui.canvas->activeSelf());
    click(ui.buttonClaim);
    // Compared with the calendar's own clock and not kT0, because three frames have passed since
    // the start.
    EXPECT_EQ(prefs().getString("LastRewardTime"), formatRoundTripTime(ui.dailyRewards->now));
    EXPECT_EQ(prefs().getInt("LastReward"), 1);
  }
}

}  // namespace
}  // namespace qv
