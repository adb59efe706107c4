// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF frames through the program's TIFF codec. Samples keep their own 16-bit value in the
// high-bit raster; the stretch option maps the largest grey sample to 255 in the 8-bit view.
#include <algorithm>

#include "tiff/tiff_codec.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

// Keeps the top-left w × h of both the raster and the 8-bit view.
void CutRaster(TTIFFBitMap& bitmap, int w, int h) {
  TTIFFBitMap cut;
  cut.Allocate(w, h);
  cut.bitsPerPixel = bitmap.bitsPerPixel;
  for (int y = 0; y < h; ++y) {
    std::copy_n(bitmap.Row(y), static_cast<size_t>(w) * 3, cut.Row(y));
    std::copy_n(bitmap.view.Row(y), static_cast<size_t>(w) * 3, cut.view.Row(y));
  }
  bitmap = std::move(cut);
}

}  // namespace

Status DecodeTiff(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                  FrameResult& result, StillFileInfo& info) {
  result = FrameResult{};
  TTIFFBitMap& tiff = out.hiBitFrame;
  int highValue = 0;  // full scale 65535 on the first reading
  if (Status read = ReadTiff(path, tiff, highValue); !read.ok()) return read;
  const int highest = highValue;
  if (options.tiffStretch && highest > 0) {
    if (Status read = ReadTiff(path, tiff, highValue); !read.ok()) return read;
  }
  const int storedWidth = tiff.view.Width();
  const int storedHeight = tiff.view.Height();
  const int w = CutFrameSize(storedWidth, options.maxWidth);
  const int h = CutFrameSize(storedHeight, options.maxHeight);
  // Raster present only for files with more than 8 bits per sample.
  const bool hiBit = tiff.bitsPerPixel == 16 || tiff.bitsPerPixel == 48;
  if (hiBit && (tiff.Width() != storedWidth || tiff.Height() != storedHeight))
    return "TIFF raster does not match the image";
  if (w < storedWidth || h < storedHeight) {
    if (hiBit) {
      CutRaster(tiff, w, h);
    } else {
      Bitmap24 view(w, h);
      for (int y = 0; y < h; ++y)
        std::copy_n(tiff.view.Row(y), static_cast<size_t>(w) * 3, view.Row(y));
      tiff.view = std::move(view);
    }
  }
  out.bitmap = tiff.view;
  info.storedWidth = storedWidth;
  info.storedHeight = storedHeight;
  info.bitsPerSample = hiBit ? 16 : 8;
  info.colour = tiff.bitsPerPixel >= 24;
  info.highestSample = highest;
  info.note = highest > 0 ? "highest sample " + std::to_string(highest) : std::string();
  result.width = w;
  result.height = h;
  result.hiBit = hiBit;
  return {};
}

}  // namespace kalvinor
