#pragma once

#include <cmath>
#include <vector>

namespace host::test {

// The strongest frequency between lo and hi (1 Hz steps) in mono samples, by the Goertzel filter.
inline double dominantFrequency(const std::vector<float>& samples, double rate, int lo, int hi) {
  double best = 0, bestPower = -1;
  for (int f = lo; f <= hi; ++f) {
    const double coeff = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
      double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

}  // namespace host::test
