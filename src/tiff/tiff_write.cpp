// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/atomic_file.h"
#include "tiff/tiff_codec.h"

namespace kalvinor {

namespace {

// Writes a bitmap as a little-endian baseline TIFF. The header is built in memory: the 8-byte file
// header, a directory of exactly kEntryCount entries whose single values all sit inline, and a
// zero next-directory offset. The pixel rows follow at kDataOffset as one uncompressed strip. They
// are streamed row by row inside WriteFileAtomically's callback, taken from the 16-bit raster or
// from the 8-bit view.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint32_t kEntryCount = 14;
// 8 header bytes, a 2-byte entry count, 14 entries of 12 bytes and a 4-byte next-directory offset.
// Adding a tag needs kEntryCount raised, and TIFF requires the tags in ascending order.
constexpr uint32_t kDataOffset = 8 + 2 + kEntryCount * 12 + 4;  // 182

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 255);
  out += static_cast<char>(v >> 8 & 255);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutEntry(std::string& out, uint16_t tag, uint16_t type, uint32_t value) {
  Put16(out, tag);
  Put16(out, type);
  Put32(out, 1);
  // A SHORT value fills the first two bytes of the 4-byte field, and the other two are zero.
  if (type == kShort) {
    Put16(out, value);
    Put16(out, 0);
  } else {
    Put32(out, value);
  }
}

// SHORT as the fixed layout has it; only sizes beyond its range need LONG.
uint16_t SizeType(uint32_t value) {
  // Width 70000 needs LONG; 4000 stays SHORT.
  return value > 0xFFFF ? kLong : kShort;
}

}  // namespace

Status WriteTiff(const std::string& path, const TTIFFBitMap& bitmap, int bitsPerPixel) {
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 48) {
    return "TIFF files are written with 16, 24 or 48 bits per pixel only";
  }
  // Both 16- and 48-bit output read the 16-bit raster; only 24-bit reads the 8-bit view.
  const bool deep = bitsPerPixel != 24;  // from the raster
  const bool grey = bitsPerPixel == 16;
  const int width = deep ? bitmap.Width() : bitmap.view.Width();
  const int height = deep ? bitmap.Height() : bitmap.view.Height();
  if ((deep && !bitmap.Allocated()) || width <= 0 || height <= 0) {
    return "there is no image to write to " + path;
  }
  const uint64_t rowBytes = uint64_t(width) * (bitsPerPixel / 8);
  const uint64_t stripBytes = rowBytes * uint64_t(height);
  // Keeps kDataOffset + stripBytes within 32 bits, since both go into LONG fields.
  if (stripBytes > 0xFFFFFFFFu - kDataOffset) {
    return "the image is too large for a TIFF file";
  }
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(height);

  std::string header = "II";
  Put16(header, 42);
  // The first directory starts right after the 8-byte file header.
  Put32(header, 8);
  Put16(header, kEntryCount);
  PutEntry(header, 254, kLong, 0);               // NewSubfileType
  PutEntry(header, 256, SizeType(w), w);         // ImageWidth
  PutEntry(header, 257, SizeType(h), h);         // ImageLength
  PutEntry(header, 258, kShort, deep ? 16 : 8);  // BitsPerSample
  PutEntry(header, 259, kShort, 1);              // Compression: none
  PutEntry(header, 262, kShort, grey ? 1 : 2);   // PhotometricInterpretation: black is zero, RGB
  PutEntry(header, 266, kShort, 1);              // FillOrder
  PutEntry(header, 273, kLong, kDataOffset);     // StripOffsets
  PutEntry(header, 274, kShort, 1);              // Orientation: top left
  PutEntry(header, 277, kShort, grey ? 1 : 3);   // SamplesPerPixel
  PutEntry(header, 278, SizeType(h), h);         // RowsPerStrip
  PutEntry(header, 279, kLong, static_cast<uint32_t>(stripBytes));  // StripByteCounts
  PutEntry(header, 284, kShort, 1);                                 // PlanarConfiguration: chunky
  PutEntry(header, 317, kShort, 1);                                 // Predictor: none
  Put32(header, 0);                                                 // no further directory

  return WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    std::vector<uint8_t> row(rowBytes);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int y = 0; ok && y < height; ++y) {
      if (deep) {
        // A grey image keeps its value in every channel; green is the one written.
        const uint16_t* samples = bitmap.Row(y) + (grey ? 1 : 0);
        // For grey, every third sample starting at green is taken; for 48-bit, all width × 3
        // samples are taken in raster order.
        const size_t step = grey ? 3 : 1;
        for (size_t i = 0; i < rowBytes / 2; ++i) {
          const uint16_t v = samples[i * step];
          row[2 * i] = static_cast<uint8_t>(v);
          row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
      } else {
        const uint8_t* bgr = bitmap.view.Row(y);
        // The view stores blue, green, red; the file wants red, green, blue, so bytes 0 and 2
        // swap.
        for (size_t i = 0; i < rowBytes; i += 3) {
          row[i] = bgr[i + 2];
          row[i + 1] = bgr[i + 1];
          row[i + 2] = bgr[i];
        }
      }
      ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // The first failed fwrite stops the loop, and errno's text becomes the reason.
    if (!ok) return std::strerror(errno);
    return {};
  });
}

}  // namespace kalvinor
