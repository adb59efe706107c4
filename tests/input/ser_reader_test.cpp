// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/ser_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ser_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

using samples::SerLayout;
using samples::SerWriteOptions;
using sertest::Buffers;

// The note Info reports when the header's byte-order flag is overruled by the sample values; files
// whose flag agrees report an empty note.
const char* kByteOrderNote = "SER: byte order taken from the data (header flag disagrees)";

// What the working bitmap shows for a sample with display range 2^depth.
uint8_t Shown(uint32_t value, int depth) {
  // Divides by 2^depth + 1, so at depth 8 a value of 200 shows as lround(200 × 255 / 257) =
  // lround(198.44) = 198 and 255 shows as 253; at depth 16, 65535 shows as 255.
  return static_cast<uint8_t>(std::lround(value * 255.0 / ((1u << depth) + 1)));
}

// The high-bit sample: the value widened to 16 bits.
uint16_t HighBit(uint32_t value, int depth) {
  // Moves the sample to the top of 16 bits: at depth 12, 0x0ABC becomes 0xABC0; at depth 16 the
  // shift is 0 and the value is unchanged.
  return static_cast<uint16_t>(value << (16 - depth));
}

// Checks every delivered buffer against the samples the writer stored.
void ExpectFrame(const Buffers& b, const std::vector<uint16_t>& stored, int width, int height,
                 int channels, bool bgr, int depth) {
  // The float buffer holds the green sample and the bitmap holds bytes in blue, green, red order;
  // for mono data all three come from the one stored sample.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t p = size_t(y) * width + x;
      uint32_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        // Mono frames keep one sample per pixel; colour frames keep three, at p × 3 + c, with c
        // mirrored to 2 − c when the file stores blue first.
        rgb[c] = channels == 1 ? stored[p] : stored[p * 3 + (bgr ? 2 - c : c)];
      }
      // The float buffer is indexed x first, then y.
      ASSERT_EQ(b.real[x][y], float(rgb[1])) << "float at " << x << "," << y;
      const uint8_t* px = b.bitmap.Row(y) + 3 * x;
      ASSERT_EQ(px[0], Shown(rgb[2], depth)) << "blue byte at " << x << "," << y;
      ASSERT_EQ(px[1], Shown(rgb[1], depth)) << "green byte at " << x << "," << y;
      ASSERT_EQ(px[2], Shown(rgb[0], depth)) << "red byte at " << x << "," << y;
      // The high-bit buffer is checked only above 8 bits, where the round trip also expects
      // result.hiBit to be set.
      if (depth > 8) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(b.hiBit.Row(y)[3 * x + c], HighBit(rgb[c], depth))
              << "high-bit sample " << c << " at " << x << "," << y;
        }
      }
    }
  }
}

// One round-trip case: sample layout, stated depth, big-endian data, a header flag written
// opposite to the data, the timestamps write option, and frame size.
struct RoundTrip {
  const char* name;
  SerLayout layout;
  int depth;
  bool bigEndian;
  bool wrongFlag;
  bool timestamps;
  int width;
  int height;
};

TEST(SerReaderTest, FramesReadBackExactly) {
  // Cases mix odd widths and heights, every depth class, big-endian data and headers whose
  // byte-order flag disagrees with the data, in which case the reader must take the order from the
  // samples and leave the byte-order note.
  const RoundTrip cases[] = {
      {"mono8", SerLayout::Mono, 8, false, false, false, 32, 24},
      {"mono16", SerLayout::Mono, 16, false, false, true, 32, 24},
      {"mono12 big-endian", SerLayout::Mono, 12, true, false, false, 37, 23},
      {"mono12 wrong flag", SerLayout::Mono, 12, false, true, false, 37, 23},
      {"mono16 big-endian wrong flag", SerLayout::Mono, 16, true, true, true, 40, 30},
      {"mono10 odd size", SerLayout::Mono, 10, false, false, true, 17, 9},
      {"rgb8", SerLayout::Rgb, 8, false, false, true, 31, 20},
      {"rgb16", SerLayout::Rgb, 16, false, false, false, 31, 20},
      {"bgr8", SerLayout::Bgr, 8, false, false, false, 24, 16},
      {"bgr14 wrong flag", SerLayout::Bgr, 14, true, true, true, 24, 16},
  };
  TempDir dir;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // Fields are passed by position, so their order here has to match SerWriteOptions.
    const SerWriteOptions options{c.layout, c.depth, c.bigEndian, c.wrongFlag, c.timestamps};
    const int frames = 4;
    const auto source = samples::SerSceneSource(frames, c.width, c.height, c.layout);
    const std::string path = sertest::WriteSer(dir, std::string(c.name) + ".ser", source, options);

    SerReader reader;
    ASSERT_TRUE(Ok(reader.Open({path})));
    const SourceInfo info = reader.Info();
    EXPECT_EQ(info.format, "SER");
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.bitsPerSample, c.depth);
    EXPECT_EQ(info.colour, c.layout != SerLayout::Mono);
    EXPECT_EQ(info.note, c.wrongFlag ? kByteOrderNote : "");
    // SerDepth is the storage width: 8 for depths up to 8, 16 for anything wider, such as 10, 12
    // or 14.
    EXPECT_EQ(reader.SerDepth(), c.depth > 8 ? 16 : 8);

    Buffers b;
    // Reading frame 0 and then the last frame checks the frame offset arithmetic as well as the
    // frame right after the header, and reuses one set of buffers across reads.
    for (int n : {0, frames - 1}) {
      FrameResult result;
      ASSERT_TRUE(Ok(reader.Read(n, ReadOptions{}, b.view, result)));
      EXPECT_EQ(result.width, c.width);
      EXPECT_EQ(result.height, c.height);
      EXPECT_EQ(result.hiBit, c.depth > 8);
      EXPECT_TRUE(result.floatData);
      // SerStoredSamples gives the samples as the writer stored them for these options, which is
      // what the reader must reproduce.
      const auto stored = samples::SerStoredSamples(source.frame(n), options);
      ExpectFrame(b, stored, c.width, c.height, c.layout == SerLayout::Mono ? 1 : 3,
                  c.layout == SerLayout::Bgr, c.depth);
    }
  }
}

// A flat colour mosaic comes out as that colour at every pixel, for each arrangement, and the
// colour identifier selects the arrangement as the pattern table says.
TEST(SerReaderTest, MosaicFilesAreDebayeredWithTheirArrangement) {
  struct Case {
    SerLayout layout;
    int colourId;
    BayerPattern pattern;
  };
  // Identifiers 8 to 11 name the four arrangements in the order RG, GR, GB, BG.
  const Case cases[] = {{SerLayout::BayerRG, 8, BayerPattern::RG},
                        {SerLayout::BayerGR, 9, BayerPattern::GR},
                        {SerLayout::BayerGB, 10, BayerPattern::GB},
                        {SerLayout::BayerBG, 11, BayerPattern::BG}};
  TempDir dir;
  for (const Case& c : cases) {
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::to_string(c.colourId) + " depth " + std::to_string(depth));
      // Big-endian only for 16-bit files, since single-byte samples have no byte order.
      const SerWriteOptions options{c.layout, depth, depth == 16, false, false};
      const std::string path = sertest::WriteSer(
          dir, "flat.ser", sertest::FlatSource(2, 13, 9, 200 << 8, 100 << 8, 50 << 8), options);
      SerReader reader;
      ASSERT_TRUE(Ok(reader.Open({path})));
      EXPECT_EQ(reader.Header().colourId, c.colourId);
      EXPECT_TRUE(reader.Info().colour);
      EXPECT_TRUE(reader.debayer);
      EXPECT_EQ(reader.debayerOptions.pattern, c.pattern);

      Buffers b;
      FrameResult result;
      ASSERT_TRUE(Ok(reader.Read(1, ReadOptions{}, b.view, result)));
      // The 8-bit file reads back 200 for a level given as 200 << 8, while the 16-bit file keeps
      // the whole 16-bit value, 200 × 256 = 51200.
      const uint32_t unit = depth == 8 ? 1 : 256;
      std::vector<uint16_t> expected;
      for (size_t p = 0; p < 13 * 9; ++p) {
        for (uint32_t level : {200u, 100u, 50u}) expected.push_back(uint16_t(level * unit));
      }
      ExpectFrame(b, expected, 13, 9, 3, false, depth);
    }
  }
}

TEST(SerReaderTest, MosaicWithoutDebayeringDeliversTheRawSamples) {
  TempDir dir;
  // A GB mosaic at 12 bits, big-endian, with odd sides 21 × 15.
  const SerWriteOptions options{SerLayout::BayerGB, 12, true, false, true};
  const auto source = samples::SerSceneSource(3, 21, 15, SerLayout::BayerGB);
  const std::string path = sertest::WriteSer(dir, "mosaic.ser", source, options);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  // Turning debayering off after Open and before Read is enough for the next Read to deliver the
  // one-channel mosaic samples, compared here with channels = 1.
  reader.debayer = false;
  Buffers b;
  FrameResult result;
  ASSERT_TRUE(Ok(reader.Read(2, ReadOptions{}, b.view, result)));
  ExpectFrame(b, samples::SerStoredSamples(source.frame(2), options), 21, 15, 1, false, 12);
}

TEST(SerReaderTest, DebayeredSceneMatchesTheDebayerOfTheStoredMosaic) {
  TempDir dir;
  const SerWriteOptions options{SerLayout::BayerBG, 16, false, false, false};
  const auto source = samples::SerSceneSource(1, 24, 18, SerLayout::BayerBG);
  const std::string path = sertest::WriteSer(dir, "scene.ser", source, options);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  // With the colour pass off, the reader's output must equal Debayer called directly on the stored
  // mosaic with the same pattern; 65535 is the 16-bit sample maximum.
  reader.debayerOptions.colourPass = false;  // as while aligning
  Buffers b;
  FrameResult result;
  ASSERT_TRUE(Ok(reader.Read(0, ReadOptions{}, b.view, result)));
  const auto stored = samples::SerStoredSamples(source.frame(0), options);
  // Three times the mosaic's size because Debayer writes three samples per pixel, in RGB order.
  std::vector<uint16_t> rgb(stored.size() * 3);
  Debayer(stored.data(), 24, 18, 65535, {BayerPattern::BG, false, ChannelOrder::RGB}, rgb.data());
  ExpectFrame(b, rgb, 24, 18, 3, false, 16);
}

TEST(SerReaderTest, FramesAreCutToTheSizeLimit) {
  TempDir dir;
  const SerWriteOptions options{SerLayout::Rgb, 16, false, false, false};
  const auto source = samples::SerSceneSource(2, 37, 23, SerLayout::Rgb);
  const std::string path = sertest::WriteSer(dir, "big.ser", source, options);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  ReadOptions limits;
  // Limits smaller than the 37 × 23 frame; the reader keeps the top-left corner instead of
  // scaling.
  limits.maxWidth = 16;
  limits.maxHeight = 10;
  Buffers b;
  FrameResult result;
  ASSERT_TRUE(Ok(reader.Read(1, limits, b.view, result)));
  EXPECT_EQ(result.width, 16);
  EXPECT_EQ(result.height, 10);
  EXPECT_EQ(b.bitmap.Width(), 16);
  EXPECT_EQ(b.real.Rows(), 10);
  // The top-left 16 x 10 of the stored frame, repacked.
  const auto stored = samples::SerStoredSamples(source.frame(1), options);
  std::vector<uint16_t> cut;
  for (int y = 0; y < 10; ++y) {
    // Each stored row is 37 × 3 samples and only its first 16 × 3 are kept; row 2, for example,
    // contributes samples 222 to 269.
    cut.insert(cut.end(), stored.begin() + y * 37 * 3, stored.begin() + (y * 37 + 16) * 3);
  }
  ExpectFrame(b, cut, 16, 10, 3, false, 16);
}

// An 8-bit frame whose brightest sample is 200 shows it as 198 (range 256).
TEST(SerReaderTest, EightBitDisplayRange) {
  TempDir dir;
  // Green is 200 << 8 and red and blue are zero; the default write options give an 8-bit file, so
  // the float reads 200 and the bitmap shows Shown(200, 8) = 198.
  const std::string path = sertest::WriteSer(
      dir, "grey.ser", sertest::FlatSource(1, 4, 4, 0, 200 << 8, 0), SerWriteOptions{});
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  Buffers b;
  FrameResult result;
  ASSERT_TRUE(Ok(reader.Read(0, ReadOptions{}, b.view, result)));
  // Byte 9 of row 3 is the blue byte of pixel (3, 3).
  EXPECT_EQ(b.bitmap.Row(3)[3 * 3], 198);
  EXPECT_EQ(b.real[3][3], 200.f);
  EXPECT_FALSE(reader.debayer);
}

// Some cameras store 12-bit samples in the top bits of 16 while the header says 12: neither byte
// order keeps the samples below 2^12, the smoothness decides, and the display range widens so
// that the picture is not burnt out.
TEST(SerReaderTest, SamplesAboveTheStatedDepthWidenTheDisplayRange) {
  TempDir dir;
  for (bool wrongFlag : {false, true}) {
    const SerWriteOptions options{SerLayout::Mono, 16, false, wrongFlag, false};
    const auto source = samples::SerSceneSource(2, 30, 20, SerLayout::Mono);
    const std::string path = sertest::WriteSer(dir, "msb.ser", source, options);
    std::string bytes = ReadBytes(path);
    // Patching only the depth field leaves 16-bit data behind a 12-bit header; the comparison
    // below therefore uses depth 16 for the display range and high-bit samples.
    sertest::PatchInt32(bytes, 34, 12);
    WriteBytes(path, bytes);
    SerReader reader;
    ASSERT_TRUE(Ok(reader.Open({path})));
    EXPECT_EQ(reader.Info().note, wrongFlag ? kByteOrderNote : "");
    Buffers b;
    FrameResult result;
    ASSERT_TRUE(Ok(reader.Read(1, ReadOptions{}, b.view, result)));
    ExpectFrame(b, samples::SerStoredSamples(source.frame(1), options), 30, 20, 1, false, 16);
  }
}

// Bytes 0x0F 0x00 of a 12-bit sample under flag 1 read as 0x0F00; nothing in a one-pixel frame
// contradicts the flag, so it is followed.
TEST(SerReaderTest, ByteOrderFlagIsFollowedWhenTheDataAgree) {
  TempDir dir;
  // A hand-made file: header fields all zero except the byte-order flag at 22, width and height 1,
  // depth 12 and one frame, then the single two-byte sample at offsets 178 and 179.
  std::string bytes(kSerHeaderSize + 2, '\0');
  sertest::PatchInt32(bytes, 22, 1);
  sertest::PatchInt32(bytes, 26, 1);
  sertest::PatchInt32(bytes, 30, 1);
  sertest::PatchInt32(bytes, 34, 12);
  sertest::PatchInt32(bytes, 38, 1);
  bytes[178] = 0x0F;
  WriteBytes(dir.File("one.ser"), bytes);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("one.ser")})));
  // The flag is followed because 0x0F00 = 3840 stays below 4096, so nothing in the data
  // contradicts a 12-bit reading.
  EXPECT_TRUE(reader.SwapsBytes());
  EXPECT_EQ(reader.Info().note, "");
  Buffers b;
  FrameResult result;
  ASSERT_TRUE(Ok(reader.Read(0, ReadOptions{}, b.view, result)));
  EXPECT_EQ(b.real[0][0], float(0x0F00));
}

TEST(SerReaderTest, HeaderCountAboveTheDataIsCutToTheFramesPresent) {
  TempDir dir;
  const auto source = samples::SerSceneSource(10, 16, 12, SerLayout::Mono);
  const std::string path = sertest::WriteSer(dir, "cut.ser", source, SerWriteOptions{});
  // A 16 × 12 8-bit frame is 192 bytes, so header + 6 × 192 + 100 leaves six whole frames and a
  // partial seventh, which is not counted.
  std::filesystem::resize_file(path, kSerHeaderSize + 16 * 12 * 6 + 100);  // 6.5 frames
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  EXPECT_EQ(reader.Info().frames, 6);
  EXPECT_EQ(reader.Info().note, "SER: header names 10 frames, file holds 6");
  Buffers b;
  FrameResult result;
  // Frame 5 is the last whole one; frame 6 is refused with the valid range in the message even
  // though part of it is on disk.
  EXPECT_TRUE(Ok(reader.Read(5, ReadOptions{}, b.view, result)));
  EXPECT_EQ(reader.Read(6, ReadOptions{}, b.view, result).reason(),
            path + ": SER frame 6 does not exist (frames 0..5)");
}

TEST(SerReaderTest, ReadingPastTheLastFrameIsAnError) {
  TempDir dir;
  const std::string path = sertest::WriteSer(
      dir, "ten.ser", samples::SerSceneSource(10, 8, 8, SerLayout::Mono), SerWriteOptions{});
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  Buffers b;
  FrameResult result;
  // Both one past the end and a negative index give the same message with the range 0..9.
  for (int n : {10, -1}) {
    EXPECT_EQ(reader.Read(n, ReadOptions{}, b.view, result).reason(),
              path + ": SER frame " + std::to_string(n) + " does not exist (frames 0..9)");
  }
}

TEST(SerReaderTest, FileShortenedAfterOpeningGivesAnError) {
  TempDir dir;
  const std::string path = sertest::WriteSer(
      dir, "shrink.ser", samples::SerSceneSource(4, 8, 8, SerLayout::Mono), SerWriteOptions{});
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  // After shrinking, only frame 0 (64 bytes) and 10 more bytes remain; frame 3 at header + 192
  // lies past the end, which Read reports although Open counted four frames.
  std::filesystem::resize_file(path, kSerHeaderSize + 64 + 10);
  Buffers b;
  FrameResult result;
  EXPECT_EQ(reader.Read(3, ReadOptions{}, b.view, result).reason(),
            path + ": SER frame 3 cannot be read (the file is shorter than when it was opened)");
}

TEST(SerReaderTest, FrameOffsetsUseSixtyFourBits) {
  // 4096 × 4096 × 6 = 100663296 bytes per frame; frame 9999 starts at 9999 × 100663296 + 178 =
  // 1006532296882, far beyond 32 bits. Frame 0 starts right after the 178-byte header.
  EXPECT_EQ(SerFrameOffset(4096ull * 4096 * 6, 9999), 1006532296882ull);
  EXPECT_EQ(SerFrameOffset(640 * 480, 0), 178u);
}

// The last frame of a capture beyond 4 GB (a sparse file: only two frames hold data).
TEST(SerReaderTest, ReadsFramesBeyondFourGigabytes) {
  TempDir dir;
  // 2000 × 2000 = 4,000,000 bytes per frame; frame 1099 starts at 1099 × 4,000,000 + 178 =
  // 4,396,000,178, above 2^32 = 4,294,967,296.
  const int side = 2000, frames = 1100;
  const uint64_t frameBytes = uint64_t(side) * side;
  const std::string path = sertest::WriteSer(
      dir, "huge.ser", samples::SerSceneSource(1, side, side, SerLayout::Mono), SerWriteOptions{});
  std::string header = ReadBytes(path).substr(0, kSerHeaderSize);
  sertest::PatchInt32(header, 38, frames);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Only the header's frame count is rewritten in place; pwrite at offset 0 leaves the one frame
  // already written untouched.
  ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
  const std::string last(frameBytes, char(77));
  const off_t lastOffset = off_t(SerFrameOffset(frameBytes, frames - 1));
  ASSERT_GT(uint64_t(lastOffset), 1ull << 32);
  // Writing the last frame at its offset extends the file to exactly 1100 frames; the bytes
  // between were never written and read as zeros.
  ASSERT_EQ(::pwrite(fd, last.data(), last.size(), lastOffset), ssize_t(last.size()));
  ::close(fd);

  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  EXPECT_EQ(reader.Info().frames, frames);
  Buffers b;
  FrameResult result;
  ReadOptions options;
  ASSERT_TRUE(Ok(reader.Read(frames - 1, options, b.view, result)));
  EXPECT_EQ(b.real[0][0], 77.f);
  EXPECT_EQ(b.real[side - 1][side - 1], 77.f);
  ASSERT_TRUE(Ok(reader.Read(frames - 2, options, b.view, result)));
  // Frame 1098 lies in that unwritten stretch, so its samples are 0, while the last frame's are
  // all 77.
  EXPECT_EQ(b.real[side / 2][side / 2], 0.f);
}

// FFmpeg reads SER but cannot write it: its demuxer serves as an independent check that the
// writer's files are well formed. FFmpeg follows the published reading of the byte-order flag
// (1 for little-endian samples), the opposite of this program's, so the 16-bit file is written
// with the "wrong" flag for it.
TEST(SerReaderTest, FfmpegReadsTheWrittenFilesAlike) {
  std::string output;
  // The demuxer list is searched for " ser " with spaces so that other names containing those
  // letters do not match.
  if (RunCommand("ffmpeg -hide_banner -demuxers", &output) != 0 ||
      output.find(" ser ") == std::string::npos) {
    GTEST_SKIP() << "ffmpeg without a SER demuxer";
  }
  TempDir dir;
  struct Case {
    SerLayout layout;
    int depth;
    const char* pixelFormat;
    int samplesPerPixel;
  };
  const Case cases[] = {{SerLayout::Mono, 8, "gray", 1},
                        {SerLayout::Mono, 16, "gray16le", 1},
                        {SerLayout::Rgb, 8, "rgb24", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelFormat);
    // Timestamps on, big-endian off, and the wrong flag set only for the 16-bit case, so that
    // FFmpeg's reading of the flag matches the little-endian data.
    const SerWriteOptions options{c.layout, c.depth, false, c.depth > 8, true};
    const auto source = samples::SerSceneSource(3, 20, 14, c.layout);
    const std::string path = sertest::WriteSer(dir, "ff.ser", source, options);
    const std::string raw = dir.File("ff.raw");
    // Paths are quoted in single quotes for the shell; all three frames go into one raw file.
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt " +
                             c.pixelFormat + " '" + raw + "'",
                         &output),
              0)
        << output;
    const std::string bytes = ReadBytes(raw);
    const size_t frameSamples = size_t(20) * 14 * c.samplesPerPixel;
    const size_t sampleBytes = c.depth > 8 ? 2 : 1;
    // Three frames of 20 × 14 pixels times samples per pixel and bytes per sample, e.g. 3 × 280 ×
    // 2 = 1680 bytes for gray16le.
    ASSERT_EQ(bytes.size(), 3 * frameSamples * sampleBytes);
    for (int n = 0; n < 3; ++n) {
      const auto stored = samples::SerStoredSamples(source.frame(n), options);
      for (size_t i = 0; i < frameSamples; ++i) {
        const size_t at = (n * frameSamples + i) * sampleBytes;
        uint32_t value = uint8_t(bytes[at]);
        // gray16le puts the low byte first.
        if (sampleBytes == 2) value |= uint32_t(uint8_t(bytes[at + 1])) << 8;
        ASSERT_EQ(value, stored[i]) << "frame " << n << " sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kalvinor
