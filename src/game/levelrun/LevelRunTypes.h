// Registers the level run with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::levelrun {

void registerTypes();

}  // namespace qv::levelrun
