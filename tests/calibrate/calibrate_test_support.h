// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calibrate/calibration.h"

namespace kalvinor::testing {

// Three planes of width x height filled by value(channel, x, y).
inline ColourPlanes MakePlanes(int width, int height,
                               const std::function<float(int c, int x, int y)>& value) {
  ColourPlanes planes;
  for (int c = 0; c < 3; ++c) {
    planes[c].Create(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) planes[c].Row(y)[x] = value(c, x, y);
  }
  return planes;
}

inline ColourPlanes Uniform(int width, int height, float value) {
  return MakePlanes(width, height, [=](int, int, int) { return value; });
}

// Reproducible Gaussian noise.
class Noise {
 public:
  explicit Noise(unsigned seed) : engine_(seed) {}
  float operator()(float sigma) { return std::normal_distribution<float>(0.f, sigma)(engine_); }

 private:
  std::mt19937 engine_;
};

// A FITS file built by hand: header cards (each padded to 80 characters, END added, padded to
// 2880) and big-endian samples of `bytesPerSample`, cut to `dataBytes` when not negative.
inline std::string FitsBytes(const std::vector<std::string>& cards,
                             const std::vector<int64_t>& samples, int bytesPerSample,
                             long dataBytes = -1) {
  std::string file;
  for (std::string card : cards) {
    card.resize(80, ' ');
    file += card;
  }
  std::string end = "END";
  end.resize(80, ' ');
  file += end;
  file.resize((file.size() + 2879) / 2880 * 2880, ' ');
  std::string data;
  for (int64_t s : samples)
    for (int b = bytesPerSample - 1; b >= 0; --b)
      data += static_cast<char>((uint64_t(s) >> (8 * b)) & 0xff);
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  if (dataBytes >= 0) data.resize(static_cast<size_t>(dataBytes));
  return file + data;
}

inline std::string Card(const std::string& key, const std::string& value) {
  std::string card = key;
  card.resize(8, ' ');
  return card + "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
}

// The cards of a 2-axis image.
inline std::vector<std::string> ImageCards(int bitpix, long width, long height,
                                           std::vector<std::string> extra = {}) {
  std::vector<std::string> cards = {Card("SIMPLE", "T"), Card("BITPIX", std::to_string(bitpix)),
                                    Card("NAXIS", "2"), Card("NAXIS1", std::to_string(width)),
                                    Card("NAXIS2", std::to_string(height))};
  cards.insert(cards.end(), extra.begin(), extra.end());
  return cards;
}

}  // namespace kalvinor::testing
