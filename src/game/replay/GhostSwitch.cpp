/*
 * Links a toggle to the stored "ghosts" number, which runStarted reads through ghostsEnabled, so a
 * flip takes effect from the next run started.
 */
#include "game/replay/GhostSwitch.h"

#include "game/replay/ReplaySession.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(GhostSwitch, Component)
void GhostSwitch::reflect(ClassBuilder<GhostSwitch>& r) {
  r.method("changed", &GhostSwitch::changed);
}

void GhostSwitch::onEnable() {
  if (auto* toggle = gameObject()->getComponent<Toggle>())
    toggle->setIsOnWithoutNotify(replay::ghostsEnabled(*runtime().services.prefs));
}

void GhostSwitch::changed(bool on) {
  PreferenceStore& prefs = *runtime().services.prefs;
  // ghostsEnabled reads a missing number as 1, so ghosts are on until a 0 is stored.
  prefs.setInt("ghosts", on ? 1 : 0);
  prefs.flush();
}

}  // namespace qv
