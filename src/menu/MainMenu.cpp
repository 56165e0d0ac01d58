#include "menu/MainMenu.h"

namespace qv {

MainMenu* MainMenu::instance = nullptr;

QV_DEFINE_COMPONENT(MainMenu, Component)
void MainMenu::reflect(ClassBuilder<MainMenu>& r) {
  r.classValue("_current_level", &PlaySelection::_current_level)
      .classValue("_current_mode", &PlaySelection::_current_mode)
      .classValue("_current_vehicle", &PlaySelection::_current_vehicle)
      .classValue("isMusic", &PlaySelection::isMusic);
}

}  // namespace qv
