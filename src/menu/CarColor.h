// The garage's paint picker: a colour button passes a palette index; the car
// shown takes that colour and the index is stored for the driving scene.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace qv {

class CarColor : public Component {
  QV_COMPONENT(CarColor)
 public:
  static CarColor* Instance;  ///< the picker created most recently

  std::vector<Color> colors;  ///< the garage palette

  void awake() override;
  void onDestroy() override;
  /// Paints the car shown and stores the index under "CarColor" + car index.
  void SetColor(int32_t colorIndex);
};

/// Makes a car template a garage model: shown and lit, never driven. No drive
/// step, no physics motion and no engine sound in the menu.
class ShowroomCar : public Component {
  QV_COMPONENT(ShowroomCar)
 public:
  void awake() override;
};

}  // namespace qv
