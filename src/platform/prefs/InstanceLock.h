// One copy of the game at a time on a data directory: an advisory lock on a
// small file beside the store, taken without waiting and held for as long as
// the store is open. The operating system lets go of it when the process
// ends, however it ends, so a killed game never leaves a stale lock behind.
#pragma once

#include <memory>
#include <string>

namespace qv {

class InstanceLock {
 public:
  enum class Outcome {
    Held,            ///< this process holds the lock
    TakenByAnother,  ///< another process (or another open store) holds it
    Unavailable,     ///< no lock could be made here (read-only place, odd file)
  };

  /// Tries once to take the lock on `path`, creating the file if missing.
  /// Returns the held lock, or null with `outcome` saying why not.
  static std::unique_ptr<InstanceLock> tryTake(const std::string& path, Outcome& outcome);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace qv
