/*
 * Asking both star components for their static type registers them.
 */
#include "game/stars/StarsTypes.h"

#include "game/stars/LevelStars.h"
#include "game/stars/StarRow.h"

namespace qv::stars {

void registerTypes() {
  ParkingBay::staticType();
  StarRow::staticType();
}

}  // namespace qv::stars
