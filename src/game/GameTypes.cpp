#include "game/GameTypes.h"

#include "game/levelrun/GameManager.h"
#include "game/levelrun/LevelTemplate.h"
#include "game/vehicle/CarBase.h"
#include "menu/MainMenu.h"
#include "menu/SaveData.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/PlatformTypes.h"
#include "platform/physics/Physics.h"

namespace qv {

void registerVehicleTypes();

static std::string validateCar(const GameObject& root) {
  if (!root.getComponent<Rigidbody>()) return "a car needs a Rigidbody on its root object";
  if (!root.getComponent<CarBase>()) return "a car needs a CarBase on its root object";
  return "";
}

void registerGameTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  registerPlatformTypes();
  SaveData::registerType();
  MainMenu::staticType();
  GameManager::staticType();
  registerVehicleTypes();
  ContentLibrary::addValidator("level", validateLevelTemplate);
  ContentLibrary::addValidator("car", validateCar);
}

}  // namespace qv
