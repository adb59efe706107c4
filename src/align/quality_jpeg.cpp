// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace kalvinor {

namespace {

// Everything the encoder touches after setjmp lives here, in memory whose address libjpeg
// holds, so its values survive the longjmp.
struct EncodeJob {
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

void OnJpegError(j_common_ptr info) {
  auto* job = reinterpret_cast<EncodeJob*>(info->err);
  (*info->err->format_message)(info, job->text);
  std::longjmp(job->jump, 1);
}

#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kBitmapOrder = JCS_EXT_BGR;
#endif

// Plain C state only between setjmp and longjmp: nothing here has a destructor to skip.
bool Encode(const Bitmap24& window, int quality, const uint8_t* rows, EncodeJob& job) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = OnJpegError;
  if (setjmp(job.jump)) {
    jpeg_destroy_compress(&info);
    std::free(job.buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &job.buffer, &job.size);
  info.image_width = static_cast<JDIMENSION>(window.Width());
  info.image_height = static_cast<JDIMENSION>(window.Height());
  info.input_components = 3;
#ifdef JCS_EXTENSIONS
  info.in_color_space = kBitmapOrder;
#else
  info.in_color_space = JCS_RGB;
#endif
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row =
        const_cast<JSAMPROW>(rows + static_cast<size_t>(info.next_scanline) * window.Stride());
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::free(job.buffer);
  return true;
}

}  // namespace

size_t JpegSizeQuality(const Bitmap24& window, int quality) {
  if (window.Empty()) return 0;
#ifdef JCS_EXTENSIONS
  const uint8_t* rows = window.Data();
#else
  // Without the turbo extensions the encoder wants red first.
  std::vector<uint8_t> rgb(window.Data(),
                           window.Data() + static_cast<size_t>(window.Stride()) * window.Height());
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  const uint8_t* rows = rgb.data();
#endif
  EncodeJob job;
  if (!Encode(window, std::clamp(quality, 1, 100), rows, job)) {
    throw QualityError(std::string("JPEG encoding failed: ") + job.text);
  }
  return static_cast<size_t>(job.size);
}

}  // namespace kalvinor
