// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "common/t2d_arrays.h"

namespace kalvinor {

// The mosaic arrangements in the order of the `debayergroup` items; the name gives the first
// two sites of the top row.
enum class BayerPattern : uint8_t { GR = 0, RG = 1, BG = 2, GB = 3 };

// Where the three samples of a pixel go in the output.
enum class ChannelOrder : uint8_t {
  BGR,  // the working bitmap's byte order
  RGB,  // the 48-bit raster's sample order
};

struct DebayerOptions {
  BayerPattern pattern = BayerPattern::GR;
  // Off while aligning or optimizing: only green is interpolated, red and blue stay 0.
  bool colourPass = true;
  ChannelOrder order = ChannelOrder::BGR;
};

// Edge-directed demosaic of a width × height mosaic (rows top to bottom, one sample per pixel)
// into three samples per pixel. Green at red and blue sites follows the direction of the
// smaller gradient; red and blue follow their own samples corrected by the local variation of
// the new green plane. Every output pixel is converted, in place (no shift): neighbours beyond
// the frame are mirrored about the edge pixel, which keeps their colour. Frames narrower or
// lower than 2 pixels hold no complete 2 × 2 cell; they come out grey (colour pass) or green.
// Results are clamped to 0..maxValue. `mosaic` and `out` must not overlap.
void Debayer(const uint8_t* mosaic, int width, int height, const DebayerOptions& options,
             uint8_t* out);
void Debayer(const uint16_t* mosaic, int width, int height, uint16_t maxValue,
             const DebayerOptions& options, uint16_t* out);

// The green pass alone, one sample per pixel, identical to the green of Debayer: all that the
// alignment measures of a mosaic, at a fraction of the cost.
void DebayerGreen(const uint8_t* mosaic, int width, int height, BayerPattern pattern,
                  uint16_t* green);
void DebayerGreen(const uint16_t* mosaic, int width, int height, uint16_t maxValue,
                  BayerPattern pattern, uint16_t* green);

// Colour of the site at (x, y): 0 red, 1 green, 2 blue.
int BayerSiteColour(BayerPattern pattern, int x, int y);

// Raw dark subtraction before the conversion: each sample becomes
// clamp(round(sample − dark[c][x][y] × darkScale)), c the site's colour, clamped to 0..255 or
// 0..maxValue. The dark planes are on the 16-bit scale (CalibrationFrames), so 8-bit mosaics
// take 1 / 257 and deeper ones the share of 65535 their samples span. Returns false and leaves
// the mosaic untouched when a dark plane is not width x height: a dark of another size belongs
// to another sensor area, as the later stages hold too.
bool SubtractRawDark(uint8_t* mosaic, int width, int height, BayerPattern pattern,
                     const std::array<T2dArrays, 3>& dark, float darkScale = 1.f / 257);
bool SubtractRawDark(uint16_t* mosaic, int width, int height, uint16_t maxValue,
                     BayerPattern pattern, const std::array<T2dArrays, 3>& dark, float darkScale);

}  // namespace kalvinor
