// Zooms the scene's main camera by its field of view: two fingers moving
// apart zoom in, moving together zoom out; the mouse wheel does the same.
#pragma once

#include "platform/core/Component.h"

namespace qv {

class PanZoom : public Component {
  QV_COMPONENT(PanZoom)
 public:
  float zoomOutMin = 1;  ///< narrowest vertical field of view, degrees
  float zoomOutMax = 8;  ///< widest vertical field of view, degrees

  void update() override;
  /// Field of view minus 2 x increment, held inside the limits.
  void zoom(float increment);
};

}  // namespace qv
