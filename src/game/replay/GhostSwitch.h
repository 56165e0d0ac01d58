// The settings page's "Ghost" switch: whether the best run of a level rides
// along as a ghost on the next attempt. It sits on the switch's toggle and
// keeps the choice in the store.
#pragma once

#include "platform/core/Component.h"

namespace qv {

class GhostSwitch : public Component {
  QV_COMPONENT(GhostSwitch)
 public:
  /// Each time the settings page shows: the toggle shows the stored choice.
  void onEnable() override;
  /// The toggle's handler (passed the toggle's new state): stores it.
  void changed(bool on);
};

}  // namespace qv
