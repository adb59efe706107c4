// SPDX-License-Identifier: GPL-3.0-or-later
// Windows bitmap files: palette (1, 4, 8 bits, also run-length encoded), 16, 24 and 32 bits,
// uncompressed or with bit fields, stored bottom-up or top-down.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/atomic_file.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

// Reads a little-endian 16-bit value at `at`; callers must first check that `at + 1` lies inside
// `d`, since there is no bounds test here.
uint32_t U16(const std::string& d, size_t at) {
  return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
}
uint32_t U32(const std::string& d, size_t at) {
  return U16(d, at) | U16(d, at + 2) << 16;
}

// Compression codes from the bitmap header: 0 is plain, 1 and 2 are run-length for 8 and 4 bits,
// and 3 and 6 mean colour masks follow.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One colour component described by a mask, widened to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // `shift` counts the zero bits below the mask and `max` is the mask moved down to bit 0. For
  // example, 0x03E0 gives shift 5 and max 31.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    while (!((mask >> shift) & 1u)) ++shift;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t pixel) const {
    // Scales the masked value to 0..255. With mask 0x03E0, a 5-bit value of 31 gives 31 * 255 / 31
    // = 255. A zero mask yields 0.
    return max ? static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max) : 0;
  }
};

struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bpp = 0;
  uint32_t compression = kBiRgb;
  size_t dataOffset = 0;
  std::array<Channel, 3> masks;            // red, green, blue for 16 and 32 bits
  std::array<uint8_t, 256 * 3> palette{};  // blue, green, red per entry
  uint32_t paletteCount = 0;
};

Status ParseHeader(const std::string& d, BmpLayout& b) {
  if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') {
    return d.empty() ? "empty file" : "not a BMP file";
  }
  b.dataOffset = U32(d, 10);
  const uint32_t headerSize = U32(d, 14);
  // Accepts the 12-byte core header or any header from 40 to 1024 bytes; the larger ones share the
  // 40-byte layout at the offsets read below.
  if (headerSize != 12 && (headerSize < 40 || headerSize > 1024)) {
    return "unknown BMP header size " + std::to_string(headerSize);
  }
  // This check makes every fixed-offset read of the header below stay inside `d`.
  if (14 + static_cast<size_t>(headerSize) > d.size()) return "BMP header is truncated";
  int32_t rawHeight;
  size_t paletteEntry;
  if (headerSize == 12) {
    b.width = U16(d, 18);
    rawHeight = static_cast<int32_t>(U16(d, 20));
    b.bpp = static_cast<int>(U16(d, 24));
    paletteEntry = 3;
  } else {
    b.width = static_cast<int32_t>(U32(d, 18));
    rawHeight = static_cast<int32_t>(U32(d, 22));
    b.bpp = static_cast<int>(U16(d, 28));
    b.compression = U32(d, 30);
    b.paletteCount = U32(d, 46);
    paletteEntry = 4;
  }
  b.topDown = rawHeight < 0;
  // A negative stored height marks top-down rows; the magnitude is widened to 64 bits before
  // `llabs`.
  b.height = std::llabs(static_cast<int64_t>(rawHeight));
  // Each side is capped at 2^24, so the 64-bit product is at most 2^48 and cannot overflow before
  // it is compared with kMaxStoredPixels.
  if (b.width <= 0 || b.height <= 0 || b.width > (1 << 24) || b.height > (1 << 24) ||
      b.width * b.height > kMaxStoredPixels) {
    return "BMP size " + std::to_string(b.width) + " x " + std::to_string(rawHeight) +
           " is not usable";
  }
  const bool bitfields = b.compression == kBiBitfields || b.compression == kBiAlphaBitfields;
  const bool runLength =
      (b.compression == kBiRle8 && b.bpp == 8) || (b.compression == kBiRle4 && b.bpp == 4);
  if (b.compression != kBiRgb && !runLength && !(bitfields && (b.bpp == 16 || b.bpp == 32))) {
    return "compressed BMP (method " + std::to_string(b.compression) + ") is not supported";
  }
  if (runLength && b.topDown) return "run-length BMP cannot be stored top-down";
  if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32) {
    return "BMP with " + std::to_string(b.bpp) + " bits per pixel is not supported";
  }
  // Masks follow a 40-byte header, or sit inside the larger headers at the same place.
  size_t paletteAt = 14 + headerSize;
  if (bitfields) {
    const size_t masksAt = 54;
    if (masksAt + 12 > d.size()) return "BMP colour masks are truncated";
    b.masks = {Channel(U32(d, masksAt)), Channel(U32(d, masksAt + 4)),
               Channel(U32(d, masksAt + 8))};
    // A 40-byte header is followed by the masks, so the palette starts 12 bytes later, or 16 when
    // an alpha mask is also present. Larger headers hold the masks inside them.
    if (headerSize == 40) paletteAt += b.compression == kBiAlphaBitfields ? 16 : 12;
  } else if (b.bpp == 16) {
    b.masks = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};
  } else if (b.bpp == 32) {
    b.masks = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF)};
  }
  if (b.bpp <= 8) {
    const uint32_t full = 1u << b.bpp;
    // A palette count of 0, or one above 2^bpp, means a full palette, for example 256 entries at 8
    // bits.
    if (b.paletteCount == 0 || b.paletteCount > full) b.paletteCount = full;
    if (paletteAt + b.paletteCount * paletteEntry > d.size()) return "BMP palette is truncated";
    for (uint32_t i = 0; i < b.paletteCount; ++i)
      for (int c = 0; c < 3; ++c)
        b.palette[i * 3 + c] = static_cast<uint8_t>(d[paletteAt + i * paletteEntry + c]);
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16
  // bytes.
  const int64_t stride = (b.width * b.bpp + 31) / 32 * 4;
  if (b.dataOffset > d.size() ||
      (!runLength && stride * b.height > static_cast<int64_t>(d.size() - b.dataOffset))) {
    return "BMP pixel data is truncated";
  }
  return {};
}

// Run-length data into the palette indices of the kept w × h pixels. The data address pixels
// bottom-up and may skip some; skipped pixels keep index 0.
Status DecodeRunLength(const std::string& d, const BmpLayout& b, int w, int h,
                       std::vector<uint8_t>& indices) {
  indices.assign(static_cast<size_t>(w) * h, 0);
  const auto* data = reinterpret_cast<const uint8_t*>(d.data());
  int64_t x = 0, row = 0;  // row 0 is the bottom row
  auto put = [&](uint32_t index) {
    // Turns the bottom-up run-length row into an output row. Pixels outside the kept w × h are
    // counted in `x` but not stored.
    const int64_t y = b.height - 1 - row;
    if (x < w && y >= 0 && y < h)
      indices[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(index);
    ++x;
  };
  auto nibbleOrByte = [&](uint8_t byte, int i) {
    // At 4 bits, even positions take the high nibble and odd positions the low one, so a run of 3
    // with value 0x12 gives indices 1, 2, 1.
    return b.bpp == 8 ? byte : (i % 2 ? byte & 15 : byte >> 4);
  };
  size_t at = b.dataOffset;
  while (at + 2 <= d.size() && row < b.height) {
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {  // a run of one value (or two alternating nibbles)
      for (int i = 0; i < count; ++i) put(nibbleOrByte(value, i));
    } else if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      return {};
    } else if (value == 2) {  // move right and up
      if (at + 2 > d.size()) break;
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {  // `value` literal indices, padded to an even byte count
      const size_t bytes = b.bpp == 8 ? value : (value + 1u) / 2;
      if (at + bytes > d.size()) break;
      for (int i = 0; i < value; ++i) put(nibbleOrByte(data[at + (b.bpp == 8 ? i : i / 2)], i));
      // Advances past the literal bytes rounded up to an even count, for example 3 bytes advance
      // 4.
      at += (bytes + 1) & ~size_t(1);
    }
  }
  // Data that end without an end-of-bitmap code still succeed once every row has been ended.
  if (row >= b.height) return {};
  return "BMP run-length data are truncated";
}

}  // namespace

Status DecodeBmp(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                 FrameResult& result, StillFileInfo& info) {
  // Cleared first so that an early failure leaves a default result.
  result = FrameResult{};
  std::string d;
  BmpLayout b;
  if (Status read = ReadWholeFile(path, d); !read.ok()) return read;
  if (Status parsed = ParseHeader(d, b); !parsed.ok()) return parsed;
  // `w` and `h` are the kept size under the option limits. The loops below read only the first `w`
  // columns and the first `h` image rows.
  const int w = CutFrameSize(static_cast<int>(b.width), options.maxWidth);
  const int h = CutFrameSize(static_cast<int>(b.height), options.maxHeight);
  const size_t stride = static_cast<size_t>((b.width * b.bpp + 31) / 32 * 4);
  std::vector<uint8_t> runLength;
  if (b.compression == kBiRle8 || b.compression == kBiRle4) {
    if (Status decoded = DecodeRunLength(d, b, w, h, runLength); !decoded.ok()) return decoded;
  }
  out.bitmap.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    // Output row `y` comes from file row `y` when rows are stored top-down, and from `height - 1 -
    // y` otherwise.
    const int64_t fileRow = b.topDown ? y : b.height - 1 - y;
    // `src` is null for run-length images, which take their indices from `runLength` instead.
    const auto* src = runLength.empty() ? reinterpret_cast<const uint8_t*>(d.data()) +
                                              b.dataOffset + static_cast<size_t>(fileRow) * stride
                                        : nullptr;
    uint8_t* dst = out.bitmap.Row(y);
    for (int x = 0; x < w; ++x, dst += 3) {
      if (b.bpp == 24) {
        dst[0] = src[x * 3];
        dst[1] = src[x * 3 + 1];
        dst[2] = src[x * 3 + 2];
      } else if (b.bpp >= 16) {
        const uint32_t pixel = b.bpp == 16
                                   ? src[x * 2] | src[x * 2 + 1] << 8
                                   : src[x * 4] | src[x * 4 + 1] << 8 | src[x * 4 + 2] << 16 |
                                         static_cast<uint32_t>(src[x * 4 + 3]) << 24;
        // Output bytes are blue, green, red, the same order as 24-bit file pixels and the palette
        // entries.
        dst[0] = b.masks[2].Get(pixel);
        dst[1] = b.masks[1].Get(pixel);
        dst[2] = b.masks[0].Get(pixel);
      } else {
        const int bit = x * b.bpp;
        const uint32_t index = !runLength.empty()
                                   ? runLength[static_cast<size_t>(y) * w + x]
                                   : (src[bit / 8] >> (8 - b.bpp - bit % 8)) & ((1u << b.bpp) - 1);
        // Indices beyond the stored palette fall back to entry 0.
        const uint8_t* entry = b.palette.data() + (index < b.paletteCount ? index : 0) * 3;
        dst[0] = entry[0];
        dst[1] = entry[1];
        dst[2] = entry[2];
      }
    }
  }
  info.storedWidth = static_cast<int>(b.width);
  info.storedHeight = static_cast<int>(b.height);
  info.bitsPerSample = 8;
  // Images above 8 bits count as colour; palette images count as colour only when some entry has
  // unequal blue, green and red.
  info.colour = b.bpp > 8;
  for (uint32_t i = 0; i < b.paletteCount && !info.colour; ++i)
    info.colour =
        b.palette[i * 3] != b.palette[i * 3 + 1] || b.palette[i * 3] != b.palette[i * 3 + 2];
  result.width = w;
  result.height = h;
  return {};
}

}  // namespace kalvinor
