// Registers bodies, colliders and wheels with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::physics {

void registerTypes();

}  // namespace qv::physics
