// Analytics: custom events with a name and a map of values. Each event is
// appended as one JSON line to a file in the data directory (when set); the
// file is rotated at a size limit, keeping one previous file beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/services/History.h"

namespace qv {

struct AnalyticsEvent {
  std::string name;
  std::map<std::string, Value> values;
};

class Analytics {
 public:
  /// Events kept in memory; older ones are let go (they are in the file).
  static constexpr size_t kKeptEvents = 10000;
  /// The file's size limit in bytes; past it the file becomes FILE.1 (the
  /// one before is dropped) and a fresh file starts.
  static constexpr uint64_t kDefaultFileLimit = 1 << 20;

  void customEvent(const std::string& name, std::map<std::string, Value> values);
  /// Appends events to this file from now on; empty keeps them in memory only.
  void setFile(const std::string& path);
  /// Events since the last drain; `dropped` counts those let go unread.
  std::vector<AnalyticsEvent> drain(size_t* dropped = nullptr) { return events_.drain(dropped); }
  /// The kept events, oldest first.
  const std::deque<AnalyticsEvent>& all() const { return events_.all(); }
  uint64_t fileLimit = kDefaultFileLimit;

 private:
  void append(const std::string& line);

  History<AnalyticsEvent> events_{kKeptEvents};
  std::string file_;
  bool refused_ = false;  ///< the file is not one we may append to; said once
};

}  // namespace qv
