// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"

namespace kalvinor {

// An image to write as PNG: grey (1 channel) or RGB (3), 8 or 16 bits per sample, samples
// interleaved row by row (8-bit samples use the low byte), plus optional text chunks.
struct PngImage {
  int width = 0;
  int height = 0;
  int channels = 3;
  int depth = 8;
  std::vector<uint16_t> samples;
  std::vector<std::pair<std::string, std::string>> text;
};

// Writes through a temporary file renamed into place; false with a one-line reason on failure.
Status WritePng(const std::string& path, const PngImage& image);

}  // namespace kalvinor
