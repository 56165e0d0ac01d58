// Registers the places round the levels (the place, its anchored chunks, the
// driving scene's spawner) with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::place {

void registerTypes();

}  // namespace qv::place
