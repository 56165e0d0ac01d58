// The play selection: what the menu chose and the driving scene plays.
// Class-wide values of the menu controller; they live for the process,
// survive scene loads and are never stored.
#pragma once

#include <cstdint>

namespace qv {

struct PlaySelection {
  static int32_t _current_level;    ///< level number within the mode, 1-based
  static int32_t _current_mode;     ///< 1 or 2
  static int32_t _current_vehicle;  ///< car index, 0-based
  static bool isMusic;              ///< false pauses every audio output
  /// Back to the values a new process starts with (tests use it).
  static void reset();
};

}  // namespace qv
