// Saved progress shared by the menu and the driving scene.
#pragma once

#include <cstdint>

namespace qv {

/// The coin balance and the outcome of the last level.
struct SaveData {
  /// The stored "coins" (0 when absent).
  static int32_t Coins();
  /// Stores "coins" and flushes the store at once, so a payout survives a crash.
  static void SetCoins(int32_t value);
  /// True after a completion, false after a failure; read by the rewarded
  /// video's payout. Starts false with every process.
  static bool is_game_completed;

  static void registerType();
};

}  // namespace qv
