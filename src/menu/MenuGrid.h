// Lays the active children of a UI object out in rows from its top left:
// the level buttons and the calendar's day cells. Reference pixels.
#pragma once

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace qv {

class MenuGrid : public Component {
  QV_COMPONENT(MenuGrid)
 public:
  Vec3 cellSize{160, 120, 0};  ///< width, height of a cell
  Vec3 spacing{20, 20, 0};     ///< gaps between columns, rows
  Vec3 padding{20, 20, 0};     ///< from the left and the top edge
  int32_t columns = 5;

  void start() override { arrange(); }
  void lateUpdate() override { arrange(); }
  void arrange();
};

}  // namespace qv
