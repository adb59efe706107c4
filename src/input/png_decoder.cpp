// SPDX-License-Identifier: GPL-3.0-or-later
// PNG frames through libpng. Every colour type is brought to RGB without alpha; 16-bit files
// also fill the high-bit raster with high byte × 255 + low byte per sample, and their 8-bit
// view shows the high byte.
#include <png.h>

#include <cstring>
#include <vector>

#include "common/atomic_file.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

// Deflate cannot shrink data by more than about 1032 : 1, so an image that claims more pixels
// than its file could hold is refused before anything is allocated for it.
constexpr uint64_t kDeflateRatio = 1032;
constexpr uint64_t kInterlacedLimit = uint64_t(1) << 30;

struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::string* file = nullptr;
  size_t position = 0;
  std::vector<uint8_t> rows;  // one row, or every kept row of an interlaced file
  std::string message;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 8, colourType = 0;
  ~PngDecode() { png_destroy_read_struct(&png, &info, nullptr); }
};

void ReadFromMemory(png_structp png, png_bytep target, size_t count) {
  auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (count > d->file->size() - d->position) png_error(png, "file is truncated");
  std::memcpy(target, d->file->data() + d->position, count);
  d->position += count;
}

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  static_cast<PngDecode*>(png_get_error_ptr(png))->message = text;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void StoreRow(const uint8_t* src, int y, int w, bool sixteen, FrameBuffers& out) {
  uint8_t* dst = out.bitmap.Row(y);
  if (!sixteen) {
    for (int x = 0; x < w; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
    return;
  }
  uint16_t* hi = out.hiBitFrame.Row(y);
  for (int x = 0; x < w; ++x, src += 6, dst += 3, hi += 3) {
    for (int c = 0; c < 3; ++c) hi[c] = HiBitSample(src[c * 2], src[c * 2 + 1]);
    dst[0] = src[4];
    dst[1] = src[2];
    dst[2] = src[0];
  }
}

// Only trivially destructible locals here: libpng leaves through longjmp on errors.
bool DecodeRows(PngDecode& d, const ReadOptions& options, FrameBuffers& out, FrameResult& result) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &d, ReadFromMemory);
  png_read_info(d.png, d.info);
  png_get_IHDR(d.png, d.info, &d.width, &d.height, &d.bitDepth, &d.colourType, nullptr, nullptr,
               nullptr);
  const int channels = png_get_channels(d.png, d.info);
  const uint64_t packedRow = (uint64_t(d.width) * channels * d.bitDepth + 7) / 8 + 1;
  if (packedRow * d.height > d.file->size() * kDeflateRatio + 65536 ||
      uint64_t(d.width) * d.height > uint64_t(kMaxStoredPixels)) {
    d.message = "image size " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                " does not fit the file";
    return false;
  }
  png_set_palette_to_rgb(d.png);
  png_set_expand_gray_1_2_4_to_8(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_strip_alpha(d.png);
  const int passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);

  const bool sixteen = d.bitDepth == 16;
  const size_t rowBytes = png_get_rowbytes(d.png, d.info);
  if (rowBytes != size_t(d.width) * (sixteen ? 6 : 3)) {
    d.message = "unexpected PNG row layout";
    return false;
  }
  const int w = CutFrameSize(static_cast<int>(d.width), options.maxWidth);
  const int h = CutFrameSize(static_cast<int>(d.height), options.maxHeight);
  // Interlaced passes revisit every row, so each kept row needs its own buffer.
  const size_t keptRows = passes > 1 ? static_cast<size_t>(h) : 1;
  if (rowBytes * keptRows > kInterlacedLimit) {
    d.message = "interlaced PNG is too large";
    return false;
  }
  d.rows.resize(rowBytes * (keptRows + 1));
  uint8_t* scratch = d.rows.data() + rowBytes * keptRows;
  out.bitmap.Resize(w, h);
  if (sixteen) out.hiBitFrame.Allocate(w, h);
  const int readRows = passes > 1 ? static_cast<int>(d.height) : h;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < readRows; ++y) {
      uint8_t* row = y < h ? d.rows.data() + rowBytes * (passes > 1 ? y : 0) : scratch;
      png_read_row(d.png, row, nullptr);
      if (passes == 1) StoreRow(row, y, w, sixteen, out);
    }
  }
  if (passes > 1)
    for (int y = 0; y < h; ++y) StoreRow(d.rows.data() + rowBytes * y, y, w, sixteen, out);
  if (sixteen) out.hiBitFrame.view = out.bitmap;
  result.width = w;
  result.height = h;
  result.hiBit = sixteen;
  return true;
}

}  // namespace

Status DecodePng(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                 FrameResult& result, StillFileInfo& info) {
  result = FrameResult{};
  std::string file;
  if (Status read = ReadWholeFile(path, file); !read.ok()) return read;
  if (file.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(file.data()), 0, 8))
    return file.empty() ? "empty file" : "not a PNG file";
  PngDecode d;
  d.file = &file;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.info) return "PNG: out of memory";
  if (!DecodeRows(d, options, out, result)) {
    result = FrameResult{};
    return "PNG: " + d.message;
  }
  info.storedWidth = static_cast<int>(d.width);
  info.storedHeight = static_cast<int>(d.height);
  info.bitsPerSample = d.bitDepth == 16 ? 16 : 8;
  info.colour = (d.colourType & PNG_COLOR_MASK_COLOR) != 0;
  return {};
}

}  // namespace kalvinor
