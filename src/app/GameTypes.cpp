/*
 * Registers the program's classes by handing over to each folder's own registerTypes, then adds
 * the checks for level and car templates. The platform's folders come first, the game's after
 * them. A static flag lets the game's part run once per process. The validators have to be in
 * place before levels and cars are loaded, or those would go unchecked.
 */
#include "app/GameTypes.h"

#include <string>

#include "ads/AdsTypes.h"
#include "game/autopilot/AutopilotRoute.h"
#include "game/autopilot/AutopilotTypes.h"
#include "game/cameras/CameraTypes.h"
#include "game/contact/ContactTypes.h"
#include "game/levelrun/LevelRunTypes.h"
#include "game/levelrun/LevelTemplate.h"
#include "game/place/PlaceTypes.h"
#include "game/replay/ReplayTypes.h"
#include "game/stars/StarsTypes.h"
#include "game/vehicle/CarTemplate.h"
#include "game/vehicle/VehicleTypes.h"
#include "menu/MenuTypes.h"
#include "platform/ads/AdTypes.h"
#include "platform/android/AndroidTypes.h"
#include "platform/animation/AnimationTypes.h"
#include "platform/audio/AudioTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/CoreTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/UITypes.h"
#include "session/SessionTypes.h"

namespace qv {

void registerPlatformTypes() {
  core::registerTypes();
  render::registerTypes();
  physics::registerTypes();
  audio::registerTypes();
  animation::registerTypes();
  ui::registerTypes();
}

void registerGameTypes() {
  static bool done = false;
  if (done) return;
  // The flag goes up before the work starts, so a repeated call, even one made from inside a
  // registration, returns at once and adds no second validator.
  done = true;
  registerPlatformTypes();
  android::registerTypes();
  ad_networks::registerTypes();
  session::registerTypes();
  ads::registerTypes();
  levelrun::registerTypes();
  contact::registerTypes();
  vehicle::registerTypes();
  cameras::registerTypes();
  autopilot::registerTypes();
  stars::registerTypes();
  place::registerTypes();
  replay::registerTypes();
  menu::registerTypes();
  // One validator per kind: the level's contract first, then its route.
  ContentLibrary::addValidator("level", [](const GameObject& root) {
    // An empty string means no problem was found; a faulty template is reported with its own
    // message and its route is not looked at.
    std::string problem = validateLevelTemplate(root);
    return problem.empty() ? validateLevelRoute(root) : problem;
  });
  ContentLibrary::addValidator("car", validateCarTemplate);
}

}  // namespace qv
