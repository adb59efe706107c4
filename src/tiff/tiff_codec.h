// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status.h"
#include "common/tiff_bitmap.h"

namespace kalvinor {

// Widest or tallest image the reader accepts (the size arithmetic's bound); the area is bounded
// by kMaxStoredPixels.
inline constexpr uint32_t kTiffMaxDimension = 1u << 20;

// Reads the first image of a TIFF file into bitmap: the 8-bit view (blue, green, red) and the
// 48-bit raster (red, green, blue). 16-bit grey samples and 48-bit samples keep their value in
// the raster; 8-bit samples become byte x 256. highValue on entry: the 16-bit grey sample that
// maps to 255 in the view (0 means 65535); on return: the largest 16-bit grey sample seen (0 for
// other formats). Fails with a one-line reason, leaving bitmap and highValue untouched; never
// reads outside the file.
Status ReadTiff(const std::string& path, TTIFFBitMap& bitmap, int& highValue);

// The same for a file already in memory.
Status ReadTiffData(const uint8_t* data, size_t size, TTIFFBitMap& bitmap, int& highValue);

// Writes the raster (48 bits per pixel), its green samples as grey (16 bits) or the view
// (24 bits) as a single-strip uncompressed TIFF, through a temporary file renamed into place,
// so a failed write leaves an existing file intact.
Status WriteTiff(const std::string& path, const TTIFFBitMap& bitmap, int bitsPerPixel);

}  // namespace kalvinor
