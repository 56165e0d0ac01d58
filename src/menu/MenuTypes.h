// Registers the way into the game: splash, menu pages, garage, rewards, sharing with the type registry. The
// app calls each folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::menu {

void registerTypes();

}  // namespace qv::menu
