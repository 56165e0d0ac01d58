// How fast the engine turns, for the engine sound: the driven wheels' speed
// through a small automatic gearbox, so the note climbs through each gear
// and drops at every change, as a real car's does. The speed mode chooses how
// the box drives: normal changes up early and quietly, turbo holds each gear
// to high revs. Sound only: nothing here reaches the physics.
#pragma once

#include <cstdint>

namespace qv {

class EngineRevs {
 public:
  static constexpr float kIdleRpm = 850;      ///< revolutions per minute with the car at rest
  static constexpr float kLimiterRpm = 6500;  ///< never beyond
  static constexpr int kGears = 4;
  /// Engine turns per wheel turn in each gear (gearbox times final drive).
  /// Parking speeds are low (a car tops out near 12 m/s), so the box is
  /// short: with the normal mode first gear lasts to about 3.5 m/s.
  static constexpr float kRatios[kGears] = {34.0f, 17.5f, 12.0f, 9.5f};

  /// The engine speed at which the box changes up, rpm, for a speed mode
  /// (0 normal, 1 fast, 2 turbo).
  static float shiftUpRpm(int32_t speedMode);

  /// One step: `wheelRpm` is the driven wheels' rpm (either sign), `throttle`
  /// 0..1, `dt` seconds. Returns the engine's rpm after the step.
  float step(float wheelRpm, float throttle, int32_t speedMode, float dt);

  int gear() const { return gear_; }  ///< 0 = first
  float rpm() const { return rpm_; }

 private:
  int gear_ = 0;
  float rpm_ = kIdleRpm;
};

}  // namespace qv
