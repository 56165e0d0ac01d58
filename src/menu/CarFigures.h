// The garage's read-out of the car on show: its name and three bars (top
// speed, acceleration, turning circle). Each figure is worked out from the
// car's own template values, the ones the drive step and the wheels read,
// so a change to a car's drive shows in the garage without a second table.
// Each bar is scaled between the least and the best of the garage's cars.
#pragma once

#include <array>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

/// What a car does, from its template: the figures the garage compares.
struct DriveFigures {
  float topSpeed_mps = 0;       ///< where the motor lets go (CarBase::speedLimit)
  float acceleration_mps2 = 0;  ///< full-torque pull from rest, capped by the tyres' grip
  float turningCircle_m = 0;    ///< kerb-to-kerb diameter at full lock
};

/// The figures of a car object (a spawned car template): zero figures when it
/// has no CarBase, Rigidbody or four wheels.
DriveFigures driveFiguresOf(const GameObject& car);

class CarFigures : public Component {
  QV_COMPONENT(CarFigures)
 public:
  Ref<GameObject> cars;              ///< child i is the garage model of car i; the active one is shown
  Ref<GameObject> nameText;          ///< Text: the car's name
  Ref<GameObject> topSpeedFill;      ///< UIRect whose right anchor is the bar's share
  Ref<GameObject> accelerationFill;  ///< as above
  Ref<GameObject> turningFill;       ///< as above; a tighter circle fills more
  float leastShare = 0.15f;          ///< share the weakest car's bar keeps, so no bar reads as empty

  /// The share (leastShare..1) of each bar for car `index` among `cars`'
  /// children: top speed, acceleration, turning. Zeros for an index out of range.
  std::array<float, 3> sharesOf(int index) const;
  /// The index of the car shown now, -1 when none is.
  int shownIndex() const;

  void start() override;
  void update() override;

 private:
  void measure();
  void show(int index);

  std::vector<DriveFigures> figures_;  ///< per child of `cars`
  int shown_ = -2;                     ///< index on the bars now; -2 before the first show
};

}  // namespace qv
