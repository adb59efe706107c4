// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bitmap24.h"
#include "common/tiff_bitmap.h"
#include "input/avi_riff.h"

namespace kalvinor {

// Frame layouts read straight from the file, without a codec.
enum class AviRawLayout {
  None,      // needs a codec
  Grey8,     // 8-bit grey ("Y800", camera raw, mosaics)
  Palette8,  // 8-bit with the stream's palette
  Bgr24,
  Bgra32,
  Mono16,    // 16-bit little-endian grey ("HI-AVI")
  Packed12,  // two 12-bit samples in three bytes
  Rgb48,     // three 16-bit little-endian samples per pixel, blue first as in every bitmap
  Packed36,  // three 12-bit samples per pixel, packed like Packed12
};

struct AviRawFormat {
  AviRawLayout layout = AviRawLayout::None;
  bool topDown = false;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;  // unpadded
  bool HiBit() const;
  bool Mono() const;
  int BitsPerSample() const;
};

// Decides whether the stream is read raw: the camera handlers "K3CC" and "Y800" by their bit
// depth, grey fourccs, and uncompressed 8/24/32-bit bitmaps. Everything else goes to a codec.
AviRawFormat ClassifyAviRawFormat(const AviVideoFormat& format);

// Unpacks `count` 12-bit samples: bytes q0 q1 q2 give (q0 << 8 | q1 & 0xF0) and
// (q2 << 8 | (q1 & 0x0F) << 4); an odd last sample is the little-endian word there AND 0xFFF0.
void Unpack12(const uint8_t* packed, int count, uint16_t* samples);

// Bytes one row of `count` packed 12-bit samples takes.
size_t Packed12Bytes(int count);

// Stores one row of 16-bit samples (1 per pixel, or 3 with blue first): the 8-bit view gets the
// high bytes, `hiBit` the samples on the high-bit scale in red, green, blue order. A mono sample
// goes into green only.
void StoreAviHiBitRow(const uint16_t* samples, int channels, int width, uint8_t* view,
                      uint16_t* hiBit);

// Converts one frame into `bitmap` (outWidth x outHeight, the top-left part of the frame) and,
// for layouts above 8 bits, `hiBit` ((outWidth + 1) x (outHeight + 1) on the high-bit scale).
// Rows may be padded to four bytes or not; the chunk size tells. Fails on a short chunk.
Status DecodeAviRawFrame(const AviRawFormat& format, const AviVideoFormat& stream,
                         const uint8_t* data, size_t size, int outWidth, int outHeight,
                         Bitmap24& bitmap, TTIFFBitMap& hiBit);

}  // namespace kalvinor
