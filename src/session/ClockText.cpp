#include "session/ClockText.h"

#include <cmath>
#include <cstdio>

namespace qv {

std::string clockText(float seconds) {
  double s = seconds;
  long long minutes = static_cast<long long>(std::floor(s / 60.0));
  long long rest = std::llround(std::fmod(s, 60.0));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", minutes, rest);
  return buf;
}

}  // namespace qv
