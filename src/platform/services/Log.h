// The platform log: one line per message, information level, to standard
// error. Lines are also kept so the driver and tests can read what was said.
#pragma once

#include <string>
#include <vector>

namespace qv {

class Log {
 public:
  void info(const std::string& line);
  /// Lines since the last drain.
  std::vector<std::string> drain();
  /// Every line since start (tests search it).
  const std::vector<std::string>& all() const { return all_; }
  bool contains(const std::string& fragment) const;
  bool echoToStderr = true;

 private:
  std::vector<std::string> all_;
  size_t drained_ = 0;
};

/// Shorthand for the current runtime's log.
void logInfo(const std::string& line);

}  // namespace qv
