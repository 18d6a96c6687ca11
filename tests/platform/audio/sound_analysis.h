// tests/platform/audio/sound_analysis.h: what a listener would notice in rendered samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace sound {

inline double Rms(std::span<const std::int16_t> s) {
  if (s.empty()) return 0;
  double sum = 0;
  for (std::int16_t x : s) sum += double(x) * x;
  return std::sqrt(sum / double(s.size()));
}

inline int Peak(std::span<const std::int16_t> s) {
  int peak = 0;
  for (std::int16_t x : s) peak = std::max(peak, std::abs(int(x)));
  return peak;
}

inline double Decibels(double ratio) { return 20 * std::log10(ratio); }

// Magnitude of the Hann-windowed spectrum of `s` at `hz`.
inline double Magnitude(std::span<const std::int16_t> s, int rate, double hz) {
  double re = 0, im = 0;
  const double n = double(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
    const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
    re += w * s[i] * std::cos(phase);
    im -= w * s[i] * std::sin(phase);
  }
  return std::hypot(re, im) / n;
}

// The frequency of the strongest component between `low` and `high`, to `step` Hz.
inline double StrongestFrequency(std::span<const std::int16_t> s, int rate, double low,
                                 double high, double step = 0.02) {
  double best = low, bestMagnitude = -1;
  // Coarse pass, then a fine one around the winner.
  for (double f = low; f <= high; f += 1.0) {
    const double m = Magnitude(s, rate, f);
    if (m > bestMagnitude) bestMagnitude = m, best = f;
  }
  const double centre = best;
  for (double f = centre - 1; f <= centre + 1; f += step) {
    const double m = Magnitude(s, rate, f);
    if (m > bestMagnitude) bestMagnitude = m, best = f;
  }
  return best;
}

// Local maxima of the spectrum between `low` and `high` (1 Hz grid) that reach within
// `rangeDb` of the strongest one.
inline std::vector<double> SpectralPeaks(std::span<const std::int16_t> s, int rate, double low,
                                         double high, double rangeDb) {
  std::vector<double> freqs, mags;
  for (double f = low; f <= high; f += 1.0) {
    freqs.push_back(f);
    mags.push_back(Magnitude(s, rate, f));
  }
  const double top = *std::max_element(mags.begin(), mags.end());
  std::vector<double> peaks;
  for (std::size_t i = 1; i + 1 < mags.size(); ++i)
    if (mags[i] > mags[i - 1] && mags[i] >= mags[i + 1] && Decibels(mags[i] / top) > -rangeDb)
      peaks.push_back(freqs[i]);
  return peaks;
}

// Frequency that the OPL2 plays for an F-number and block.
inline double OplFrequency(int fnumber, int block) {
  return fnumber * 49716.0 / double(1 << (20 - block));
}

}  // namespace sound
