// Registers sound sources and the tap sound with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::audio {

void registerTypes();

}  // namespace qv::audio
