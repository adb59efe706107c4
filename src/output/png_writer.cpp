// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "common/atomic_file.h"

namespace kalvinor {

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives between setjmp and a call
// that may jump.
Status Encode(std::FILE* file, const PngImage& image, std::vector<uint8_t>& row) {
  // No error callbacks are passed, so libpng's own handler reports a failure and longjmps to the
  // buffer set up below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // This single test covers both allocations: if the write struct failed, info was never created.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  // setjmp returns non-zero when a later libpng call fails; both structs are freed there. The
  // caller's row buffer is passed in so that no vector is built inside this region.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "PNG encoding failed";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, image.depth,
               image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The png_text entries point into image.text's strings. The caller's image outlives
  // png_write_info, which stores the chunks.
  std::vector<png_text> texts(image.text.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(image.text[i].first.c_str());
    texts[i].text = const_cast<char*>(image.text[i].second.c_str());
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  const size_t perRow = static_cast<size_t>(image.width) * image.channels;
  for (int y = 0; y < image.height; ++y) {
    // Samples are packed perRow apart: a 100-pixel RGB row holds 300 samples, which become 600
    // bytes at depth 16.
    const uint16_t* in = image.samples.data() + perRow * y;
    uint8_t* out = row.data();
    for (size_t i = 0; i < perRow; ++i) {
      // 16-bit samples are split high byte first, so 0x1234 becomes 0x12 then 0x34.
      if (image.depth == 16) {
        *out++ = static_cast<uint8_t>(in[i] >> 8);  // PNG is big-endian
        *out++ = static_cast<uint8_t>(in[i] & 0xFF);
      } else {
        *out++ = static_cast<uint8_t>(in[i]);
      }
    }
    png_write_row(png, row.data());
  }
  // Finishes the file with no extra end-of-file info.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace

Status WritePng(const std::string& path, const PngImage& image) {
  // The description is checked before anything is written, so a sample count that does not match
  // width × height × channels never reaches the encoder.
  if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3) ||
      (image.depth != 8 && image.depth != 16) ||
      image.samples.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    return "cannot write " + path + ": bad image description";
  }
  // One row buffer is reused for every row: width × channels × bytes per sample, so a 640-pixel
  // grey 16-bit image needs 1280 bytes.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * image.channels * (image.depth / 8));
  return WriteFileAtomically(path, [&](std::FILE* file) { return Encode(file, image, row); });
}

}  // namespace kalvinor
