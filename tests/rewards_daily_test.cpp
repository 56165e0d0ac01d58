// The once-a-day button and the text forms of stored dates.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "menu/DateTimeExtension.h"
#include "menu/MainMenu.h"
#include "menu/OneDayReward.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

// Checks the two text forms of stored times by writing and reading them back, then plays the
// once-a-day button against a fake device clock. A press pays coins and stores the end of a
// 24-hour lock under `SavedDate`; menu starts and the running countdown both work from that stored
// end. The device clock moves only when a test sets it or calls `tick()`, so a caption can be
// predicted to the second. Most expected captions follow from starting half a second past the
// minute while the lock is stored in whole seconds.
LocalTime at(const char* text, int64_t extraMicros = 0) {
  auto t = parseLocalDateTime(text);
  EXPECT_TRUE(t.has_value()) << text;
  // A text that does not parse is recorded as a failure and a default time is used, so the test
  // goes on without dereferencing an empty optional.
  return {t.value_or(LocalTime{}).microseconds + extraMicros};
}

// Covers a leap day, both ends of the four-digit year range and a date before 1970.
TEST(StoredDates, TheSavedDateFormReadsBackExactlyWhatWasWritten) {
  for (const char* text :
       {"2024-02-29 23:59:59", "0001-01-01 00:00:00", "9999-12-31 23:59:59", "1969-07-20 20:17:40"})
    EXPECT_EQ(formatLocalDateTime(at(text)), text);
  // The fraction is cut off, not rounded: 0.999999 s does not turn into 12:00:01.
  EXPECT_EQ(formatLocalDateTime(at("2024-05-01 12:00:00", 999999)), "2024-05-01 12:00:00") << "whole seconds";
  EXPECT_EQ(at("2024-05-02 12:00:00").microseconds - at("2024-05-01 12:00:00").microseconds, kMicrosPerDay);
}

// The parser is strict about both shape and calendar: 30 February, 29 February in a common year,
// hour 24, a one-digit month and a trailing space are all refused, not corrected.
TEST(StoredDates, AnythingElseIsNotADate) {
  for (const char* bad :
       {"", "garbage", "2024-02-30 10:00:00", "2023-02-29 10:00:00", "2024-01-01 24:00:00",
        "2024-01-01 10:60:00", "2024-01-01T10:00:00", "2024-1-01 10:00:00", "2024-01-01 10:00:00 ",
        "01/05/2024 12:00:00", "0000-01-01 00:00:00", "2024-01-01 10:00:0x"})
    EXPECT_FALSE(parseLocalDateTime(bad).has_value()) << bad;
}

TEST(StoredDates, TheRoundTripFormCarriesSevenFractionDigitsAndTheOffset) {
  LocalTime t = at("2024-05-01 12:34:56", 123456);
  std::string text = formatRoundTripTime(t);
  // Six digits of microseconds fill seven places, so the last is 0. The offset is matched only by
  // its shape, because it depends on the host's time zone.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(2024-05-01T12:34:56\.1234560[+-]\d\d:\d\d)"))) << text;
  ASSERT_TRUE(parseRoundTripTime(text).has_value());
  EXPECT_EQ(parseRoundTripTime(text)->microseconds, t.microseconds);

  // Another offset is the same instant, shown in the host's local time.
  auto plus2 = parseRoundTripTime("2024-01-15T12:00:00.0000000+02:00");
  auto utc = parseRoundTripTime("2024-01-15T12:00:00.0000000+00:00");
  auto zulu = parseRoundTripTime("2024-01-15T12:00:00.0000000Z");
  ASSERT_TRUE(plus2 && utc && zulu);
  // Noon at +02:00 is 10:00 UTC, two hours before noon at +00:00.
  EXPECT_EQ(utc->microseconds - plus2->microseconds, 2 * kMicrosPerHour);
  EXPECT_EQ(utc->microseconds, zulu->microseconds);
  // Without an offset the time is taken as local, so it equals the plain form of the same date.
  EXPECT_EQ(parseRoundTripTime("2024-01-15T12:00:00.0000000")->microseconds,
            at("2024-01-15 12:00:00").microseconds);

  // The seven fraction digits are required, as are the "T" and the colon in the offset, and an
  // offset of 15 hours is out of range.
  for (const char* bad :
       {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00.000000+00:00", "2024-05-01T12:00:00.0000000+15:00",
        "2024-05-01 12:00:00.0000000+00:00", "2024-05-01T12:00:00.0000000+0200", "05/01/2024 12:00:00"})
    EXPECT_FALSE(parseRoundTripTime(bad).has_value()) << bad;
}

// The fixture members are made public because the lambdas in a case table reach them through a
// reference to the fixture.
class OnceADay : public GameFixture {
 public:
  using GameFixture::frames;
  using GameFixture::log;
  using GameFixture::prefs;
  using GameFixture::rt;

  void SetUp() override {
    GameFixture::SetUp();
    // Half a second past the minute, as a real clock would be at a press.
    rt().services.device->setClock(at("2024-05-01 12:00:00", 500000));
  }
  oneDayReward& openMenu() {
    rt().loadSceneNow(rt().sceneIndex("MainMenu"));
    rt().runPendingStarts();
    auto* r = find("DailyBonusButton")->getComponent<oneDayReward>();
    EXPECT_NE(r, nullptr);
    return *r;
  }
  /// One frame of a device whose clock runs with the game.
  void tick() {
    // The clock moves before the frame, so the frame already sees the new time. `frames()` alone
    // leaves the device clock standing still.
    rt().services.device->advanceClock(1.0 / 60.0);
    frames(1);
  }
  std::string caption(oneDayReward& r) { return r.txt_timer->text; }
  bool open(oneDayReward& r) { return r.RewardButton->getComponent<Button>()->interactable; }
  /// Runs until the caption changes (the countdown steps once a second).
  std::string nextCaption(oneDayReward& r) {
    std::string before = caption(r);
    // Gives up after 180 ticks, about three seconds, so a countdown that has stopped returns the
    // old caption instead of looping for ever.
    for (int i = 0; i < 180 && caption(r) == before; ++i) tick();
    return caption(r);
  }
};

TEST_F(OnceADay, PaysFiveHundredThenCountsDownTwentyFourHoursUnpadded) {
  oneDayReward& r = openMenu();
  EXPECT_TRUE(open(r));
  EXPECT_EQ(caption(r), "Collect Reward!!");
  r.RewardButton->getComponent<Button>()->click();
  EXPECT_EQ(prefs().getInt("coins"), 500);
  EXPECT_EQ(prefs().getString("SavedDate"), "2024-05-02 12:00:00");
  EXPECT_FALSE(open(r));
  // The press came at 12:00:00.5 and the lock ends at 12:00:00 the next day, so 23:59:59.5 is left
  // and the fraction is dropped.
  EXPECT_EQ(caption(r), "23:59:59");
  EXPECT_EQ(nextCaption(r), "23:59:58");

  // Near the end: the caption never pads, and the button opens without a restart.
  rt().services.device->setClock(at("2024-05-02 11:59:53", 500000));
  std::vector<std::string> captions;
  // The limit of ten ends the loop even if the button never opens; seven captions are expected.
  for (int i = 0; i < 10 && caption(r) != "Collect Reward!!"; ++i) captions.push_back(nextCaption(r));
  std::vector<std::string> expected = {"0:0:5", "0:0:4", "0:0:3",           "0:0:2",
                                       "0:0:1", "0:0:0", "Collect Reward!!"};
  EXPECT_EQ(captions, expected);
  EXPECT_TRUE(open(r));
  EXPECT_TRUE(r.RewardButton->activeSelf());

  r.RewardButton->getComponent<Button>()->click();
  EXPECT_EQ(prefs().getInt("coins"), 1000);
  EXPECT_FALSE(open(r));
}

TEST_F(OnceADay, ALockStoredEarlierCountsDownFromTheMenusStart) {
  struct Case {
    const char* savedDate;
    const char* caption;
  } cases[] = {{"2024-05-01 21:05:08", "9:5:7"},     // 9 h 5 min 7.5 s left
               {"2024-05-02 12:00:00", "23:59:59"},  // a whole lock, just collected
               {"2024-05-01 12:00:01", "0:0:0"}};    // half a second left
  for (const Case& c : cases) {
    SCOPED_TRACE(c.savedDate);
    prefs().setString("SavedDate", c.savedDate);
    oneDayReward& r = openMenu();
    // No frame has run yet, so the lock and its caption are already in place when the menu starts.
    // Even half a second left, shown as 0:0:0, keeps the button locked.
    EXPECT_FALSE(open(r));
    EXPECT_EQ(caption(r), c.caption);
  }
  // A lock that ended while the game was away is open at once.
  prefs().setString("SavedDate", "2024-05-01 11:00:00");
  oneDayReward& r = openMenu();
  EXPECT_TRUE(open(r));
  EXPECT_EQ(caption(r), "Collect Reward!!");
}

// A lock may not end more than 24 h from now. A longer one is cut to that and stored again,
// whether it is met at menu start or by a running countdown.
TEST_F(OnceADay, ALockMoreThanADayAheadEndsWithinADay) {
  const LocalTime now = at("2024-05-01 12:00:00", 500000);
  struct Case {
    const char* how;
    std::function<void(OnceADay&)> lockAhead;  ///< leaves the menu open at `now`
  } cases[] = {
      {"collected with the clock five days ahead, then corrected and the menu started again",
       [now](OnceADay& t) {
         t.rt().services.device->setClock(now + TimeSpan{5 * kMicrosPerDay});
         t.openMenu().RewardButton->getComponent<Button>()->click();
         // The clock reads 6 May here, so the press locks until 7 May, six days after the
         // corrected time.
         EXPECT_EQ(t.prefs().getString("SavedDate"), "2024-05-07 12:00:00");
         t.rt().services.device->setClock(now);
         t.openMenu();
       }},
      {"collected with the clock five days ahead, then corrected while the countdown runs",
       [now](OnceADay& t) {
         t.rt().services.device->setClock(now + TimeSpan{5 * kMicrosPerDay});
         oneDayReward& r = t.openMenu();
         r.RewardButton->getComponent<Button>()->click();
         t.rt().services.device->setClock(now);
         t.frames(61);  // the countdown's next step, at `now`
         EXPECT_EQ(t.caption(r), "23:59:59");
       }},
      {"a date far in the future in the store",
       [](OnceADay& t) {
         t.prefs().setString("SavedDate", "9999-12-31 23:59:59");
         t.openMenu();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    rt().services.device->setClock(now);
    prefs().deleteKey("SavedDate");
    // Remembers where the log stood, so that only lines from this case are searched below.
    size_t before = log().all().size();
    c.lockAhead(*this);
    oneDayReward& r = *find("DailyBonusButton")->getComponent<oneDayReward>();
    EXPECT_FALSE(open(r));
    EXPECT_EQ(caption(r), "23:59:59");
    EXPECT_EQ(prefs().getString("SavedDate"), "2024-05-02 12:00:00") << "the shorter lock is kept";

    // Half a day on, a new menu start counts on from the same end.
    rt().services.device->setClock(at("2024-05-02 00:00:00", 500000));
    oneDayReward& later = openMenu();
    // From 00:00:00.5 to noon is 11:59:59.5. Had this start cut the lock afresh from its own time,
    // the caption would be 23:59:59.
    EXPECT_EQ(caption(later), "11:59:59");
    rt().services.device->setClock(at("2024-05-02 11:59:58", 500000));
    // With 1.5 s left, the next step finds half a second, and the one after it finds the lock
    // over.
    EXPECT_EQ(nextCaption(later), "0:0:0");
    EXPECT_EQ(nextCaption(later), "Collect Reward!!");
    EXPECT_TRUE(open(later));

    int reports = 0;
    for (size_t i = before; i < log().all().size(); ++i)
      reports += log().all()[i].find("\"SavedDate\"") != std::string::npos ? 1 : 0;
    // One line covers both menu starts, because the shortened lock replaced the long one in the
    // store.
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(OnceADay, AnUnreadableSavedDateLeavesTheRewardCollectable) {
  for (const char* stored : {"garbage", "05/02/2024 12:00:00", "2024-13-01 00:00:00", ""}) {
    SCOPED_TRACE(stored);
    prefs().setString("SavedDate", stored);
    size_t before = log().all().size();
    oneDayReward& r = openMenu();
    int lines = 0;
    for (size_t i = before; i < log().all().size(); ++i)
      lines += log().all()[i].find("\"SavedDate\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(open(r));
    EXPECT_EQ(caption(r), "Collect Reward!!");
    // Called directly, without going through the button's click.
    r.GetReward();
    EXPECT_EQ(prefs().getString("SavedDate"), "2024-05-02 12:00:00") << "a press writes a good date again";
  }
  // The key now holds a number where a text is expected, and that counts as no lock.
  prefs().setInt("SavedDate", 7);  // the wrong type altogether
  EXPECT_TRUE(open(openMenu()));
}

}  // namespace
}  // namespace qv
