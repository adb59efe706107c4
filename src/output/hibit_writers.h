// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "common/status.h"

namespace kalvinor {

// The program's file version, as the PNG text chunk names it.
inline constexpr const char* kProgramFileVersion = "4.0.0.0";

// 16-bit samples of the stack sums: Round(v / M x 65535) clamped to 0..65535, M the largest
// sum over the planes that hold the stack (1 when that is 0). A mono stack lives in the green
// plane only and becomes grey. The result goes to `out`, never to a shared image.
void StackToHiBit(const std::array<T2dArrays, 3>& StackSum, int width, int height, bool colour,
                  TTIFFBitMap& out);

// The stack as a 48-bit TIFF through the TIFF codec, or a 16-bit grey one when not colour.
Status WriteStackTiff(const std::string& fileName, const std::array<T2dArrays, 3>& StackSum,
                      int width, int height, bool colour);

// The stack as a 16-bit PNG, converted as for WriteStackTiff.
Status WriteStackPng16(const std::string& fileName, const std::array<T2dArrays, 3>& StackSum,
                       int width, int height, bool colour);

// The top-left width x height pixels of image as a 48-bit TIFF, or when not colour its green
// samples as a 16-bit grey TIFF (a mono image holds the same value in every channel).
Status WriteHiBitTiff(const std::string& fileName, const TTIFFBitMap& image, int width, int height,
                      bool colour);

// The top-left width x height pixels of image as a 16-bit PNG, RGB or (not colour) grey from
// the green samples, with the text chunk "Software" = "Kalvinor " + kProgramFileVersion.
Status WritePng16(const std::string& fileName, const TTIFFBitMap& image, int width, int height,
                  bool colour);

}  // namespace kalvinor
