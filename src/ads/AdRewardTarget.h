// What the ads manager pays a finished rewarded video into, and asks when
// the app comes back to the front. The level run sits above the ads, so it
// hands itself over here while it is live instead of being named by them.
#pragma once

namespace qv {

class AdRewardTarget {
 public:
  /// The level in play, or null outside a level.
  static AdRewardTarget* live;

  /// A rewarded video ran to its end during the level.
  virtual void videoRewardEarned() = 0;
  /// Whether the level's pause panel is up: the game stays frozen behind it.
  virtual bool pausePanelShown() const = 0;

 protected:
  ~AdRewardTarget() = default;
};

}  // namespace qv
