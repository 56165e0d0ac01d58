// Registers the replays' components (the ghost car, the settings' ghost
// switch) with the type registry. The app calls each folder's
// registerTypes() once, before any content loads.
#pragma once

namespace qv::replay {

void registerTypes();

}  // namespace qv::replay
