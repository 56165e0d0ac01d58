/*
 * Splits elapsed seconds into minutes and rounded seconds, then prints both; nothing carries over,
 * so 119.7 gives floor 1 and llround(59.7) = 60, shown as "01:60".
 */
#include "session/ClockText.h"

#include <cmath>
#include <cstdio>

namespace qv {

ClockReading clockReading(float seconds) {
  double s = seconds;
  return {static_cast<long long>(std::floor(s / 60.0)), std::llround(std::fmod(s, 60.0))};
}

std::string clockText(ClockReading shown) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", shown.minutes, shown.seconds);
  return buf;
}

std::string clockText(float seconds) {
  return clockText(clockReading(seconds));
}

}  // namespace qv
