/*
 * Stores information lines in a bounded history and echoes them to standard error while
 * echoToStderr is set. Without a runtime, logInfo still prints the line but keeps no copy.
 */
#include "platform/services/Log.h"

#include <cstdio>

#include "platform/core/Runtime.h"

namespace qv {

void Log::info(const std::string& line) {
  lines_.push(line);
  if (echoToStderr) std::fprintf(stderr, "[info] %s\n", line.c_str());
}

bool Log::contains(const std::string& fragment) const {
  for (const auto& l : lines_.all())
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
