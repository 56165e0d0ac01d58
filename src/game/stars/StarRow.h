// The row of three stars on the complete panel: the stars the run earned pop
// in one after another, those it missed stay dim from the start.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class StarRow : public Component {
  QV_COMPONENT(StarRow)
 public:
  std::vector<Ref<GameObject>> stars;  ///< three objects with a Text each, left to right
  int32_t earned = 0;                  ///< stars to light, 0..3; set before the panel shows
  float firstDelay_s = 0.3f;           ///< from the panel showing to the first star
  float gap_s = 0.35f;                 ///< between one star and the next
  float pop_s = 0.3f;                  ///< a star's grow-and-settle
  int32_t fontSize = 64;               ///< a star at rest

  void onEnable() override;
  void update() override;
  /// Every star at rest, as the animation ends.
  void finish();

 private:
  void show(float elapsed_s);
  float elapsed_s_ = 0;
};

}  // namespace qv
