// Registers the animator with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::animation {

void registerTypes();

}  // namespace qv::animation
