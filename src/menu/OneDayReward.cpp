#include "menu/OneDayReward.h"

#include "menu/DateTimeExtension.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "platform/math/Saturating.h"

namespace qv {

QV_DEFINE_COMPONENT(oneDayReward, Component)
void oneDayReward::reflect(ClassBuilder<oneDayReward>& r) {
  r.field("txt_timer", &oneDayReward::txt_timer)
      .field("RewardButton", &oneDayReward::RewardButton)
      .method("GetReward", &oneDayReward::GetReward);
}

namespace {
constexpr const char* kKey = "SavedDate";
LocalTime localNow() {
  return runtime().services.device->now();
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
  LocalTime end = DateTimeExtension::GetSavedDate(kKey);
  TimeSpan remaining = end - localNow();
  if (Button* b = button()) b->interactable = !(remaining.us > 0);
  while (remaining.us > 0) {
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
  DateTimeExtension::SaveDate(localNow() + TimeSpan{1440 * kMicrosPerMinute}, kKey);
  stopAllRoutines();
  startRoutine(CheckTimer());
  PreferenceStore& p = *runtime().services.prefs;
  p.setInt("coins", addSaturating(p.getInt("coins", 0), 500));
}

}  // namespace qv
