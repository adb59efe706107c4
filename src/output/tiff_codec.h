// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/tiff_bitmap.h"

namespace kalvinor {

// Reads the first image of a TIFF file into bitmap (8-bit view) and, for 16-, 24- and 48-bit
// files, its 48-bit raster. highValue on entry: the 16-bit grey sample that maps to 255
// (0 means 65535); on return: the largest 16-bit grey sample seen (0 for other formats).
// Returns false with a one-line reason on any failure; never reads outside the file.
bool ReadTiff(const std::string& path, TTIFFBitMap& bitmap, int& highValue, std::string& error);

// Writes the raster (48 bits per pixel) or the view (24 bits) as a single-strip uncompressed
// TIFF, through a temporary file renamed into place.
bool WriteTiff(const std::string& path, const TTIFFBitMap& bitmap, int bitsPerPixel,
               std::string& error);

}  // namespace kalvinor
