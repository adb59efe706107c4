// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/avi_raw.h"

#include <cstring>

namespace kalvinor {
namespace {

// Fourccs compared against the stream handler and the bitmap compression field to choose the raw
// path; kBiRgb is the compression value of a plain uncompressed bitmap.
constexpr uint32_t kK3cc = FourCC('K', '3', 'C', 'C');
constexpr uint32_t kY800 = FourCC('Y', '8', '0', '0');
constexpr uint32_t kY8 = FourCC('Y', '8', ' ', ' ');
constexpr uint32_t kGrey = FourCC('G', 'R', 'E', 'Y');
constexpr uint32_t kBiRgb = 0;

// Builds a 16-bit value from two bytes, low byte first.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Maps a bit depth to a raw layout; any depth not listed yields None, which sends the stream to a
// codec.
AviRawLayout CameraLayout(int bits) {
  switch (bits) {
    case 8:
      return AviRawLayout::Grey8;
    case 12:
      return AviRawLayout::Packed12;
    case 16:
      return AviRawLayout::Mono16;
    case 24:
      return AviRawLayout::Bgr24;
    case 32:
      return AviRawLayout::Bgra32;
    case 36:
      return AviRawLayout::Packed36;
    case 48:
      return AviRawLayout::Rgb48;
    default:
      return AviRawLayout::None;
  }
}

// Gives the unpadded bytes of one row. Packed36 holds three samples per pixel, so a row of width w
// counts as 3w packed samples: for width 5, Packed12 takes Packed12Bytes(5) = 8 bytes and Packed36
// takes Packed12Bytes(15) = 23.
size_t RowBytes(AviRawLayout layout, int width) {
  const size_t w = static_cast<size_t>(width);
  switch (layout) {
    case AviRawLayout::Grey8:
    case AviRawLayout::Palette8:
      return w;
    case AviRawLayout::Bgr24:
      return 3 * w;
    case AviRawLayout::Bgra32:
      return 4 * w;
    case AviRawLayout::Mono16:
      return 2 * w;
    case AviRawLayout::Rgb48:
      return 6 * w;
    case AviRawLayout::Packed12:
      return Packed12Bytes(width);
    case AviRawLayout::Packed36:
      return Packed12Bytes(3 * width);
    case AviRawLayout::None:
      break;
  }
  return 0;
}

}  // namespace

// View pixels keep the source channel order, blue first for colour, while the high-bit row is
// written reversed. A mono sample fills all three view bytes. A sample of 0x1234 shows as 0x12 in
// the view.
void StoreAviHiBitRow(const uint16_t* samples, int channels, int width, uint8_t* view,
                      uint16_t* hiBit) {
  for (int x = 0; x < width; ++x) {
    uint8_t* v = view + 3 * x;
    uint16_t* h = hiBit + 3 * x;
    if (channels == 1) {
      h[1] = samples[x];
      v[0] = v[1] = v[2] = static_cast<uint8_t>(samples[x] >> 8);
    } else {
      const uint16_t* s = samples + 3 * x;
      for (int c = 0; c < 3; ++c) {
        v[c] = static_cast<uint8_t>(s[c] >> 8);
        h[2 - c] = s[c];
      }
    }
  }
}

bool AviRawFormat::HiBit() const {
  return layout == AviRawLayout::Mono16 || layout == AviRawLayout::Packed12 ||
         layout == AviRawLayout::Rgb48 || layout == AviRawLayout::Packed36;
}

bool AviRawFormat::Mono() const {
  return layout == AviRawLayout::Grey8 || layout == AviRawLayout::Mono16 ||
         layout == AviRawLayout::Packed12;
}

// Packed layouts report 12 bits even though Unpack12 puts their samples on the 16-bit scale.
int AviRawFormat::BitsPerSample() const {
  if (layout == AviRawLayout::Packed12 || layout == AviRawLayout::Packed36) return 12;
  return HiBit() ? 16 : 8;
}

AviRawFormat ClassifyAviRawFormat(const AviVideoFormat& f) {
  AviRawFormat raw;
  raw.width = f.width;
  // A negative bitmap height marks top-down rows; its magnitude is the frame height.
  raw.height = f.height < 0 ? -f.height : f.height;
  const bool grey = f.handler == kY800 || f.compression == kY800 || f.compression == kY8 ||
                    f.compression == kGrey;
  if (f.handler == kK3cc || f.compression == kK3cc || grey) {
    raw.layout = CameraLayout(f.bitCount);
    // Grey fourccs store the top row first; camera raw frames are bottom-up like any bitmap.
    raw.topDown = grey || f.height < 0;
  } else if (f.compression == kBiRgb && (f.bitCount == 8 || f.bitCount == 24 || f.bitCount == 32)) {
    raw.layout = f.bitCount == 8 ? AviRawLayout::Palette8 : CameraLayout(f.bitCount);
    raw.topDown = f.height < 0;
  }
  raw.rowBytes = RowBytes(raw.layout, raw.width);
  return raw;
}

// Each pair of samples takes three bytes and an odd last sample takes two, so 5 samples take 2 * 3
// + 2 = 8 bytes.
size_t Packed12Bytes(int count) {
  return static_cast<size_t>(count / 2) * 3 + static_cast<size_t>(count % 2) * 2;
}

void Unpack12(const uint8_t* packed, int count, uint16_t* samples) {
  int i = 0;
  for (; i + 1 < count; i += 2, packed += 3) {
    // Samples end up left-aligned on the 16-bit scale with the low four bits zero: bytes 0xAB 0xCD
    // 0xEF give 0xABC0 and 0xEFD0.
    samples[i] = static_cast<uint16_t>(packed[0] << 8 | (packed[1] & 0xF0));
    samples[i + 1] = static_cast<uint16_t>(packed[2] << 8 | (packed[1] & 0x0F) << 4);
  }
  if (i < count) samples[i] = static_cast<uint16_t>(Le16(packed) & 0xFFF0);
}

Status DecodeAviRawFrame(const AviRawFormat& format, const AviVideoFormat& stream,
                         const uint8_t* data, size_t size, int outWidth, int outHeight,
                         Bitmap24& bitmap, TTIFFBitMap& hiBit) {
  const size_t rows = static_cast<size_t>(format.height);
  // Rows are rounded up to a multiple of four bytes, as in a bitmap, so 15 bytes become 16.
  const size_t padded = (format.rowBytes + 3) & ~size_t{3};
  size_t stride = padded;
  // A chunk too short for padded rows is taken as unpadded; the frame fails only if even that does
  // not fit.
  if (size < rows * padded) stride = format.rowBytes;
  if (format.layout == AviRawLayout::None || size < rows * stride) {
    return "Failed to read AVI frame: chunk of " + std::to_string(size) +
           " bytes is too short for " + std::to_string(format.width) + " x " +
           std::to_string(format.height);
  }
  bitmap.Resize(outWidth, outHeight);
  const bool hi = format.HiBit();
  if (hi) hiBit.Allocate(outWidth, outHeight);
  std::vector<uint16_t> samples;
  // Packed rows are always unpacked at full frame width, so this buffer holds three samples for
  // every pixel of the whole row.
  if (format.layout == AviRawLayout::Packed12 || format.layout == AviRawLayout::Packed36)
    samples.resize(static_cast<size_t>(format.width) * 3);
  // Indices without a palette entry show as grey levels.
  uint8_t lookup[256][3];
  // Palette entries take four bytes each. The first three are copied, in the same order as a
  // 24-bit pixel.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      lookup[i][c] = static_cast<size_t>(i) < stream.palette.size() / 4 ? stream.palette[4 * i + c]
                                                                        : static_cast<uint8_t>(i);
  for (int y = 0; y < outHeight; ++y) {
    // Bottom-up frames store the last picture row first, so output row y comes from source row
    // rows - 1 - y.
    const size_t sourceRow = format.topDown ? y : rows - 1 - y;
    const uint8_t* src = data + sourceRow * stride;
    uint8_t* dst = bitmap.Row(y);
    switch (format.layout) {
      case AviRawLayout::Grey8:
        for (int x = 0; x < outWidth; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        break;
      case AviRawLayout::Palette8:
        for (int x = 0; x < outWidth; ++x) std::memcpy(dst + 3 * x, lookup[src[x]], 3);
        break;
      case AviRawLayout::Bgr24:
      case AviRawLayout::Bgra32: {
        // The fourth byte of a 32-bit pixel is dropped; the three kept bytes stay in file order.
        const int step = format.layout == AviRawLayout::Bgr24 ? 3 : 4;
        for (int x = 0; x < outWidth; ++x)
          for (int c = 0; c < 3; ++c) dst[3 * x + c] = src[step * x + c];
        break;
      }
      case AviRawLayout::Mono16:
      case AviRawLayout::Rgb48: {
        const int channels = format.layout == AviRawLayout::Mono16 ? 1 : 3;
        samples.resize(static_cast<size_t>(outWidth) * channels);
        // Only the outWidth pixels that are shown are read from the row.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = Le16(src + 2 * i);
        StoreAviHiBitRow(samples.data(), channels, outWidth, dst, hiBit.Row(y));
        break;
      }
      case AviRawLayout::Packed12:
      case AviRawLayout::Packed36: {
        const int channels = format.layout == AviRawLayout::Packed12 ? 1 : 3;
        // Unpacking must start at the row start and take whole three-byte groups, so the full row
        // is unpacked even when outWidth is smaller.
        Unpack12(src, format.width * channels, samples.data());
        StoreAviHiBitRow(samples.data(), channels, outWidth, dst, hiBit.Row(y));
        break;
      }
      case AviRawLayout::None:
        break;
    }
  }
  // This is set after every row is written, so the high-bit frame carries the finished 8-bit view.
  if (hi) hiBit.view = bitmap;
  return {};
}

}  // namespace kalvinor
