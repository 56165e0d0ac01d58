/*
 * Passes the coin balance straight to and from the preference store, keeping no copy that could go
 * stale, and registers it with the in-memory completion flag under the names the type registry
 * knows.
 */
#include "session/SaveData.h"

#include "platform/core/Reflection.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"

namespace qv {

bool SaveData::is_game_completed = false;

int32_t SaveData::Coins() {
  return runtime().services.prefs->getInt("coins", 0);
}

void SaveData::SetCoins(int32_t value) {
  auto& prefs = *runtime().services.prefs;
  prefs.setInt("coins", value);
  prefs.flush();
}

void SaveData::registerType() {
  registerStaticClass<SaveData>("SaveData", [](ClassBuilder<SaveData>& r) {
    r.classProperty<int32_t>("Coins", &SaveData::Coins, &SaveData::SetCoins)
        .classValue("is_game_completed", &SaveData::is_game_completed);
  });
}

}  // namespace qv
