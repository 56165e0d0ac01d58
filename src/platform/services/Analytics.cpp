#include "platform/services/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/ValueJson.h"
#include "platform/services/Log.h"

namespace qv {

void Analytics::setFile(const std::string& path) {
  file_ = path;
  refused_ = false;
}

void Analytics::customEvent(const std::string& name, std::map<std::string, Value> values) {
  AnalyticsEvent e{name, std::move(values)};
  if (!file_.empty() && !refused_) {
    nlohmann::json j;
    j["event"] = e.name;
    nlohmann::json vals = nlohmann::json::object();
    for (const auto& [k, v] : e.values) vals[k] = toJson(v);
    j["values"] = vals;
    append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
  }
  events_.push(std::move(e));
}

void Analytics::append(const std::string& line) {
  // Never blocks: a FIFO or device in the file's place would hold the game
  // in open() (or write()) for ever, so anything but a regular file is
  // refused, with one line.
  auto refuse = [this](const std::string& why) {
    refused_ = true;
    logInfo("Analytics: not writing " + file_ + " (" + why + "); events are kept in memory only");
  };
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
    if (static_cast<uint64_t>(st.st_size) + line.size() > fileLimit && st.st_size > 0) {
      // One previous file is kept; a failed rename only means the file keeps growing past the limit.
      const std::string previous = file_ + ".1";
      struct stat pst {};
      if (::lstat(previous.c_str(), &pst) != 0 || S_ISREG(pst.st_mode))
        std::rename(file_.c_str(), previous.c_str());
    }
  }
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return;  // a missing or read-only directory: the event stays in memory
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("it is not a regular file");
  }
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // disk full: the event is lost from the file, not from memory
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace qv
