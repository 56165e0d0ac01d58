#include "game/Game.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "game/vehicle/TyreSound.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/physics/BulletPhysics.h"

namespace qv {

void registerVehicleTypes() {
  CarBase::staticType();
  WHeelGroup::staticType();
  WHeel::staticType();
  EngineSound::staticType();
  TyreSound::staticType();
  // The car drives on the Bullet world; the game installs it when it is made.
  setDefaultPhysicsFactory(&makeBulletPhysics);
}

}  // namespace qv
