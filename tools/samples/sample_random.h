// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace kalvinor::samples {

// A tiny seeded generator (splitmix64) with its own uniform and normal draws: the standard
// library's distributions differ between implementations, and the samples must not.
class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}
  // Seeds from several keys (seed, frame, purpose...) so each stream is independent.
  SampleRandom(uint64_t a, uint64_t b, uint64_t c = 0) : state_(a) {
    state_ = Next() ^ b;
    state_ = Next() ^ c;
  }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform integer in [lo, hi].
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % uint64_t(hi - lo + 1)); }
  // Standard normal by Box-Muller.
  double Normal() {
    const double u1 = 1.0 - Uniform();  // (0, 1], keeps the logarithm finite
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  uint64_t state_;
};

}  // namespace kalvinor::samples
