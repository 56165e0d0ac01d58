// Analytics: custom events with a name and a map of values. Each event is
// appended as one JSON line to a file in the data directory (when set).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace qv {

struct AnalyticsEvent {
  std::string name;
  std::map<std::string, Value> values;
};

class Analytics {
 public:
  void customEvent(const std::string& name, std::map<std::string, Value> values);
  /// Appends events to this file from now on; empty keeps them in memory only.
  void setFile(const std::string& path) { file_ = path; }
  std::vector<AnalyticsEvent> drain();
  const std::vector<AnalyticsEvent>& all() const { return all_; }

 private:
  std::vector<AnalyticsEvent> all_;
  size_t drained_ = 0;
  std::string file_;
};

}  // namespace qv
