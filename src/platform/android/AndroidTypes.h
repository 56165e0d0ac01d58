// Registers the on-screen notice with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::android {

void registerTypes();

}  // namespace qv::android
