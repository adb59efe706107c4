// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/ser_writer.h"

#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"

namespace kalvinor::samples {
namespace {

// Header fills all 178 bytes, zero where no field is set, and WriteSerFile writes the frames
// directly after it.
constexpr size_t kHeaderSize = 178;
// 2024-01-01 00:00:00 in 100-nanosecond ticks since 0001-01-01, the clock SER files use.
constexpr uint64_t kStartTicks = 638396640000000000ull;
constexpr uint64_t kFrameTicks = 100000;  // 10 ms between frames

// The fallback return gives the mono identifier for a value outside the enumeration.
int ColourId(SerLayout layout) {
  switch (layout) {
    case SerLayout::Mono:
      return 0;
    case SerLayout::BayerRG:
      return 8;
    case SerLayout::BayerGR:
      return 9;
    case SerLayout::BayerGB:
      return 10;
    case SerLayout::BayerBG:
      return 11;
    case SerLayout::Rgb:
      return 100;
    case SerLayout::Bgr:
      return 101;
  }
  return 0;
}

int StoredChannels(SerLayout layout) {
  return layout == SerLayout::Rgb || layout == SerLayout::Bgr ? 3 : 1;
}

// Colour of a mosaic site (0 red, 1 green, 2 blue) from the arrangement of the top-left cell.
int SiteColour(SerLayout layout, int x, int y) {
  static const int kCells[4][4] = {
      {0, 1, 1, 2},  // RG: top row R G, second row G B
      {1, 0, 2, 1},  // GR
      {1, 2, 0, 1},  // GB
      {2, 1, 1, 0},  // BG
  };
  // Requires a Bayer layout; those four are declared consecutively from BayerRG, so cell is 0..3
  // in table order. Example: BayerGR at x=1, y=0 gives index 1 of row 1, red.
  const int cell = static_cast<int>(layout) - static_cast<int>(SerLayout::BayerRG);
  return kCells[cell][(y & 1) * 2 + (x & 1)];
}

// Least significant byte first; bits above 8*bytes are dropped.
void PutLittle(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> Header(const FrameSource& source, const SerWriteOptions& options) {
  std::vector<uint8_t> header(kHeaderSize, 0);
  std::memcpy(header.data(), "LUCAM-RECORDER", 14);
  // The stored flag is 1 when exactly one of bigEndian and wrongByteOrderFlag is set, and only for
  // depths above 8; single-byte files always carry 0.
  const bool flag = options.bigEndian != options.wrongByteOrderFlag;
  PutLittle(&header[18], static_cast<uint32_t>(ColourId(options.layout)), 4);
  PutLittle(&header[22], options.depth > 8 && flag ? 1 : 0, 4);
  PutLittle(&header[26], static_cast<uint32_t>(source.width), 4);
  PutLittle(&header[30], static_cast<uint32_t>(source.height), 4);
  PutLittle(&header[34], static_cast<uint32_t>(options.depth), 4);
  PutLittle(&header[38], static_cast<uint32_t>(source.count), 4);
  static const char* kTexts[3] = {"kalvinor-samples", "synthetic camera", "synthetic telescope"};
  // Three 40-byte text fields from offset 42, copied without terminators; the zero-filled header
  // pads each.
  for (int i = 0; i < 3; ++i) std::memcpy(&header[42 + 40 * i], kTexts[i], std::strlen(kTexts[i]));
  // Both times get the start value, which is also frame 0's trailing timestamp.
  PutLittle(&header[162], kStartTicks, 8);
  PutLittle(&header[170], kStartTicks, 8);
  return header;
}

// Empty when writable, else the first problem; a source without a frame callback counts as empty.
std::string CheckOptions(const FrameSource& source, const SerWriteOptions& options) {
  if (source.count < 1 || source.width < 1 || source.height < 1 || !source.frame) {
    return "SER writer: empty source";
  }
  if (source.channels != 1 && source.channels != 3) return "SER writer: 1 or 3 channels only";
  if (options.depth < 1 || options.depth > 16) return "SER writer: depth must be 1..16";
  return {};
}

}  // namespace

std::vector<uint16_t> SerStoredSamples(const SampleFrame& frame, const SerWriteOptions& options) {
  const int channels = StoredChannels(options.layout);
  // Keeps the top depth bits: at depth 12, 0xFFFF >> 4 gives 0x0FFF; at depth 16 nothing is
  // dropped.
  const int drop = 16 - options.depth;
  std::vector<uint16_t> stored(size_t(frame.width) * frame.height * channels);
  size_t i = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        int colour = 1;  // green for a mono file
        // The layout, not frame.channels, decides how many samples are stored; Bgr reverses the
        // order so c=0 stores blue.
        if (channels == 3) {
          colour = options.layout == SerLayout::Bgr ? 2 - c : c;
        } else if (options.layout != SerLayout::Mono) {
          colour = SiteColour(options.layout, x, y);
        }
        // A grey frame answers every colour request from its only channel.
        stored[i++] = frame.At(x, y, frame.channels == 1 ? 0 : colour) >> drop;
      }
    }
  }
  return stored;
}

bool WriteSerFile(const std::string& path, const FrameSource& source,
                  const SerWriteOptions& options, std::string& error) {
  error = CheckOptions(source, options);
  if (!error.empty()) return false;
  const std::vector<uint8_t> header = Header(source, options);
  // Depths 9..16 take two bytes per sample, in the order bigEndian chooses.
  const bool twoBytes = options.depth > 8;
  const Status written = WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
      return "write failed";
    }
    std::vector<uint8_t> bytes;
    for (int n = 0; n < source.count; ++n) {
      const SampleFrame frame = source.frame(n);
      // The header already holds the source size, so a frame of another size stops the write with
      // a reason.
      if (frame.width != source.width || frame.height != source.height) {
        return "SER writer: frame " + std::to_string(n) + " has another size";
      }
      const std::vector<uint16_t> stored = SerStoredSamples(frame, options);
      bytes.clear();
      for (uint16_t v : stored) {
        if (!twoBytes) {
          bytes.push_back(static_cast<uint8_t>(v));
        } else if (options.bigEndian) {
          bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        } else {
          bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        }
      }
      if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return "write failed";
      }
    }
    // Times are written only when requested, after all frames: frame n gets the start plus n*10
    // ms, e.g. frame 3 is 300000 ticks later.
    for (int n = 0; options.timestamps && n < source.count; ++n) {
      uint8_t stamp[8];
      PutLittle(stamp, kStartTicks + kFrameTicks * uint64_t(n), 8);
      if (std::fwrite(stamp, 1, 8, file) != 8) {
        return "write failed";
      }
    }
    return {};
  });
  error = written.reason();
  return written.ok();
}

FrameSource SerSceneSource(int frames, int width, int height, SerLayout layout) {
  FrameSource source;
  source.count = frames;
  source.width = width;
  source.height = height;
  // Every non-mono layout, Bayer included, gets RGB frames, from which SerStoredSamples takes each
  // site's own colour.
  const int channels = layout == SerLayout::Mono ? 1 : 3;
  source.channels = channels;
  // Captures the sizes by value, so the source stays usable after this call returns.
  source.frame = [=](int n) { return MakeSceneFrame(n, width, height, channels); };
  return source;
}

bool WriteSerSequence(const std::string& path, const FrameSource& source, std::string& error) {
  SerWriteOptions options;
  // Byte order stays little-endian with the default flag and no timestamps; source.depth must be
  // 1..16 or WriteSerFile refuses it.
  options.layout = source.channels == 3 ? SerLayout::Rgb : SerLayout::Mono;
  options.depth = source.depth;
  return WriteSerFile(path, source, options, error);
}

}  // namespace kalvinor::samples
