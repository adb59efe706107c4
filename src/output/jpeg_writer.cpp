// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/jpeg_writer.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "common/atomic_file.h"

namespace kalvinor {

namespace {

// libjpeg reports errors by calling error_exit; it must not return, so it jumps back here.
struct ErrorJump {
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* state = reinterpret_cast<ErrorJump*>(info->err);
  (*info->err->format_message)(info, state->text);
  std::longjmp(state->jump, 1);
}

// Only plain C state lives between setjmp and a call that may jump; row is sized by the caller.
bool Encode(std::FILE* file, const Bitmap24& bitmap, bool colour, int quality, uint8_t* row,
            ErrorJump& state) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnJpegError;
  if (setjmp(state.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = colour ? 3 : 1;
  info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* in = bitmap.Row(static_cast<int>(info.next_scanline));
    for (int x = 0; x < bitmap.Width(); ++x) {  // blue, green, red -> red, green, blue or grey
      if (colour) {
        row[3 * x] = in[3 * x + 2];
        row[3 * x + 1] = in[3 * x + 1];
        row[3 * x + 2] = in[3 * x];
      } else {
        row[x] = in[3 * x + 1];
      }
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Status WriteJpeg(const std::string& path, const Bitmap24& bitmap, bool colour, int quality) {
  if (bitmap.Empty() || bitmap.Width() > JPEG_MAX_DIMENSION ||
      bitmap.Height() > JPEG_MAX_DIMENSION) {
    return bitmap.Empty() ? "there is no image to write to " + path
                          : "the image is too large for a JPEG file";
  }
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.Stride()));
  ErrorJump state;
  return WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    if (Encode(file, bitmap, colour, std::clamp(quality, 1, 100), row.data(), state)) return {};
    return state.text;
  });
}

}  // namespace kalvinor
