// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

// Seeded gradient noise for the procedural scenes: a pure function of position and seed, so a
// scene point looks the same whatever grid samples it.
namespace kalvinor::samples {

inline uint64_t HashLattice(int64_t x, int64_t y, uint64_t seed) {
  uint64_t z = seed ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [0, 1) from a hash.
inline double HashUnit(uint64_t h) {
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Perlin-style gradient noise on the unit lattice, roughly -0.7..0.7, zero at lattice points.
inline double GradientNoise(double x, double y, uint64_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const double tx = x - fx, ty = y - fy;
  auto corner = [&](int64_t cx, int64_t cy) {
    // Eight gradient directions, picked by the hash.
    static const double kG[8][2] = {{1, 0},
                                    {-1, 0},
                                    {0, 1},
                                    {0, -1},
                                    {0.7071, 0.7071},
                                    {-0.7071, 0.7071},
                                    {0.7071, -0.7071},
                                    {-0.7071, -0.7071}};
    const double* g = kG[HashLattice(cx, cy, seed) & 7];
    return g[0] * (x - static_cast<double>(cx)) + g[1] * (y - static_cast<double>(cy));
  };
  auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  const double u = fade(tx), v = fade(ty);
  const double a = corner(ix, iy) + u * (corner(ix + 1, iy) - corner(ix, iy));
  const double b = corner(ix, iy + 1) + u * (corner(ix + 1, iy + 1) - corner(ix, iy + 1));
  return a + v * (b - a);
}

// Fractal sum of `octaves` noise layers from `wavelength` (pixels) down by halves; each finer
// layer weighs `gain` times the previous one. Roughly -1..1.
inline double FractalNoise(double x, double y, uint64_t seed, double wavelength, int octaves,
                           double gain = 0.5) {
  double sum = 0, weight = 1, norm = 0, scale = 1.0 / wavelength;
  for (int o = 0; o < octaves; ++o) {
    // Offsetting each octave keeps lattice zeros of different octaves apart.
    sum += weight * GradientNoise(x * scale + 17.31 * o, y * scale - 9.73 * o, seed + o);
    norm += weight;
    weight *= gain;
    scale *= 2;
  }
  return 1.4 * sum / norm;
}

}  // namespace kalvinor::samples
