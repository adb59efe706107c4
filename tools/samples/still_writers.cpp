// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/still_writers.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/atomic_file.h"
#include "common/tiff_bitmap.h"
#include "output/png_writer.h"
#include "tiff/tiff_codec.h"

namespace kalvinor::samples {
namespace {

// Turns WriteFileAtomically's answer (empty or a reason) into the writers' convention.
bool Finish(const Status& written, std::string& error) {
  if (written.ok()) return true;
  error = written.reason();
  return false;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Samples packed row by row, 8-bit or 16-bit big-endian, as PNG and JPEG take them.
std::vector<uint8_t> PackedSamples(const SampleFrame& frame, int depth) {
  std::vector<uint8_t> bytes;
  // Reserves one byte per sample at depth 8 and two at 16; any depth other than 16 packs 8-bit
  // values.
  bytes.reserve(frame.samples.size() * (depth / 8));
  for (uint16_t s : frame.samples) {
    if (depth == 16) {
      PutBe16(bytes, s);
    } else {
      bytes.push_back(To8Bit(s));
    }
  }
  return bytes;
}

// libpng and libjpeg report fatal errors through a callback that must not return; it jumps
// back to the writer. The writers keep every C++ object outside the jump's reach.
struct JumpState {
  std::jmp_buf jump;
  // Room for the library's message plus the prefix JpegFatal adds; empty until a fatal error.
  char message[JMSG_LENGTH_MAX + 64] = "";
};

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is also ours
  JumpState state;
};

[[noreturn]] void JpegFatal(j_common_ptr cinfo) {
  // Valid because manager is the first member of JpegErrors and cinfo->err points at it.
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(errors->state.message, sizeof errors->state.message, "libjpeg: %s", text);
  // Jumps back to the setjmp in JpegToFile with 1, so that function returns the message instead of
  // continuing.
  std::longjmp(errors->state.jump, 1);
}

Status JpegToFile(std::FILE* file, const SampleFrame& frame, const uint8_t* bytes) {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFatal;
  // Set before jpeg_create_compress so a fatal error in any later call, creation included, ends
  // here, destroys the compressor and returns the formatted reason.
  if (setjmp(errors.state.jump)) {
    jpeg_destroy_compress(&cinfo);
    return errors.state.message;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(frame.width);
  cinfo.image_height = static_cast<JDIMENSION>(frame.height);
  cinfo.input_components = frame.channels;
  // Colour space and components must be set before jpeg_set_defaults, which reads them to choose
  // its defaults.
  cinfo.in_color_space = frame.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(frame.width) * frame.channels;
  while (cinfo.next_scanline < cinfo.image_height) {
    // Row start in the packed 8-bit buffer, stride width*channels; jpeg_write_scanlines advances
    // next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(bytes + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return {};
}

void PutFitsCard(std::vector<uint8_t>& out, const char* key, const std::string& value) {
  char card[81];
  // An 80-column card: key left-justified in 8, "= ", value right-justified in 20, then 50 spaces;
  // snprintf's terminator lands in the 81st byte, which is not copied. Example: BITPIX 16 puts 16
  // in columns 29 and 30.
  std::snprintf(card, sizeof card, "%-8s= %20s%-50s", key, value.c_str(), "");
  out.insert(out.end(), card, card + 80);
}

void PadTo2880(std::vector<uint8_t>& out, uint8_t fill) {
  // Rounds the size up to a multiple of 2880: e.g. 643 bytes become 2880, and an exact multiple,
  // empty included, is unchanged.
  out.resize((out.size() + 2879) / 2880 * 2880, fill);
}

// Baseline 16-bit grey TIFF, one uncompressed strip; the program's codec writes only RGB.
std::vector<uint8_t> GreyTiffBytes(const SampleFrame& frame) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  // The single directory starts at 8 and holds a 2-byte count, 12-byte entries and a 4-byte next
  // offset, so pixel data starts at 8 + 2 + 120 + 4 = 134.
  constexpr uint32_t kEntries = 10, kDataOffset = 8 + 2 + kEntries * 12 + 4;
  const uint32_t dataBytes = static_cast<uint32_t>(frame.samples.size() * 2);
  // Entries are in ascending tag order, as a TIFF directory requires.
  const Entry entries[kEntries] = {
      {256, kLong, static_cast<uint32_t>(frame.width)},
      {257, kLong, static_cast<uint32_t>(frame.height)},
      {258, kShort, 16},                                  // bits per sample
      {259, kShort, 1},                                   // no compression
      {262, kShort, 1},                                   // black is zero
      {273, kLong, kDataOffset},                          // strip offset
      {277, kShort, 1},                                   // samples per pixel
      {278, kLong, static_cast<uint32_t>(frame.height)},  // rows per strip
      {279, kLong, dataBytes},                            // strip byte count
      {284, kShort, 1},                                   // chunky planes
  };
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  PutLe(out, 8, 4);
  PutLe(out, kEntries, 2);
  for (const Entry& e : entries) {
    PutLe(out, e.tag, 2);
    PutLe(out, e.type, 2);
    PutLe(out, 1, 4);
    // Each entry has a count of 1; a short value fills the first two of its four value bytes, and
    // the other two are zero.
    PutLe(out, e.value, e.type == kShort ? 2 : 4);
    if (e.type == kShort) PutLe(out, 0, 2);
  }
  PutLe(out, 0, 4);  // no further directory
  for (uint16_t s : frame.samples) PutLe(out, s, 2);
  return out;
}

}  // namespace

bool WritePngSample(const std::string& path, const SampleFrame& frame, int depth,
                    std::string& error) {
  if (depth != 8 && depth != 16) {
    error = "PNG depth must be 8 or 16";
    return false;
  }
  PngImage image;
  image.width = frame.width;
  image.height = frame.height;
  image.channels = frame.channels;
  image.depth = depth;
  image.samples.reserve(frame.samples.size());
  // 8-bit PNGs get To8Bit values, e.g. 65535 gives (65535+128)/257 = 255.
  for (uint16_t s : frame.samples) image.samples.push_back(depth == 16 ? s : To8Bit(s));
  return Finish(WritePng(path, image), error);
}

bool WriteJpegSample(const std::string& path, const SampleFrame& frame, std::string& error) {
  // Packed before the atomic write so the callback only hands existing bytes to libjpeg.
  const std::vector<uint8_t> bytes = PackedSamples(frame, 8);
  return Finish(WriteFileAtomically(
                    path, [&](std::FILE* file) { return JpegToFile(file, frame, bytes.data()); }),
                error);
}

bool WriteBmpSample(const std::string& path, const SampleFrame& frame, std::string& error) {
  // Each BMP row is 3 bytes per pixel padded to a multiple of 4: width 5 gives 15, rounded to 16.
  const uint32_t stride = (static_cast<uint32_t>(frame.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(frame.height);
  std::vector<uint8_t> out = {'B', 'M'};
  // File size: the 14-byte file header and the 40-byte info header (54) plus pixel data.
  PutLe(out, 54 + imageBytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);  // pixel data offset
  PutLe(out, 40, 4);  // info header size
  PutLe(out, static_cast<uint32_t>(frame.width), 4);
  PutLe(out, static_cast<uint32_t>(frame.height), 4);  // positive: bottom-up
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // no compression
  PutLe(out, imageBytes, 4);
  PutLe(out, 2835, 4);  // 72 dpi
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = frame.height - 1; y >= 0; --y) {
    const size_t rowStart = out.size();
    for (int x = 0; x < frame.width; ++x) {
      // BMP stores blue, green, red, hence c from 2 down; a grey frame reads its only channel
      // three times.
      for (int c = 2; c >= 0; --c)
        out.push_back(To8Bit(frame.At(x, y, frame.channels == 3 ? c : 0)));
    }
    out.resize(rowStart + stride, 0);
  }
  return Finish(WriteFileAtomically(path, std::string(out.begin(), out.end())), error);
}

bool WriteFitsSample(const std::string& path, const SampleFrame& frame, int bitpix,
                     std::string& error) {
  if (bitpix != 16 && bitpix != -32) {
    error = "FITS BITPIX must be 16 or -32";
    return false;
  }
  std::vector<uint8_t> out;
  PutFitsCard(out, "SIMPLE", "T");
  PutFitsCard(out, "BITPIX", std::to_string(bitpix));
  PutFitsCard(out, "NAXIS", frame.channels == 3 ? "3" : "2");
  PutFitsCard(out, "NAXIS1", std::to_string(frame.width));
  PutFitsCard(out, "NAXIS2", std::to_string(frame.height));
  if (frame.channels == 3) PutFitsCard(out, "NAXIS3", "3");
  if (bitpix == 16) {
    PutFitsCard(out, "BZERO", "32768");
    PutFitsCard(out, "BSCALE", "1");
  }
  // END is written as three bytes; padding with spaces fills the rest of its card and the header
  // block.
  const char end[] = "END";
  out.insert(out.end(), end, end + 3);
  PadTo2880(out, ' ');
  // Planes outermost, rows from the bottom up, columns left to right.
  for (int c = 0; c < frame.channels; ++c) {
    for (int y = frame.height - 1; y >= 0; --y) {
      for (int x = 0; x < frame.width; ++x) {
        const uint16_t s = frame.At(x, y, c);
        if (bitpix == 16) {
          // Example: 0 becomes 0x8000, read as -32768, and BZERO restores 0; 65535 becomes 0x7FFF.
          PutBe16(out, static_cast<uint16_t>(s ^ 0x8000u));  // s - 32768 as two's complement
        } else {
          // Every 16-bit sample is exact in a float; its bit pattern is written high half first,
          // giving big-endian IEEE single precision.
          const float value = s;
          uint32_t bits;
          std::memcpy(&bits, &value, 4);
          PutBe16(out, static_cast<uint16_t>(bits >> 16));
          PutBe16(out, static_cast<uint16_t>(bits));
        }
      }
    }
  }
  PadTo2880(out, 0);
  return Finish(WriteFileAtomically(path, std::string(out.begin(), out.end())), error);
}

bool WriteTiffSample(const std::string& path, const SampleFrame& frame, std::string& error) {
  // Grey frames bypass the codec; any other channel count is taken as RGB and reads channels 0..2.
  if (frame.channels == 1) {
    const std::vector<uint8_t> out = GreyTiffBytes(frame);
    return Finish(WriteFileAtomically(path, std::string(out.begin(), out.end())), error);
  }
  TTIFFBitMap bitmap;
  bitmap.Allocate(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y) {
    uint16_t* row = bitmap.Row(y);
    for (int x = 0; x < frame.width; ++x) {
      // Keeps the full 16-bit samples, three per pixel, for the 48-bit write, while the view gets
      // the same colour reduced to 8 bits.
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = frame.At(x, y, c);
      bitmap.view.SetPixel(x, y, To8Bit(frame.At(x, y, 0)), To8Bit(frame.At(x, y, 1)),
                           To8Bit(frame.At(x, y, 2)));
    }
  }
  return Finish(WriteTiff(path, bitmap, 48), error);
}

}  // namespace kalvinor::samples
