// Registers the car's body, the hazards and the play controller with the type registry. The app calls each
// folder's registerTypes() once, before any content loads.
#pragma once

namespace qv::contact {

void registerTypes();

}  // namespace qv::contact
