// Registers banner placeholders and the house ads' overlay and clock with the type registry. The app calls
// each folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::ad_networks {

void registerTypes();

}  // namespace qv::ad_networks
