#include "game/vehicle/CarBase.h"

namespace qv {

void registerVehicleTypes() { CarBase::staticType(); }

}  // namespace qv
