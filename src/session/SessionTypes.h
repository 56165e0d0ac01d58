// Registers the saved data with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::session {

void registerTypes();

}  // namespace qv::session
