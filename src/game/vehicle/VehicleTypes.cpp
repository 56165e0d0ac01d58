/*
 * Asks each of the five component classes for its static type; a new component needs its own call
 * here.
 */
#include "game/vehicle/VehicleTypes.h"

#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "game/vehicle/TyreSound.h"
#include "game/vehicle/WHeelGroup.h"

namespace qv::vehicle {

void registerTypes() {
  CarBase::staticType();
  WHeelGroup::staticType();
  WHeel::staticType();
  EngineSound::staticType();
  TyreSound::staticType();
}

}  // namespace qv::vehicle
