// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG frames through libjpeg(-turbo), decoded straight to blue-green-red rows.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "common/atomic_file.h"
#include "input/still_decoders.h"

namespace kalvinor {
namespace {

// Progressive files keep all coefficients in memory; this bounds what a hostile header can ask.
constexpr long kJpegMemoryLimit = 512L << 20;

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A file whose data end early would otherwise be delivered with the missing part painted grey;
// other warnings (stray bytes between markers) are common in camera files and harmless.
void OnMessage(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) OnError(info);
}

struct JpegDecode {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  std::vector<uint8_t> row;
  bool created = false;
  ~JpegDecode() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Only trivially destructible locals here: libjpeg leaves through longjmp on errors.
bool DecodeRows(JpegDecode& j, const std::string& file, const ReadOptions& options,
                FrameBuffers& out, FrameResult& result) {
  if (setjmp(j.errors.jump)) return false;
  jpeg_create_decompress(&j.info);
  j.created = true;
  j.info.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&j.info, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
  jpeg_read_header(&j.info, TRUE);
  if (j.info.jpeg_color_space == JCS_CMYK || j.info.jpeg_color_space == JCS_YCCK) {
    std::snprintf(j.errors.message, sizeof j.errors.message, "CMYK JPEG is not supported");
    return false;
  }
  if (int64_t{j.info.image_width} * j.info.image_height > kMaxStoredPixels) {
    std::snprintf(j.errors.message, sizeof j.errors.message, "JPEG image size %u x %u is too large",
                  j.info.image_width, j.info.image_height);
    return false;
  }
  j.info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&j.info);
  const int w = CutFrameSize(static_cast<int>(j.info.output_width), options.maxWidth);
  const int h = CutFrameSize(static_cast<int>(j.info.output_height), options.maxHeight);
  j.row.resize(static_cast<size_t>(j.info.output_width) * 3);
  out.bitmap.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    JSAMPROW rowPointer = j.row.data();
    jpeg_read_scanlines(&j.info, &rowPointer, 1);
    std::copy_n(j.row.data(), static_cast<size_t>(w) * 3, out.bitmap.Row(y));
  }
  result.width = w;
  result.height = h;
  return true;
}

}  // namespace

Status DecodeJpeg(const std::string& path, const ReadOptions& options, FrameBuffers& out,
                  FrameResult& result, StillFileInfo& info) {
  result = FrameResult{};
  std::string file;
  if (Status read = ReadWholeFile(path, file); !read.ok()) return read;
  if (file.empty()) return "empty file";
  JpegDecode j;
  j.info.err = jpeg_std_error(&j.errors.base);
  j.errors.base.error_exit = OnError;
  j.errors.base.emit_message = OnMessage;
  if (!DecodeRows(j, file, options, out, result)) {
    result = FrameResult{};
    return std::string("JPEG: ") + j.errors.message;
  }
  info.storedWidth = static_cast<int>(j.info.image_width);
  info.storedHeight = static_cast<int>(j.info.image_height);
  info.bitsPerSample = 8;
  info.colour = j.info.num_components >= 3;
  return {};
}

}  // namespace kalvinor
