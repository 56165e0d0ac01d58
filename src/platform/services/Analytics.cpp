#include "platform/services/Analytics.h"

#include <fstream>

#include "platform/core/ValueJson.h"

namespace qv {

void Analytics::customEvent(const std::string& name, std::map<std::string, Value> values) {
  AnalyticsEvent e{name, std::move(values)};
  if (!file_.empty()) {
    nlohmann::json j;
    j["event"] = e.name;
    nlohmann::json vals = nlohmann::json::object();
    for (const auto& [k, v] : e.values) vals[k] = toJson(v);
    j["values"] = vals;
    std::ofstream out(file_, std::ios::app);
    if (out) out << j.dump() << '\n';
  }
  all_.push_back(std::move(e));
}

std::vector<AnalyticsEvent> Analytics::drain() {
  std::vector<AnalyticsEvent> out(all_.begin() + static_cast<long>(drained_), all_.end());
  drained_ = all_.size();
  return out;
}

}  // namespace qv
