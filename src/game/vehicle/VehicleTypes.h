// Registers the car, its wheels and its sounds with the type registry. The
// app calls each folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::vehicle {

void registerTypes();

}  // namespace qv::vehicle
