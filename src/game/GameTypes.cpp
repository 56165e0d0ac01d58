/*
 * Registers the game's classes one after another, then hooks the template checks into the content
 * loader. Game's constructor calls this ahead of loading the content, and that order matters: the
 * loader runs the checks on level and car templates. Platform classes come first; the vehicle and
 * camera classes are added by functions of their own. A static flag makes later calls do nothing.
 */
#include "game/GameTypes.h"

#include "ads/AdsManager.h"
#include "game/autopilot/Autopilot.h"
#include "game/cameras/ButtonEdgeDetection.h"
#include "game/cameras/CameraTypes.h"
#include "game/cameras/Controller.h"
#include "game/cameras/GarageOrbit.h"
#include "game/cameras/PanZoom.h"
#include "game/contact/Hazards.h"
#include "game/contact/PlayController.h"
#include "game/contact/VehicleBody.h"
#include "game/levelrun/GameManager.h"
#include "game/levelrun/LevelTemplate.h"
#include "game/replay/GhostCar.h"
#include "game/replay/GhostSwitch.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/CarTemplate.h"
#include "menu/CarColor.h"
#include "menu/DailyRewardsInterface.h"
#include "menu/DateTimeExtension.h"
#include "menu/IntroLoader.h"
#include "menu/MainMenu.h"
#include "menu/MenuGrid.h"
#include "menu/OneDayReward.h"
#include "menu/PageSwitcher.h"
#include "menu/SaveData.h"
#include "menu/ShareApp.h"
#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/android/ScreenNotice.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/PlatformTypes.h"
#include "platform/physics/Physics.h"

namespace qv {

// This declaration is all the call below needs; the definition has to stay in namespace qv with
// the same name and no parameters, or the program will not link.
void registerVehicleTypes();

void registerGameTypes() {
  static bool done = false;
  if (done) return;
  // Set before the work rather than after it, so a call made while registration is under way
  // returns too.
  done = true;
  registerPlatformTypes();
  SaveData::registerType();
  MainMenu::staticType();
  // The way into the game: splash, menu pages, garage, rewards, sharing.
  DateTimeExtension::registerType();
  introLoader::staticType();
  LoadingBar::staticType();
  PageSwitcher::staticType();
  MenuGrid::staticType();
  CarColor::staticType();
  ShowroomCar::staticType();
  oneDayReward::staticType();
  Reward::staticType();
  DailyRewards::staticType();
  DailyRewardUI::staticType();
  DailyRewardsInterface::staticType();
  ShareApp::staticType();
  ScreenNotice::staticType();
  garageOrbit::staticType();
  PanZoom::staticType();
  Controller::staticType();
  _button_edge_detection::staticType();
  GameManager::staticType();
  VehicleBody::staticType();
  mine::staticType();
  warningSign::staticType();
  deepbar::staticType();
  OnBlink::staticType();
  PlayController::staticType();
  _ads_manager::staticType();
  BannerInfo::staticType();
  HouseVideoOverlay::staticType();
  HouseAdClock::staticType();
  registerVehicleTypes();
  registerCameraTypes();
  GhostCar::staticType();
  GhostSwitch::staticType();
  AutopilotRoute::staticType();
  Autopilot::staticType();
  AutopilotDemo::staticType();
  // One validator per kind: the level's contract first, then its route.
  ContentLibrary::addValidator("level", [](const GameObject& root) {
    // Both checks return a text that is empty when all is well. A template with a problem returns
    // that text and its route is not examined; a sound one returns whatever the route check says,
    // empty or not.
    std::string problem = validateLevelTemplate(root);
    return problem.empty() ? validateLevelRoute(root) : problem;
  });
  ContentLibrary::addValidator("car", validateCarTemplate);
}

}  // namespace qv
