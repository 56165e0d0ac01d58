/*
 * Enters the menu folder's types in the type registry through one direct call per type. A new menu
 * component needs its own line here to be registered along with the others.
 */
#include "menu/MenuTypes.h"

#include "menu/CarColor.h"
#include "menu/CarFigures.h"
#include "menu/DailyRewards.h"
#include "menu/DailyRewardsInterface.h"
#include "menu/DateTimeExtension.h"
#include "menu/IntroLoader.h"
#include "menu/MainMenu.h"
#include "menu/MenuGrid.h"
#include "menu/OneDayReward.h"
#include "menu/PageSwitcher.h"
#include "menu/ShareApp.h"

namespace qv::menu {

void registerTypes() {
  MainMenu::staticType();
  // This one goes through registerType(), where the other types use staticType().
  DateTimeExtension::registerType();
  introLoader::staticType();
  LoadingBar::staticType();
  PageSwitcher::staticType();
  MenuGrid::staticType();
  CarColor::staticType();
  ShowroomCar::staticType();
  CarFigures::staticType();
  oneDayReward::staticType();
  Reward::staticType();
  DailyRewards::staticType();
  DailyRewardUI::staticType();
  DailyRewardsInterface::staticType();
  ShareApp::staticType();
}

}  // namespace qv::menu
