// Registers the route and the autopilot that drives it with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::autopilot {

void registerTypes();

}  // namespace qv::autopilot
