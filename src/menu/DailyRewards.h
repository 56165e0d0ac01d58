// The reward calendar's logic: a row of numbered days, one claim per
// calendar day. A claim on the day after the previous one moves on to the
// next day's reward; two or more days later the row starts again at day 1,
// and after the last day comes day 1. Every reward names the preference key
// it pays into, so a day can pay coins or hand over a car.
//
// The clock is the device's local clock, read at start and when the app
// resumes, advanced by real frame time in between, plus a test offset of
// whole hours ("DebugTime").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu/DateTimeExtension.h"
#include "platform/core/Component.h"

namespace qv {

class Sprite;

/// A callback list; subscribers run in the order they subscribed.
template <class... A>
class Event {
 public:
  void subscribe(std::function<void(A...)> f) { handlers_.push_back(std::move(f)); }
  void raise(A... args) const {
    auto copy = handlers_;
    for (auto& h : copy) h(args...);
  }

 private:
  std::vector<std::function<void(A...)>> handlers_;
};

/// One entry of the calendar's list; authored on its own object.
class Reward : public Component {
  QV_COMPONENT(Reward)
 public:
  std::string unit;    ///< the name shown, e.g. "Coins" or a car's name
  int32_t reward = 0;  ///< the amount; below 1 = a one-off item
  std::shared_ptr<Sprite> sprite;
  std::string prefsName;  ///< the preference key that receives it

  /// "unit" or "amount unit", as the claim log shows it.
  std::string describe() const;
};

enum class DailyRewardState : int32_t { UNCLAIMED_AVAILABLE = 0, UNCLAIMED_UNAVAILABLE = 1, CLAIMED = 2 };

/// The calendar clock, shared by reward calendars.
class DailyRewardsCore : public Component {
  QV_COMPONENT(DailyRewardsCore)
 public:
  LocalTime now;  ///< the calendar clock
  bool isInitialized = false;
  Event<bool, std::string> onInitialize;  ///< error flag, error text

  /// `now` from the device's local clock.
  void InitializeDate();
  /// Adds this frame's real duration to `now`.
  void TickTime();
  /// `now` from the device's local clock again (after a pause).
  void RefreshTime();
  /// "HH:MM:SS" of a span's hours, minutes and seconds components.
  static std::string GetFormattedTime(TimeSpan span);

  virtual void CheckRewards() {}
  void onApplicationPause(bool paused) override;

  std::string nowText() const;
};

class DailyRewards : public DailyRewardsCore {
  QV_COMPONENT(DailyRewards)
 public:
  static constexpr const char* LAST_REWARD_TIME = "LastRewardTime";
  static constexpr const char* LAST_REWARD = "LastReward";
  static constexpr const char* DEBUG_TIME = "DebugTime";
  static constexpr const char* FMT = "O";

  std::vector<Ref<Reward>> rewards;              ///< day d pays rewards[d - 1]; at least 8
  LocalTime lastRewardTime = minimumDateTime();  ///< when the last claim was made
  int32_t availableReward = 0;                   ///< the day that can be claimed now; 0 = none
  int32_t lastReward = 0;                        ///< the last day claimed; 0 = none
  bool keepOpen = true;                          ///< show the calendar after start even with nothing to claim
  Event<int32_t> onClaimPrize;                   ///< the day claimed
  TimeSpan debugTime;                            ///< test offset of the clock, whole hours

  void start() override;

  void CheckRewards() override;
  void ClaimPrize();
  /// rewards[day - 1], or none outside the list.
  Ref<Reward> GetReward(int32_t day) const;
  /// Time until the next day opens.
  TimeSpan GetTimeDifference() const;
  void Reset();
  /// After the last day of a row: the next claim is day 1 again, on the next
  /// day as usual. The claim time stays, so the same day opens nothing.
  void StartNewCycle();
  void InitializeTimer();
  void LoadDebugTime();

  int32_t debugHours() const { return static_cast<int32_t>(debugTime.us / kMicrosPerHour); }
  void setDebugHours(int32_t h) { debugTime = {h * kMicrosPerHour}; }
  std::string lastRewardTimeText() const;

 private:
  std::string badTimeLogged_;                   ///< the unreadable claim time already reported
  std::optional<int32_t> badLastRewardLogged_;  ///< the impossible "LastReward" already reported
};

}  // namespace qv
