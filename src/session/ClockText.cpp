#include "session/ClockText.h"

#include <cmath>
#include <cstdio>

namespace qv {

std::string clockText(float seconds) {
  double s = seconds;
  long long minutes = static_cast<long long>(std::floor(s / 60.0));
  long long rest = std::llround(std::fmod(s, 60.0));
  // The level clock asks every frame; the text changes once a second.
  thread_local long long lastMinutes = -1, lastRest = -1;
  thread_local std::string last;
  if (minutes == lastMinutes && rest == lastRest && !last.empty()) return last;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", minutes, rest);
  lastMinutes = minutes;
  lastRest = rest;
  last = buf;
  return last;
}

}  // namespace qv
