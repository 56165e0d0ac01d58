// The once-a-day button: pays 500 coins, then stays locked for 24 hours with
// a live countdown on its caption. The end of the lock is "SavedDate".
#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"

namespace qv {

class oneDayReward : public Component {
  QV_COMPONENT(oneDayReward)
 public:
  Ref<Text> txt_timer;           ///< countdown, or the call to collect
  Ref<GameObject> RewardButton;  ///< carries the button; its interactable flag is the lock

  void start() override;
  /// The button's handler.
  void GetReward();
  /// The countdown, one step a second of scaled time.
  Routine CheckTimer();

  /// "H:M:S" of a remaining time, each component without leading zeros and
  /// whole days left out (9 h 5 min 7 s read 9:5:7).
  static std::string countdownText(int64_t remainingMicros);

 private:
  Button* button() const;
};

}  // namespace qv
