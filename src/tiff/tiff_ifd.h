// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"

namespace kalvinor {

// The user-facing messages of the TIFF reader; a short detail may follow them.
inline constexpr const char* kTiffReadProblem = "Problem reading TIFF-file, processing canceled";
inline constexpr const char* kTiffBadHeader = "Invalid TIFF header";
inline constexpr const char* kTiffNoDimension = "Invalid TIFF header: no dimension";

inline uint16_t TiffGet16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t TiffGet32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

struct TIFDEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  size_t position = 0;  // of the 12-byte entry in the file
};

// The first image file directory of a TIFF file: header, entries and the values the reader uses.
// Read() checks every offset and count against the file; values stored inline (four bytes or
// fewer) are taken from the entry itself, longer ones from their offset.
class TIFD {
 public:
  Status Read(const uint8_t* data, size_t size);

  uint32_t BitsPerPixel() const { return samplesPerPixel * bitsPerSample; }

  bool bigEndian = false;
  std::vector<TIFDEntry> entries;

  uint32_t imageWidth = 0;
  uint32_t imageLength = 0;
  uint32_t bitsPerSample = 1;
  uint32_t compression = 1;
  uint32_t photometric = 1;
  uint32_t fillOrder = 1;
  uint32_t orientation = 1;
  uint32_t samplesPerPixel = 1;
  uint32_t rowsPerStrip = 0;  // 0 when absent: one strip holds the whole image
  uint32_t planarConfiguration = 1;
  uint32_t predictor = 1;
  bool hasTiles = false;
  std::vector<uint32_t> stripOffsets;
  std::vector<uint32_t> stripByteCounts;
  std::vector<uint32_t> colorMap;  // all red values, then green, then blue
};

}  // namespace kalvinor
