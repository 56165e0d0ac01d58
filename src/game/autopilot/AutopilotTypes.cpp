/*
 * Requests the static type of the route, the driver and the demo, registering each.
 */
#include "game/autopilot/AutopilotTypes.h"

#include "game/autopilot/Autopilot.h"
#include "game/autopilot/AutopilotRoute.h"

namespace qv::autopilot {

void registerTypes() {
  AutopilotRoute::staticType();
  Autopilot::staticType();
  AutopilotDemo::staticType();
}

}  // namespace qv::autopilot
