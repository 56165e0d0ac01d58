// The platform log: one line per message, information level, to standard
// error. The recent lines are also kept so the driver and tests can read
// what was said.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/services/History.h"

namespace qv {

class Log {
 public:
  /// Lines kept in memory; older ones are let go (they were on stderr).
  static constexpr size_t kKeptLines = 10000;

  void info(const std::string& line);
  /// Lines since the last drain (those still kept); `dropped` counts the
  /// ones the cap let go before this drain.
  std::vector<std::string> drain(size_t* dropped = nullptr) { return lines_.drain(dropped); }
  /// The kept lines, oldest first (tests search them).
  const std::deque<std::string>& all() const { return lines_.all(); }
  bool contains(const std::string& fragment) const;
  /// Lines let go since start.
  size_t dropped() const { return lines_.dropped(); }
  bool echoToStderr = true;

 private:
  History<std::string> lines_{kKeptLines};
};

/// Shorthand for the current runtime's log.
void logInfo(const std::string& line);

}  // namespace qv
