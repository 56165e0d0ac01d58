// Dates as text in the preference store, and spans of local time.
//
// The device clock gives local calendar time without a time zone
// (LocalTime, microseconds). Two text forms are used:
//   "yyyy-MM-dd HH:mm:ss"                 the once-a-day reward's "SavedDate";
//                                         whole seconds, the same on every
//                                         device language
//   "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm"   the round-trip form of the calendar's
//                                         "LastRewardTime" (local time and its
//                                         offset from UTC)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/Device.h"

namespace qv {

inline constexpr int64_t kMicrosPerSecond = 1000000;
inline constexpr int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
inline constexpr int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
inline constexpr int64_t kMicrosPerDay = 24 * kMicrosPerHour;

/// A signed length of time. Its components truncate toward zero, so a span
/// of 1 day 2 h 3 min 4.9 s has hours() 2, minutes() 3, seconds() 4.
struct TimeSpan {
  int64_t us = 0;
  double totalHours() const { return static_cast<double>(us) / static_cast<double>(kMicrosPerHour); }
  double totalSeconds() const { return static_cast<double>(us) / static_cast<double>(kMicrosPerSecond); }
  int hours() const { return static_cast<int>((us / kMicrosPerHour) % 24); }
  int minutes() const { return static_cast<int>((us / kMicrosPerMinute) % 60); }
  int seconds() const { return static_cast<int>((us / kMicrosPerSecond) % 60); }
};

inline TimeSpan operator-(LocalTime a, LocalTime b) {
  return {a.microseconds - b.microseconds};
}
inline LocalTime operator+(LocalTime a, TimeSpan s) {
  return {a.microseconds + s.us};
}
inline TimeSpan operator+(TimeSpan a, TimeSpan b) {
  return {a.us + b.us};
}
inline TimeSpan operator-(TimeSpan a, TimeSpan b) {
  return {a.us - b.us};
}

/// The earliest date the calendar knows (1 January of year 1).
LocalTime minimumDateTime();
/// The last moment both text forms can hold (31 December 9999, 23:59:59.999999).
LocalTime maximumDateTime();
/// `t` held inside [minimumDateTime, maximumDateTime], so that its text form
/// reads back as a date.
LocalTime clampToStoredRange(LocalTime t);

/// "yyyy-MM-dd HH:mm:ss", the seconds truncated.
std::string formatLocalDateTime(LocalTime t);
/// Reads exactly the form above (a valid calendar date and time), else nothing.
std::optional<LocalTime> parseLocalDateTime(const std::string& text);

/// The round-trip form with the host's offset from UTC at that local time.
std::string formatRoundTripTime(LocalTime t);
/// Reads the round-trip form: seven fraction digits, then "+hh:mm", "-hh:mm",
/// "Z" or nothing (already local). A time written under another offset comes
/// back as the same instant in the host's local time.
std::optional<LocalTime> parseRoundTripTime(const std::string& text);

/// The static helper class of the once-a-day reward.
struct DateTimeExtension {
  /// Stores the date's text form under `key`; a date outside the years the
  /// form can hold is stored as the nearest one it can.
  static void SaveDate(LocalTime date, const std::string& key);
  /// The date stored under `key`; the current local time when the key is
  /// absent, or (with one log line) when its text is not a date.
  static LocalTime GetSavedDate(const std::string& key);

  static void registerType();
};

}  // namespace qv
