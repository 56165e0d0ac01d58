#include "menu/OneDayReward.h"

#include "menu/DateTimeExtension.h"
#include "platform/core/Runtime.h"
#include "platform/math/Saturating.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

QV_DEFINE_COMPONENT(oneDayReward, Component)
void oneDayReward::reflect(ClassBuilder<oneDayReward>& r) {
  r.field("txt_timer", &oneDayReward::txt_timer)
      .field("RewardButton", &oneDayReward::RewardButton)
      .method("GetReward", &oneDayReward::GetReward);
}

namespace {
constexpr const char* kKey = "SavedDate";
/// How long a collection locks the button: 1440 minutes.
constexpr TimeSpan kLock{1440 * kMicrosPerMinute};
LocalTime localNow() {
  return runtime().services.device->now();
}

/// The end of the lock, never more than one lock length after `now`. A later
/// end comes from a clock that ran ahead at the collection and was corrected,
/// or from a damaged store: the lock then ends one lock length from now, and
/// that end is stored (and reported, once) so that a restart keeps it.
LocalTime boundedLockEnd(LocalTime end, LocalTime now) {
  if ((end - now).us <= kLock.us) return end;
  const std::string was = formatLocalDateTime(end);
  DateTimeExtension::SaveDate(now + kLock, kKey);
  LocalTime bounded = DateTimeExtension::GetSavedDate(kKey);
  logInfo("oneDayReward: \"" + std::string(kKey) + "\" held " + was +
          ", more than a day ahead; the lock ends at " + formatLocalDateTime(bounded));
  return bounded;
}
}  // namespace

Button* oneDayReward::button() const {
  return RewardButton ? RewardButton->getComponent<Button>() : nullptr;
}

std::string oneDayReward::countdownText(int64_t remainingMicros) {
  TimeSpan r{remainingMicros};
  return std::to_string(r.hours()) + ":" + std::to_string(r.minutes()) + ":" + std::to_string(r.seconds());
}

void oneDayReward::start() {
  startRoutine(CheckTimer());
}

Routine oneDayReward::CheckTimer() {
  // An unreadable date reads as now (logged once), so the reward stays collectable.
  LocalTime end = boundedLockEnd(DateTimeExtension::GetSavedDate(kKey), localNow());
  TimeSpan remaining = end - localNow();
  if (Button* b = button()) b->interactable = !(remaining.us > 0);
  while (remaining.us > 0) {
    // The device clock may be set back while the countdown runs.
    end = boundedLockEnd(end, localNow());
    remaining = end - localNow();
    if (txt_timer) txt_timer->text = countdownText(remaining.us);
    co_await WaitSeconds{1};
  }
  if (RewardButton) RewardButton->setActive(true);
  if (Button* b = button()) b->interactable = true;
  if (txt_timer) txt_timer->text = "Collect Reward!!";
  logInfo("oneDayReward: the daily reward can be collected");
}

void oneDayReward::GetReward() {
  DateTimeExtension::SaveDate(localNow() + kLock, kKey);
  stopAllRoutines();
  startRoutine(CheckTimer());
  PreferenceStore& p = *runtime().services.prefs;
  p.setInt("coins", addSaturating(p.getInt("coins", 0), 500));
}

}  // namespace qv
