#pragma once

#include <string>

namespace qv {

/// What the clock shows for some elapsed seconds: whole minutes, then the
/// remaining seconds rounded (so 59.7 s reads 0 and 60).
struct ClockReading {
  long long minutes = -1;
  long long seconds = -1;
  bool operator==(const ClockReading&) const = default;
};

ClockReading clockReading(float seconds);

/// A reading as "MM:SS", each field with at least two digits.
std::string clockText(ClockReading shown);

/// Elapsed seconds as "MM:SS": clockText(clockReading(seconds)).
std::string clockText(float seconds);

}  // namespace qv
