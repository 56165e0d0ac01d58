/*
 * Enters the place's component types in the type registry through staticType().
 */
#include "game/place/PlaceTypes.h"

#include "game/place/Place.h"

namespace qv::place {

void registerTypes() {
  PlaceAnchor::staticType();
  Place::staticType();
  LevelPlace::staticType();
}

}  // namespace qv::place
