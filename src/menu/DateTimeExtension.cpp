/*
 * Converts between a count of microseconds since 1970 on the local clock and two text forms: a
 * plain date and time, and a longer one with a fraction and a UTC offset. Both directions go
 * through calendar fields, using whole-number date arithmetic that also holds before 1970. Parsers
 * return nothing for text outside the exact form, and the caller chooses the fallback. Times are
 * limited to the years 1 to 9999, because the text has four year digits; callers clamp before they
 * store. The host's time zone matters only to the longer form.
 */
#include "menu/DateTimeExtension.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/core/Reflection.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // January and February count as months of the year before, which puts the leap day at the very
  // end of a year starting in March.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March: 31 December gives (153 * 9 + 2) / 5 + 30 = 275 + 30 = 305.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. That date itself has era 4
  // and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
  int64_t micros;  ///< within the second
};

// Rounds down where `/` cuts toward zero. One microsecond before 1970 must be second -1 with
// 999999 microseconds, not second 0 with -1. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

Civil toCivil(LocalTime t) {
  int64_t secs = floorDiv(t.microseconds, kMicrosPerSecond);
  Civil c{};
  c.micros = t.microseconds - secs * kMicrosPerSecond;
  int64_t days = floorDiv(secs, 86400);
  int64_t rest = secs - days * 86400;
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The divisions take out the leap days. On the last day of an era, 146096, the sum is 146096 -
  // 100 + 4 - 1 = 145999, which gives year 399; without the last term it would be 400, outside the
  // era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Uses c.month, so the month has to be set first: January and February go back to the following
  // calendar year.
  c.year = yoe + era * 400 + (c.month <= 2);
  return c;
}

int daysInMonth(int64_t y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

std::optional<LocalTime> fromCivil(int64_t y, int mo, int d, int h, int mi, int s, int64_t micros) {
  // The month is checked before daysInMonth uses it as an index. Negative hours, minutes and
  // seconds are not tested, so callers must not pass them; the digit reader cannot produce any.
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 ||
      s > 59)
    return std::nullopt;
  int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return LocalTime{secs * kMicrosPerSecond + micros};
}

/// Reads `n` decimal digits at `pos`.
bool digits(const std::string& s, size_t pos, size_t n, int64_t* out) {
  if (pos + n > s.size()) return false;
  int64_t v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    // The cast is needed because isdigit is undefined for negative char values. On failure `out`
    // is left unwritten.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

/// "yyyy-MM-dd?HH:mm:ss" at the start of `s`, with `sep` between date and time.
std::optional<LocalTime> readDateAndTime(const std::string& s, char sep) {
  int64_t y, mo, d, h, mi, se;
  // The length test comes first, so the fixed positions below exist. Text after the 19th character
  // is accepted here and left to the caller to judge.
  if (s.size() < 19 || !digits(s, 0, 4, &y) || s[4] != '-' || !digits(s, 5, 2, &mo) || s[7] != '-' ||
      !digits(s, 8, 2, &d) || s[10] != sep || !digits(s, 11, 2, &h) || s[13] != ':' ||
      !digits(s, 14, 2, &mi) || s[16] != ':' || !digits(s, 17, 2, &se))
    return std::nullopt;
  return fromCivil(y, static_cast<int>(mo), static_cast<int>(d), static_cast<int>(h), static_cast<int>(mi),
                   static_cast<int>(se), 0);
}

/// The host's offset from UTC, in seconds, in force at local time `t`.
int64_t offsetAtLocal(LocalTime t) {
  Civil c = toCivil(t);
  std::tm tm{};
  tm.tm_year = static_cast<int>(c.year - 1900);
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // A negative value lets mktime decide whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
  return tm.tm_gmtoff;
}

/// The host's offset from UTC, in seconds, at an instant given in UTC seconds.
int64_t offsetAtUtc(int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

LocalTime minimumDateTime() {
  return *fromCivil(1, 1, 1, 0, 0, 0, 0);
}

LocalTime maximumDateTime() {
  return *fromCivil(9999, 12, 31, 23, 59, 59, kMicrosPerSecond - 1);
}

// Adding an offset can carry a time past either end, where the year no longer fits four digits and
// the parsers would refuse the text.
LocalTime clampToStoredRange(LocalTime t) {
  if (t.microseconds < minimumDateTime().microseconds) return minimumDateTime();
  if (t.microseconds > maximumDateTime().microseconds) return maximumDateTime();
  return t;
}

std::string formatLocalDateTime(LocalTime t) {
  Civil c = toCivil(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(c.year), c.month,
                c.day, c.hour, c.minute, c.second);
  return buf;
}

std::optional<LocalTime> parseLocalDateTime(const std::string& text) {
  // readDateAndTime ignores what follows, so the exact length is what rejects trailing text.
  if (text.size() != 19) return std::nullopt;
  return readDateAndTime(text, ' ');
}

std::string formatRoundTripTime(LocalTime t) {
  Civil c = toCivil(t);
  int64_t off = offsetAtLocal(t);
  char sign = off < 0 ? '-' : '+';
  // The sign is printed separately, so the parts need the magnitude: -12600 seconds become
  // "-03:30".
  int64_t a = off < 0 ? -off : off;
  char buf[80];
  // Seven fraction digits count 100 ns; the clock has whole microseconds.
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%07lld%c%02lld:%02lld",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second,
                static_cast<long long>(c.micros * 10), sign, static_cast<long long>(a / 3600),
                static_cast<long long>(a / 60 % 60));
  return buf;
}

std::optional<LocalTime> parseRoundTripTime(const std::string& text) {
  auto base = readDateAndTime(text, 'T');
  int64_t ticks;
  if (!base || text.size() < 27 || text[19] != '.' || !digits(text, 20, 7, &ticks)) return std::nullopt;
  // The last of the seven digits is below a microsecond and is dropped.
  LocalTime written{base->microseconds + ticks / 10};
  std::string zone = text.substr(27);
  if (zone.empty()) return written;
  int64_t offset = 0;
  if (zone == "Z") {
    offset = 0;
  } else {
    int64_t hh, mm;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, &hh) ||
        zone[3] != ':' || !digits(zone, 4, 2, &mm) || hh > 14 || mm > 59)
      return std::nullopt;
    offset = (hh * 3600 + mm * 60) * (zone[0] == '-' ? -1 : 1);
  }
  int64_t utc = floorDiv(written.microseconds, kMicrosPerSecond) - offset;
  // Moves the written time into the host's zone: 12:00+02:00 is 10:00 UTC, so a host at +01:00
  // gets 12:00 + (1 - 2) h = 11:00. With equal offsets nothing changes.
  return LocalTime{written.microseconds + (offsetAtUtc(utc) - offset) * kMicrosPerSecond};
}

void DateTimeExtension::SaveDate(LocalTime date, const std::string& key) {
  // Never a text that GetSavedDate could not read back.
  runtime().services.prefs->setString(key, formatLocalDateTime(clampToStoredRange(date)));
}

// Never fails: a missing key gives the current time silently, an unreadable text gives it with a
// log line. The stored value is left as it is in both cases.
LocalTime DateTimeExtension::GetSavedDate(const std::string& key) {
  Runtime& rt = runtime();
  LocalTime now = rt.services.device->now();
  if (!rt.services.prefs->hasKey(key)) return now;
  std::string text = rt.services.prefs->getString(key, "");
  if (auto t = parseLocalDateTime(text)) return *t;
  rt.services.log->info("DateTimeExtension: \"" + key + "\" holds \"" + text +
                        "\", which is not a date; using the current time");
  return now;
}

void DateTimeExtension::registerType() {
  registerStaticClass<DateTimeExtension>("DateTimeExtension", [](ClassBuilder<DateTimeExtension>& r) {
    // The driver reads a stored date back in its text form.
    r.classMethod(
         "GetSavedDate",
         +[](std::string key) { return formatLocalDateTime(DateTimeExtension::GetSavedDate(key)); })
        .classMethod(
            "SaveDate", +[](std::string text, std::string key) {
              // A text that does not parse stores nothing, so the key keeps its earlier value.
              if (auto t = parseLocalDateTime(text)) DateTimeExtension::SaveDate(*t, key);
            });
  });
}

}  // namespace qv
