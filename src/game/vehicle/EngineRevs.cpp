#include "game/vehicle/EngineRevs.h"

#include <algorithm>
#include <cmath>

namespace qv {

float EngineRevs::shiftUpRpm(int32_t speedMode) {
  switch (speedMode) {
    case 1:
      return 4300;
    case 2:
      return 5600;
    default:
      return 3300;
  }
}

float EngineRevs::step(float wheelRpm, float throttle, int32_t speedMode, float dt) {
  const float wheel = std::fabs(wheelRpm);
  throttle = std::clamp(throttle, 0.0f, 1.0f);
  const float up = shiftUpRpm(speedMode);
  // Change down where the lower gear would land well under the change-up
  // point, so the box does not hunt between two gears.
  if (gear_ + 1 < kGears && wheel * kRatios[gear_] > up) ++gear_;
  while (gear_ > 0 && wheel * kRatios[gear_ - 1] < 0.7f * up) --gear_;

  // In gear the engine follows the wheels, held at idle by the clutch below
  // that; the throttle only adds the lift of an engine under load.
  float target = std::max(kIdleRpm, wheel * kRatios[gear_]) * (1.0f + 0.04f * throttle);
  target = std::min(target, kLimiterRpm);

  // Revs rise with the load and fall quickly at a change (the drop is what
  // makes a change audible); a short lag keeps a bump from stepping the note.
  const float tau = target > rpm_ ? 0.12f : 0.06f;
  rpm_ += (target - rpm_) * (1.0f - std::exp(-dt / tau));
  return rpm_;
}

}  // namespace qv
