// Registers the base of every component with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::core {

void registerTypes();

}  // namespace qv::core
