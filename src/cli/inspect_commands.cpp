// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <cstdio>

#include "cli/commands.h"
#include "common/bitmap24.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "input/load_source.h"
#include "input/open_source.h"
#include "output/png_writer.h"

namespace kalvinor::cli {

namespace {

// Unlike the shared Fail, this one takes no command name and always returns 1, so each caller puts
// "info:" or "frame:" into the reason itself.
int Fail(const std::string& reason) {
  std::fprintf(stderr, "kalvinor-cli: %s\n", reason.c_str());
  return 1;
}

// Consecutive still files of one type form a series; each video file is a source of its own.
std::vector<std::vector<std::string>> GroupSources(const std::vector<std::string>& files) {
  std::vector<std::vector<std::string>> sources;
  std::string lastType;
  for (const std::string& file : files) {
    const std::string type = SourceTypeOf(file);
    const bool video = type == "AVI" || type == "SER";
    // A new group starts for the first file, for every video, and whenever the type changes.
    // Example: a.png b.png c.avi d.png e.png gives [a, b], [c], [d, e]. lastType is cleared after
    // a video, so a following still file never joins it.
    if (sources.empty() || video || type != lastType) sources.emplace_back();
    sources.back().push_back(file);
    lastType = video ? std::string() : type;
  }
  return sources;
}

// The 16-bit value of a high-bit sample (HiBitFrame holds the source's own 0..65535 values).
uint16_t FromFloat(float value) {
  // The factor 257 maps 255 exactly to 65535; the value is clamped, and +0.5 rounds, so 128.0
  // gives 32896.
  const float scaled = value * 257.0f;  // FloatFrame is on the 8-bit scale
  return static_cast<uint16_t>(scaled <= 0 ? 0 : scaled >= 65535 ? 65535 : scaled + 0.5f);
}

}  // namespace

int Info(const std::vector<std::string>& files) {
  if (files.empty()) return Fail("info: no file given");
  // Each group is opened and printed in turn; the first failure stops the loop, and lines already
  // printed stay on stdout.
  for (const auto& source : GroupSources(files)) {
    std::unique_ptr<FrameReader> reader;
    if (Status opened = OpenFrameReader(source, reader); !opened.ok()) return Fail(opened.reason());
    const SourceInfo info = reader->Info();
    std::printf("%s: %s frames=%d width=%d height=%d bits=%d %s\n", source.front().c_str(),
                info.format.c_str(), info.frames, info.width, info.height, info.bitsPerSample,
                info.colour ? "colour" : "mono");
  }
  return 0;
}

int Frame(const std::vector<std::string>& args) {
  if (args.size() < 3) return Fail("frame: usage: frame FILE... N OUT");
  const std::string out = args.back();
  // The frame number is the next-to-last argument. from_chars rejects "+3" and trailing text, and
  // n < 0 rejects "-1".
  const std::string& number = args[args.size() - 2];
  int n = -1;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size() || n < 0)
    return Fail("frame: '" + number + "' is not a frame number");
  // Every argument before N is a file of the source, so a still series is named by all its files.
  const std::vector<std::string> files(args.begin(), args.end() - 2);

  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader(files, reader); !opened.ok()) return Fail(opened.reason());
  const SourceInfo info = reader->Info();
  if (n >= info.frames)
    return Fail("frame: " + files.front() + " has " + std::to_string(info.frames) + " frames (0.." +
                std::to_string(info.frames - 1) + ")");
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays floats;
  FrameBuffers buffers{bitmap, hiBit, floats};
  FrameResult result;
  if (Status read = reader->Read(n, ReadOptions{}, buffers, result); !read.ok())
    return Fail(read.reason());

  PngImage image;
  image.width = result.width;
  image.height = result.height;
  image.channels = info.colour ? 3 : 1;
  // 16 bits whenever the reader delivered high-bit or float samples; otherwise 8.
  image.depth = result.hiBit || result.floatData ? 16 : 8;
  image.samples.resize(static_cast<size_t>(image.width) * image.height * image.channels);
  uint16_t* sample = image.samples.data();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // High-bit rows hold three samples per pixel, copied in the same order for colour; mono
      // keeps only the middle sample.
      if (result.hiBit) {
        const uint16_t* rgb = hiBit.Row(y) + x * 3;
        if (image.channels == 3) {
          *sample++ = rgb[0];
          *sample++ = rgb[1];
          *sample++ = rgb[2];
        } else {
          *sample++ = rgb[1];
        }
      } else if (result.floatData && image.channels == 1) {
        *sample++ = FromFloat(floats[x][y]);
      } else {
        // The 8-bit rows are in B, G, R order, so they are reversed into the PNG's R, G, B. Colour
        // float data also lands here at depth 16, and each byte is scaled by 257 (255 → 65535).
        const uint8_t* bgr = bitmap.Row(y) + x * 3;
        const int scale = image.depth == 16 ? 257 : 1;
        if (image.channels == 3) {
          *sample++ = static_cast<uint16_t>(bgr[2] * scale);
          *sample++ = static_cast<uint16_t>(bgr[1] * scale);
          *sample++ = static_cast<uint16_t>(bgr[0] * scale);
        } else {
          *sample++ = static_cast<uint16_t>(bgr[1] * scale);
        }
      }
    }
  }
  if (const Status written = WritePng(out, image); !written.ok()) return Fail(written.reason());
  // The summary goes to stderr, so stdout carries nothing for this command.
  std::fprintf(stderr, "frame %d of %s written to %s (%dx%d, %d-bit)\n", n, files.front().c_str(),
               out.c_str(), image.width, image.height, image.depth);
  return 0;
}

}  // namespace kalvinor::cli
