// Device services: vibration, the local clock and opening web addresses.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv {

/// Local wall-clock time, seconds since the epoch as a local calendar time
/// (no time zone is attached; the calendar rewards compare local times).
struct LocalTime {
  int64_t microseconds = 0;  ///< since 1970-01-01T00:00:00 local
};

class Device {
 public:
  void vibrate() {
    ++vibrations_;
    onVibrate ? onVibrate() : void();
  }
  int vibrationCount() const { return vibrations_; }
  std::function<void()> onVibrate;  ///< the window rumbles a controller

  /// The device's local clock; a test or the driver may set it.
  LocalTime now() const;
  void setClock(LocalTime t);  ///< freeze the clock at t (advances with advanceClock)
  void advanceClock(double seconds);
  void useSystemClock();
  bool clockIsSet() const { return fixed_; }

  /// Opens an http or https address in the user's browser. Anything else is
  /// refused (and logged); the address is never passed through a shell.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  /// How an accepted address is opened; empty = only recorded (headless).
  std::function<void(const std::string&)> urlLauncher;

  static bool isWebAddress(const std::string& url);

 private:
  int vibrations_ = 0;
  bool fixed_ = false;
  LocalTime fixedTime_;
  std::vector<std::string> opened_;
};

/// Starts `xdg-open URL` directly (no shell) and does not wait for it.
void launchWithSystemBrowser(const std::string& url);

}  // namespace qv
