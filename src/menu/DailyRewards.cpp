/*
 * Works out which day of the reward row can be claimed, from two stored preferences (the last
 * claim time and the last day claimed) and a clock kept in memory. At start the clock is read,
 * then the test offset, and then CheckRewards runs, because it needs both. ClaimPrize raises
 * onClaimPrize, stores the claim and runs CheckRewards again, which closes the day just taken.
 * CheckRewards rereads the preferences on every call, so availableReward and lastReward are
 * derived values: a change made to them alone lasts only until the next call.
 */
#include "menu/DailyRewards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/Asset.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

namespace {
PreferenceStore& prefs() {
  return *runtime().services.prefs;
}

/// The test offset stays within about a century either way (in hours), so the
/// calendar clock plus the offset is always a date the claim time's text form
/// can hold.
constexpr int32_t kMaxDebugHours = 24 * 36525;
}  // namespace

// ---- Reward ----

QV_DEFINE_COMPONENT(Reward, Component)
void Reward::reflect(ClassBuilder<Reward>& r) {
  r.field("unit", &Reward::unit)
      .field("reward", &Reward::reward)
      .field("sprite", &Reward::sprite)
      .field("prefsName", &Reward::prefsName);
}

std::string Reward::describe() const {
  return reward < 1 ? unit : std::to_string(reward) + " " + unit;
}

// ---- the calendar clock ----

QV_DEFINE_COMPONENT(DailyRewardsCore, Component)
void DailyRewardsCore::reflect(ClassBuilder<DailyRewardsCore>& r) {
  r.property("now", &DailyRewardsCore::nowText)
      .field("isInitialized", &DailyRewardsCore::isInitialized)
      .method("InitializeDate", &DailyRewardsCore::InitializeDate)
      .method("TickTime", &DailyRewardsCore::TickTime)
      .method("RefreshTime", &DailyRewardsCore::RefreshTime)
      .method("CheckRewards", &DailyRewardsCore::CheckRewards);
}

void DailyRewardsCore::InitializeDate() {
  now = runtime().services.device->now();
  isInitialized = true;
}

void DailyRewardsCore::TickTime() {
  if (!isInitialized) return;
  // A frame of 1/60 s adds 16667 microseconds. Rounding to the nearest microsecond, rather than
  // cutting off, keeps the many short frames from all losing time in the same direction.
  now.microseconds += std::llround(static_cast<double>(runtime().time.unscaledDeltaTime) * kMicrosPerSecond);
}

void DailyRewardsCore::RefreshTime() {
  now = runtime().services.device->now();
}

std::string DailyRewardsCore::GetFormattedTime(TimeSpan span) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", span.hours(), span.minutes(), span.seconds());
  return buf;
}

// On resume the clock is read again first, because CheckRewards measures the span up to `now`. The
// call is virtual, so a DailyRewards object works out its open day here.
void DailyRewardsCore::onApplicationPause(bool paused) {
  if (!paused) RefreshTime();
  CheckRewards();
}

std::string DailyRewardsCore::nowText() const {
  return formatRoundTripTime(now);
}

// ---- the calendar ----

QV_DEFINE_COMPONENT(DailyRewards, DailyRewardsCore)
void DailyRewards::reflect(ClassBuilder<DailyRewards>& r) {
  r.field("rewards", &DailyRewards::rewards)
      .property("lastRewardTime", &DailyRewards::lastRewardTimeText)
      .field("availableReward", &DailyRewards::availableReward)
      .field("lastReward", &DailyRewards::lastReward)
      .field("keepOpen", &DailyRewards::keepOpen)
      .property("debugTime", &DailyRewards::debugHours, &DailyRewards::setDebugHours)
      .method("CheckRewards", &DailyRewards::CheckRewards)
      .method("ClaimPrize", &DailyRewards::ClaimPrize)
      .method("GetReward", &DailyRewards::GetReward)
      .method("Reset", &DailyRewards::Reset)
      .method("StartNewCycle", &DailyRewards::StartNewCycle)
      .method("InitializeTimer", &DailyRewards::InitializeTimer)
      .method("LoadDebugTime", &DailyRewards::LoadDebugTime);
}

std::string DailyRewards::lastRewardTimeText() const {
  return formatRoundTripTime(lastRewardTime);
}

void DailyRewards::start() {
  // An eighth reward the player already has (a car) pays 5000 of the first
  // reward's kind instead.
  if (rewards.size() >= 8 && rewards[7] && rewards[0] && prefs().getInt(rewards[7]->prefsName, 0) == 1) {
    // The key is replaced along with the amount, so the 5000 goes to the first reward's preference
    // and not to the item's own. The Reward objects themselves are changed, so whatever reads them
    // later sees the substitute.
    Reward& eighth = *rewards[7];
    const Reward& first = *rewards[0];
    eighth.reward = 5000;
    eighth.unit = first.unit;
    eighth.sprite = first.sprite;
    eighth.prefsName = first.prefsName;
  } else if (rewards.size() < 8) {
    logInfo("DailyRewards: the calendar has " + std::to_string(rewards.size()) + " rewards; it needs 8");
  }
  InitializeTimer();
}

void DailyRewards::InitializeTimer() {
  InitializeDate();
  LoadDebugTime();
  CheckRewards();
  // Raised last, because a subscriber may read availableReward, which CheckRewards has just set.
  onInitialize.raise(false, "");
}

void DailyRewards::LoadDebugTime() {
  const int32_t stored = prefs().getInt(DEBUG_TIME, 0);
  // The limit is 24 * 36525 = 876600 hours, so a stored 1000000 is used as 876600 and a stored
  // -1000000 as -876600.
  const int32_t hours = std::clamp(stored, -kMaxDebugHours, kMaxDebugHours);
  if (hours != stored)
    logInfo("DailyRewards: \"" + std::string(DEBUG_TIME) + "\" holds " + std::to_string(stored) +
            " hours; using " + std::to_string(hours));
  // Widened to 64 bits before the multiplication: 876600 hours are about 3.2e15 microseconds, far
  // more than 32 bits hold.
  debugTime = {int64_t{hours} * kMicrosPerHour};
}

void DailyRewards::CheckRewards() {
  PreferenceStore& p = prefs();
  std::string text = p.getString(LAST_REWARD_TIME, "");
  // Only days of the row are ever stored; anything else is read as the
  // nearest day (0 = none claimed), and reported once.
  const int32_t storedDay = p.getInt(LAST_REWARD, 0);
  lastReward = std::clamp(storedDay, 0, static_cast<int32_t>(rewards.size()));
  // CheckRewards runs many times in a session, so the value last reported is kept and the same one
  // is not logged again.
  if (lastReward != storedDay && badLastRewardLogged_ != storedDay) {
    logInfo("DailyRewards: \"" + std::string(LAST_REWARD) + "\" holds " + std::to_string(storedDay) +
            ", which is no day of the " + std::to_string(rewards.size()) + "; reading it as " +
            std::to_string(lastReward));
    badLastRewardLogged_ = storedDay;
  }
  // With no claim time, as after Reset, there is no span to measure and day 1 is open.
  if (text.empty()) {
    availableReward = 1;
    return;
  }
  auto parsed = parseRoundTripTime(text);
  if (!parsed) {
    // Not a time the game writes: no claim to count from, day 1 is open.
    if (badTimeLogged_ != text) {
      logInfo("DailyRewards: \"" + std::string(LAST_REWARD_TIME) + "\" holds \"" + text +
              "\", which is not a time; day 1 can be claimed");
      badTimeLogged_ = text;
    }
    lastRewardTime = minimumDateTime();
    availableReward = 1;
    return;
  }
  lastRewardTime = *parsed;
  TimeSpan since = (now + debugTime) - lastRewardTime;
  logInfo(" Last claim was " + std::to_string(static_cast<int64_t>(since.totalHours())) + " hours ago.");
  // Whole days since the claim. A clock set back before the claim gives a
  // negative span, which opens no day: the next one opens a day after the
  // claim time, as GetTimeDifference counts down to.
  const int64_t days = since.us / kMicrosPerDay;
  // Integer division cuts toward zero: 23 hours give 0, 24 and 47 hours give 1, 48 hours give 2,
  // and -3 hours give 0.
  if (days <= 0) {
    availableReward = 0;
  } else if (days == 1) {
    if (lastReward == static_cast<int32_t>(rewards.size())) {
      // After day 8 of 8 the row wraps to day 1. Only the members change here; the stored day
      // stays 8 until the next claim writes 1.
      availableReward = 1;
      lastReward = 0;
    } else {
      availableReward = lastReward + 1;
      logInfo(" Player can claim prize " + std::to_string(availableReward));
    }
  } else {
    availableReward = 1;
    lastReward = 0;
    logInfo(" Prize reset ");
  }
}

Ref<Reward> DailyRewards::GetReward(int32_t day) const {
  if (day < 1 || day > static_cast<int32_t>(rewards.size())) return {};
  return rewards[static_cast<size_t>(day - 1)];
}

// For a claim at 10:00 and a clock at 15:00 the result is -5 h + 24 h = 19 h. It reaches zero
// exactly when CheckRewards counts one whole day.
TimeSpan DailyRewards::GetTimeDifference() const {
  return (lastRewardTime - now) - debugTime + TimeSpan{kMicrosPerDay};
}

void DailyRewards::ClaimPrize() {
  if (availableReward > 0) {
    // Subscribers run before the claim is stored, while availableReward still names the day being
    // claimed.
    onClaimPrize.raise(availableReward);
    Ref<Reward> r = GetReward(availableReward);
    logInfo(" Reward [" + (r ? r->describe() : std::string("none")) + "] Claimed!");
    PreferenceStore& p = prefs();
    p.setInt(LAST_REWARD, availableReward);
    // The claim time includes the test offset, so the offset is stored with it. Without that, a
    // reload would put the clock before the claim, and the next day would open late by the lost
    // offset.
    p.setString(LAST_REWARD_TIME, formatRoundTripTime(clampToStoredRange(now + debugTime)));
    p.setInt(DEBUG_TIME, debugHours());
  } else {
    logInfo("Error! The player is trying to claim the same reward twice.");
  }
  // The span since the claim is now about zero, so availableReward becomes 0 and a second call
  // ends in the error branch.
  CheckRewards();
}

// Leaves availableReward as it was; the next CheckRewards finds no claim time and opens day 1.
void DailyRewards::Reset() {
  PreferenceStore& p = prefs();
  p.deleteKey(LAST_REWARD);
  p.deleteKey(LAST_REWARD_TIME);
  p.deleteKey(DEBUG_TIME);
  debugTime = {};
  lastRewardTime = minimumDateTime();
}

void DailyRewards::StartNewCycle() {
  // The stored day has to go as well as the member, since CheckRewards loads lastReward from the
  // preference each time.
  prefs().deleteKey(LAST_REWARD);
  lastReward = 0;
}

}  // namespace qv
