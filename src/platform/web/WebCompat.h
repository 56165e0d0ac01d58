// Included ahead of every source of the browser build: C++20 library parts
// that the bundled standard library (older than the compiler) lacks.
#pragma once

#ifdef __cplusplus
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
namespace std {
/// Decimal text to a double, as C++17 specifies it: no leading space or
/// '+', no hexadecimal; the longest number at the start is read.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || std::isspace(static_cast<unsigned char>(*p)) || *p == '+' ||
      (p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
    return {first, errc::invalid_argument};
  std::string text(first, last);  // strtod wants its end
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}

/// The shortest decimal text that reads back as the same number (in %g
/// form: plain or with an exponent, whichever printf picks).
template <class F>
to_chars_result qvShortestToChars(char* first, char* last, F value, int maxDigits) {
  char buf[64];
  int n = 0;
  for (int digits = 1; digits <= maxDigits; ++digits) {
    n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
    F back = sizeof(F) == sizeof(float) ? static_cast<F>(std::strtof(buf, nullptr))
                                        : static_cast<F>(std::strtod(buf, nullptr));
    if (back == value || value != value) break;
  }
  if (n < 0 || n > last - first) return {last, errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = buf[i];
  return {first + n, errc{}};
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return qvShortestToChars(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return qvShortestToChars(first, last, value, 17);
}
}  // namespace std
#endif
#endif
