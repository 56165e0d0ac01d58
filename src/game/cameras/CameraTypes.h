// Registers the cameras and the garage's orbit, pan and button controls with
// the type registry. The app calls each folder's registerTypes() once, before
// any content loads.
#pragma once

namespace qv::cameras {

void registerTypes();

}  // namespace qv::cameras
