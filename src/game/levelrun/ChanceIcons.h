// The chances on the driving HUD as a row of icons: one lit for every hit
// the player can still take, the spent ones dimmed. A hit dims its icon at
// once, with a short pop, although the run takes the chance off only when
// the hit's grace ends.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"

namespace qv {

class GameManager;
class Image;

class ChanceIcons : public Component {
  QV_COMPONENT(ChanceIcons)
 public:
  std::vector<Ref<Image>> icons;  ///< left to right; the first ones stay lit longest
  Color litColor = {1, 0.32f, 0.38f, 1};
  Color spentColor = {1, 1, 1, 0.28f};
  float popSeconds = 0.45f;  ///< real seconds a newly spent icon pops

  /// Hits the player can still take: the run's chances, less one during a
  /// hit's grace (the chance is already lost).
  static int chancesShown(const GameManager& gm);
  int shown() const { return shown_; }

  void update() override;

 private:
  int shown_ = -1;
  float popLeft_ = 0;
  int popIndex_ = -1;
  Vec3 popBaseSize_;
};

}  // namespace qv
