// The camera selector: a list of camera objects of which exactly one is
// active, cycled by a screen button. The choice is stored under "CAM" and
// restored when the driving scene loads again.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class CamSelecter : public Component {
  QV_COMPONENT(CamSelecter)
 public:
  // ---- fields, in declaration order ----
  std::vector<Ref<GameObject>> camList;  ///< selectable camera objects, in cycling order
  int32_t camIndex = 0;                  ///< the active one; loaded from "CAM"

  void NextCam();
  /// The screen button's handler.
  void CamSelectButton__ChangeCam() { NextCam(); }

  void awake() override;
  void start() override;

 private:
  void activateOnly(int32_t index);
};

}  // namespace qv
