// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/bmp_writer.h"

#include <cstdint>

#include "common/atomic_file.h"

namespace kalvinor {

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 255);
  out += static_cast<char>(v >> 8 & 255);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr uint32_t kHeaderBytes = 14 + 40;

}  // namespace

bool WriteBmp24(const std::string& path, const Bitmap24& bitmap, std::string& error) {
  if (bitmap.Empty()) {
    error = "there is no image to write to " + path;
    return false;
  }
  const uint64_t rowBytes = (uint64_t(bitmap.Width()) * 3 + 3) / 4 * 4;
  const uint64_t imageBytes = rowBytes * uint64_t(bitmap.Height());
  if (imageBytes > 0x7FFFFFFFu - kHeaderBytes) {
    error = "the image is too large for a BMP file";
    return false;
  }
  std::string file;
  file.reserve(kHeaderBytes + imageBytes);
  file += "BM";
  Put32(file, static_cast<uint32_t>(kHeaderBytes + imageBytes));
  Put32(file, 0);             // reserved
  Put32(file, kHeaderBytes);  // offset of the pixels
  Put32(file, 40);            // BITMAPINFOHEADER
  Put32(file, static_cast<uint32_t>(bitmap.Width()));
  Put32(file, static_cast<uint32_t>(bitmap.Height()));  // positive: bottom row first
  Put16(file, 1);                                       // planes
  Put16(file, 24);
  Put32(file, 0);  // no compression
  Put32(file, static_cast<uint32_t>(imageBytes));
  Put32(file, 2835);  // 72 dpi
  Put32(file, 2835);
  Put32(file, 0);
  Put32(file, 0);
  const std::string padding(rowBytes - bitmap.Stride(), '\0');
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    file.append(reinterpret_cast<const char*>(bitmap.Row(y)), bitmap.Stride());
    file += padding;
  }
  error = WriteFileAtomically(path, file);
  return error.empty();
}

}  // namespace kalvinor
