/*
 * Asking each replay component for its static type puts it in the registry.
 */
#include "game/replay/ReplayTypes.h"

#include "game/replay/GhostCar.h"
#include "game/replay/GhostSwitch.h"

namespace qv::replay {

void registerTypes() {
  GhostCar::staticType();
  GhostSwitch::staticType();
}

}  // namespace qv::replay
