// Measures on rendered sound: clicks, peaks, the fundamental.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::test {

/// A click is a step the signal's curve does not explain: the second
/// difference of a smooth tone stays far under this; a jump of about this
/// size (a tenth of full scale) shows in it whole.
constexpr float kClick = 0.1f;

/// Where the sound clicks: sample indexes whose second difference exceeds `kClick`.
inline std::vector<size_t> clicks(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<size_t> at;
  to = std::min(to, x.size());
  for (size_t i = std::max<size_t>(from, 1); i + 1 < to; ++i)
    if (std::fabs(x[i + 1] - 2 * x[i] + x[i - 1]) > kClick) at.push_back(i);
  return at;
}

inline float peak(const std::vector<float>& x) {
  float m = 0;
  for (float v : x) m = std::max(m, std::fabs(v));
  return m;
}

inline float rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += v * v;
  return x.empty() ? 0.0f : static_cast<float>(std::sqrt(s / x.size()));
}

/// The fundamental of a signal by autocorrelation, Hz (searched 20..400 Hz).
inline float fundamental(const std::vector<float>& x, int rate) {
  const int lo = rate / 400, hi = rate / 20;
  std::vector<double> score(hi + 2, 0);
  double top = 0;
  for (int lag = lo; lag <= hi + 1; ++lag) {
    double num = 0, a = 0, b = 0;
    for (size_t i = 0; i + lag < x.size(); ++i) {
      num += x[i] * x[i + lag];
      a += x[i] * x[i];
      b += x[i + lag] * x[i + lag];
    }
    score[lag] = num / std::sqrt(a * b + 1e-12);
    top = std::max(top, score[lag]);
  }
  // The shortest lag that is a peak nearly as good as the best: the period, not a multiple of it.
  for (int lag = lo + 1; lag <= hi; ++lag)
    if (score[lag] >= 0.9 * top && score[lag] >= score[lag - 1] && score[lag] >= score[lag + 1])
      return static_cast<float>(rate) / lag;
  return 0;
}

/// The energy of the signal's slope against its own: grows with the upper harmonics.
inline float brightness(const std::vector<float>& x) {
  double d = 0, e = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    e += x[i] * x[i];
  }
  return static_cast<float>(std::sqrt(d / (e + 1e-12)));
}

}  // namespace qv::test
