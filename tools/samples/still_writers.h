// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "samples/scene.h"

// Minimal writers for test fixtures: grey frames (1 channel) or RGB (3 channels). They are not
// the program's image writers. Each returns false with a one-line reason on failure and writes
// through a temporary file renamed into place.
namespace kalvinor::samples {

// A 16-bit sample on the 8-bit scale, rounded.
inline uint8_t To8Bit(uint16_t sample) {
  return static_cast<uint8_t>((sample + 128u) / 257u);
}

// PNG, depth 8 or 16 bits per sample, grey or RGB.
bool WritePngSample(const std::string& path, const SampleFrame& frame, int depth,
                    std::string& error);
// Baseline JPEG, 8-bit, quality 95, grey or RGB.
bool WriteJpegSample(const std::string& path, const SampleFrame& frame, std::string& error);
// 24-bit BMP (bottom-up rows); grey frames are written as equal R, G, B.
bool WriteBmpSample(const std::string& path, const SampleFrame& frame, std::string& error);
// FITS with BITPIX 16 (BZERO 32768, so the stored values are the samples) or -32 (the samples
// as reals); colour as a cube with NAXIS3 = 3 (red, green, blue planes). The first data row
// is the bottom row of the image, as FITS viewers expect.
bool WriteFitsSample(const std::string& path, const SampleFrame& frame, int bitpix,
                     std::string& error);
// TIFF: grey frames as 16-bit grey, RGB frames as 48-bit through the program's TIFF codec.
bool WriteTiffSample(const std::string& path, const SampleFrame& frame, std::string& error);

}  // namespace kalvinor::samples
