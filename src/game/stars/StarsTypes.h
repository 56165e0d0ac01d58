// Registers the stars (the parking bay that judges a finish, the row that
// shows a level's stars) with the type registry. The app calls each folder's
// registerTypes() once, before any content loads.
#pragma once

namespace qv::stars {

void registerTypes();

}  // namespace qv::stars
