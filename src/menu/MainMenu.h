// The menu controller. Its class-wide values carry the play selection into
// the driving scene.
#pragma once

#include "menu/PlaySelection.h"
#include "platform/core/Component.h"

namespace qv {

class MainMenu : public Component {
  QV_COMPONENT(MainMenu)
 public:
  static MainMenu* instance;  ///< the live menu controller
};

}  // namespace qv
