#include "game/vehicle/CarBase.h"

namespace qv {

CarBase* CarBase::Instance = nullptr;

QV_DEFINE_COMPONENT(CarBase, Component)
void CarBase::reflect(ClassBuilder<CarBase>& r) {
  r.field("stopLights", &CarBase::stopLights)
      .field("backLights", &CarBase::backLights)
      .field("frontLights", &CarBase::frontLights)
      .field("speed", &CarBase::speed);
}

void CarBase::awake() { Instance = this; }

}  // namespace qv
