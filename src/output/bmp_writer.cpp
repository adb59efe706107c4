// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/bmp_writer.h"

#include <cstdint>

#include "common/atomic_file.h"

namespace kalvinor {

namespace {

// Appends the low 16 bits of v least significant byte first, as BMP stores numbers: Put16(out,
// 0x1234) appends 0x34 then 0x12.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 255);
  out += static_cast<char>(v >> 8 & 255);
}

// Writes the low half before the high half, so the four bytes come out little-endian.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 14-byte file header followed by the 40-byte info header; with the grey palette the pixels
// start at 54 + 1024 = 1078.
constexpr uint32_t kHeaderBytes = 14 + 40;
constexpr uint32_t kGreyLevels = 256;

}  // namespace

Status WriteBmp(const std::string& path, const Bitmap24& bitmap, bool colour) {
  if (bitmap.Empty()) {
    return "there is no image to write to " + path;
  }
  const uint32_t bytesPerPixel = colour ? 3 : 1;
  const uint32_t paletteBytes = colour ? 0 : 4 * kGreyLevels;
  const uint32_t pixelOffset = kHeaderBytes + paletteBytes;
  // Rows are padded up to a multiple of four bytes: a width of 5 gives 5 grey bytes padded to 8,
  // or 15 colour bytes padded to 16.
  const uint64_t rowBytes = (uint64_t(bitmap.Width()) * bytesPerPixel + 3) / 4 * 4;
  const uint64_t imageBytes = rowBytes * uint64_t(bitmap.Height());
  // Keeps pixelOffset + imageBytes within 0x7FFFFFFF, so the 32-bit casts of the file and image
  // sizes below cannot wrap.
  if (imageBytes > 0x7FFFFFFFu - pixelOffset) {
    return "the image is too large for a BMP file";
  }
  std::string file;
  file.reserve(pixelOffset + imageBytes);
  file += "BM";
  Put32(file, static_cast<uint32_t>(pixelOffset + imageBytes));
  Put32(file, 0);  // reserved
  Put32(file, pixelOffset);
  Put32(file, 40);  // BITMAPINFOHEADER
  Put32(file, static_cast<uint32_t>(bitmap.Width()));
  Put32(file, static_cast<uint32_t>(bitmap.Height()));  // positive: bottom row first
  Put16(file, 1);                                       // planes
  Put16(file, 8 * bytesPerPixel);
  Put32(file, 0);  // no compression
  Put32(file, static_cast<uint32_t>(imageBytes));
  Put32(file, 2835);  // 72 dpi
  Put32(file, 2835);
  Put32(file, colour ? 0 : kGreyLevels);  // palette entries used
  Put32(file, 0);                         // all of them important
  // Runs 256 times for grey and never for colour; level 200 gives 0xC8C8C8, stored as the bytes C8
  // C8 C8 00.
  for (uint32_t level = 0; level < paletteBytes / 4; ++level) {
    Put32(file, level * 0x010101u);  // blue, green, red, reserved
  }
  const uint64_t pixelBytes = uint64_t(bitmap.Width()) * bytesPerPixel;
  const std::string padding(rowBytes - pixelBytes, '\0');
  // The last bitmap row is written first, matching the positive height in the header.
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.Row(y);
    if (colour) {
      file.append(reinterpret_cast<const char*>(row), pixelBytes);
    } else {
      // A grey pixel keeps only byte 1 of its three bytes.
      for (int x = 0; x < bitmap.Width(); ++x) file += static_cast<char>(row[3 * x + 1]);
    }
    file += padding;
  }
  // The whole file is built in memory first and handed over in one call.
  return WriteFileAtomically(path, file);
}

}  // namespace kalvinor
