#include "platform/services/Device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/services/Log.h"

extern char** environ;

namespace qv {

LocalTime Device::now() const {
  if (fixed_) return fixedTime_;
  // Local calendar time as if it were UTC: the rewards compare local times.
  auto sys = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm local{};
  localtime_r(&t, &local);
  int64_t offset = local.tm_gmtoff;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(sys.time_since_epoch()).count();
  return {us + offset * 1000000};
}

void Device::setClock(LocalTime t) {
  fixed_ = true;
  fixedTime_ = t;
}

void Device::advanceClock(double seconds) {
  if (!fixed_) setClock(now());
  // A script can step the clock as often as it likes: the sum stops at the
  // ends of the range instead of wrapping.
  int64_t step = static_cast<int64_t>(seconds * 1e6);
  if (__builtin_add_overflow(fixedTime_.microseconds, step, &fixedTime_.microseconds))
    fixedTime_.microseconds = step > 0 ? INT64_MAX : INT64_MIN;
}

void Device::useSystemClock() {
  fixed_ = false;
}

bool Device::isWebAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    size_t n = std::char_traits<char>::length(p);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  for (unsigned char ch : url)
    if (ch < 0x21 || ch == 0x7f) return false;  // no spaces or control characters
  return true;
}

bool Device::openURL(const std::string& url) {
  if (!isWebAddress(url)) {
    logInfo("Refused to open '" + url + "': only http and https addresses are opened");
    return false;
  }
  opened_.push_back(url);
  if (urlLauncher) urlLauncher(url);
  return true;
}

void launchWithSystemBrowser(const std::string& url) {
  // Arguments go straight to the program: no shell ever sees the address.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (err != 0) {
    logInfo("No program opens web addresses here (xdg-open: " + std::string(std::strerror(err)) +
            "); not opened: " + url);
    return;
  }
  // The opener may take its time (a browser starting up): it is reaped on a
  // thread of its own, so the frame never waits and no zombie stays behind.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace qv
