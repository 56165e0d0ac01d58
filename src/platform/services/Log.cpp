#include "platform/services/Log.h"

#include <cstdio>

#include "platform/core/Runtime.h"

namespace qv {

void Log::info(const std::string& line) {
  all_.push_back(line);
  if (echoToStderr) std::fprintf(stderr, "[info] %s\n", line.c_str());
}

std::vector<std::string> Log::drain() {
  std::vector<std::string> out(all_.begin() + static_cast<long>(drained_), all_.end());
  drained_ = all_.size();
  return out;
}

bool Log::contains(const std::string& fragment) const {
  for (const auto& l : all_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void logInfo(const std::string& line) {
  if (Runtime::exists())
    Runtime::current().services.log->info(line);
  else
    std::fprintf(stderr, "[info] %s\n", line.c_str());
}

}  // namespace qv
