#include "platform/prefs/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const std::string& path, Outcome& outcome) {
  outcome = Outcome::Unavailable;
  // Non-blocking open: a FIFO in the lock file's place must not hold us up.
  constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  // A lock file left by a run when the directory was still writable.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    outcome = errno == EWOULDBLOCK ? Outcome::TakenByAnother : Outcome::Unavailable;
    ::close(fd);
    return nullptr;
  }
  outcome = Outcome::Held;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  ::close(fd_);
}

}  // namespace qv
