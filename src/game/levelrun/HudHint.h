// A hint on the driving HUD that goes away once read: after a few seconds
// on screen, or at once when the player does what it names (a class-wide
// value it watches changes, e.g. the control scheme). A hint whose control
// has been used is stored as read and stays away in later runs.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Value.h"

namespace qv {

class HudHint : public Component {
  QV_COMPONENT(HudHint)
 public:
  float showSeconds = 5;     ///< real seconds on screen before it fades
  float fadeSeconds = 0.6f;  ///< real seconds of the fade
  /// "Class::value" whose change means the player used the control the hint
  /// names; empty: only the time ends it.
  std::string doneWhenChanged;
  /// The store's key that marks the hint read for good; empty: shown every run.
  std::string readKey;

  void onEnable() override;
  void update() override;

  /// Seconds the hint has been on screen this time.
  float shownFor() const { return shown_; }

 private:
  Value watched() const;
  void dismiss(bool used);

  float shown_ = 0;
  Value start_;
  bool watching_ = false;
  float baseAlpha_ = -1;  ///< the text's authored alpha, restored for the next showing
};

}  // namespace qv
