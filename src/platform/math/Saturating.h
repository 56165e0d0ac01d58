// Integer sums that stop at the ends of their type instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace qv {

/// `value + amount` held inside the 32-bit signed range. Every coin payout goes
/// through this, so a balance near the top of the range stays at the top
/// rather than turning negative (and never trips signed-overflow checks).
constexpr int32_t addSaturating(int32_t value, int64_t amount) {
  const int64_t sum = static_cast<int64_t>(value) + amount;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace qv
