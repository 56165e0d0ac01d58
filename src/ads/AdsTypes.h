// Registers the ads manager with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::ads {

void registerTypes();

}  // namespace qv::ads
