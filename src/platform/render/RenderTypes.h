// Registers meshes, cameras and lights with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::render {

void registerTypes();

}  // namespace qv::render
