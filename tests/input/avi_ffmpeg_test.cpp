// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI reader on files written by FFmpeg's command-line tool, checked against that tool's
// own decode of the same file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "input/avi_reader.h"
#include "samples/avi_writer.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// This must match the "-frames:v 12" given to ffmpeg when the file is made.
constexpr int kFrames = 12;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The members are built in the order they are declared, so bitmap, hiBit and real exist before
// `out` takes its references to them.
struct Frame {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers out{bitmap, hiBit, real};
  FrameResult result;
};

// Every test here skips when this returns false.
bool HaveFfmpeg() {
  return RunCommand("ffmpeg -version") == 0;
}

// FFmpeg's decode of every frame, as raw samples of `pixFmt`.
std::string ReferenceDecode(const TempDir& dir, const std::string& avi, const std::string& pixFmt) {
  // "-fps_mode passthrough" writes one raw frame per decoded frame, so frame n starts at n times
  // the frame size. EXPECT lets a failed run still return the file, and the size check that
  // follows catches it.
  const std::string raw = dir.File("reference.raw");
  std::string output;
  // ffmpeg's own output is collected so that a failure shows why it happened.
  EXPECT_EQ(RunCommand("ffmpeg -v error -y -i " + avi +
                           " -fps_mode passthrough -f rawvideo -pix_fmt " + pixFmt + " " + raw,
                       &output),
            0)
      << output;
  return ReadBytes(raw);
}

// One encoder setup. Lossless streams must match ffmpeg byte for byte, and lossy ones within
// `tolerance`. `colour` is what the reader should report.
struct CodecCase {
  const char* name;
  const char* options;  // ffmpeg encoder options
  int tolerance;        // largest difference from FFmpeg's own decode; 0 for lossless streams
  bool colour;
  int width = kWidth, height = kHeight;
};

class AviFfmpegFiles : public ::testing::TestWithParam<CodecCase> {};

TEST_P(AviFfmpegFiles, FramesMatchFfmpegsDecodeInOrderAndAtRandom) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const CodecCase& c = GetParam();
  TempDir dir;
  const std::string avi = dir.File(std::string(c.name) + ".avi");
  std::string output;
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size +
                           ":rate=10 -frames:v 12 " + c.options + " " + avi,
                       &output),
            0)
      << output;
  const std::string reference = ReferenceDecode(dir, avi, "bgr24");
  // At 64 x 48 this is 9216 bytes per bgr24 frame.
  const size_t frameBytes = size_t(c.width) * c.height * 3;
  ASSERT_EQ(reference.size(), frameBytes * kFrames);

  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({avi})));
  EXPECT_EQ(reader.Info().frames, kFrames);
  EXPECT_EQ(reader.Info().colour, c.colour);
  std::vector<std::string> sequential;
  Frame frame;
  ASSERT_TRUE(Ok(ReadAviFrames(reader, 0, {}, frame.out, [&](int n, const FrameResult& r) {
    EXPECT_EQ(r.width, c.width);
    EXPECT_FALSE(r.dropped);
    int worst = 0;
    // The worst absolute difference over all bytes of frame n, compared with the same bytes of
    // ffmpeg's decode.
    for (size_t i = 0; i < frameBytes; ++i)
      worst = std::max(worst, std::abs(int(frame.bitmap.Data()[i]) -
                                       int(uint8_t(reference[n * frameBytes + i]))));
    EXPECT_LE(worst, c.tolerance) << "frame " << n;
    // The sequential pictures are kept so that random reads can be checked against them exactly.
    sequential.emplace_back(reinterpret_cast<const char*>(frame.bitmap.Data()), frameBytes);
    return true;
  })));
  ASSERT_EQ(sequential.size(), size_t{kFrames});
  // The order goes backwards and reads frame 11 twice. Streams with inter-coded frames must still
  // give the same picture as they did in sequence.
  for (int n : {7, 2, 11, 11, 3}) {
    ASSERT_TRUE(Ok(reader.Read(n, {}, frame.out, frame.result)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.bitmap.Data()), frameBytes),
              sequential[n])
        << "frame " << n;
  }
}

// "gray" is the only case the reader should report as not colour. Each case's name becomes its
// test name.
INSTANTIATE_TEST_SUITE_P(
    AviFfmpeg, AviFfmpegFiles,
    ::testing::Values(CodecCase{"gray", "-c:v rawvideo -pix_fmt gray", 0, false},
                      CodecCase{"bgr24", "-c:v rawvideo -pix_fmt bgr24", 0, true},
                      CodecCase{"pal8", "-c:v rawvideo -pix_fmt pal8", 0, true},
                      CodecCase{"huffyuv", "-c:v huffyuv", 0, true},
                      CodecCase{"ffv1", "-c:v ffv1 -pix_fmt bgr0", 0, true},
                      CodecCase{"mjpeg", "-c:v mjpeg -q:v 3", 12, true},
                      CodecCase{"mpeg4", "-c:v mpeg4 -g 4 -bf 0 -q:v 3", 12, true},
                      CodecCase{"mpeg4bframes", "-c:v mpeg4 -g 5 -bf 2 -q:v 3", 12, true},
                      // swscale writes past the end of rows this wide.
                      CodecCase{"mpeg4wide", "-c:v mpeg4 -q:v 3", 12, true, 200, 152}),
    [](const auto& info) { return std::string(info.param.name); });

// ffmpeg's gray16le output is little-endian: two bytes per pixel, low byte first.
TEST(AviFfmpeg, SixteenBitCodecStreamFillsTheHighBitFrame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const std::string avi = dir.File("g16.avi");
  ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 "
                       "-c:v ffv1 -pix_fmt gray16le " +
                       avi),
            0);
  const std::string reference = ReferenceDecode(dir, avi, "gray16le");
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({avi})));
  EXPECT_TRUE(reader.HiBitAvi());
  EXPECT_FALSE(reader.Info().colour);
  Frame frame;
  ASSERT_TRUE(Ok(reader.Read(2, {}, frame.out, frame.result)));
  ASSERT_TRUE(frame.result.hiBit);
  // The offset of frame 2: 2 x 64 x 48 x 2 = 12288 bytes.
  const size_t base = size_t{2} * kWidth * kHeight * 2;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = base + (static_cast<size_t>(y) * kWidth + x) * 2;
      const unsigned lo = uint8_t(reference[i]), hi = uint8_t(reference[i + 1]);
      // The full 16-bit value sits in the middle sample of the high-bit frame.
      ASSERT_EQ(frame.hiBit.Row(y)[3 * x + 1], hi << 8 | lo);  // the stream's own value
      // The 8-bit view holds the high byte.
      ASSERT_EQ(frame.bitmap.Row(y)[3 * x], hi);
    }
  }
}

// FFmpeg reading the sample maker's files sees the same pictures as the reader.
TEST(AviFfmpeg, SampleMakerFilesDecodeAlikeInFfmpeg) {
  // An odd width of 31 and two frames per RIFF list exercise row padding and several RIFF lists.
  // Each frame must match ffmpeg exactly.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  for (auto kind : {samples::AviSampleKind::Grey8, samples::AviSampleKind::Bgr24,
                    samples::AviSampleKind::Bayer8}) {
    samples::AviSampleSpec spec;
    spec.kind = kind;
    spec.width = 31;
    spec.height = 9;
    spec.frames = 5;
    spec.framesPerRiff = 2;
    const std::string avi = dir.File("s.avi");
    std::string error;
    ASSERT_TRUE(samples::WriteAviSample(avi, spec, error)) << error;
    const std::string reference = ReferenceDecode(dir, avi, "bgr24");
    AviReader reader;
    ASSERT_TRUE(Ok(reader.Open({avi})));
    std::string ours;
    Frame frame;
    ASSERT_TRUE(Ok(ReadAviFrames(reader, 0, {}, frame.out, [&](int, const FrameResult&) {
      // Each frame adds 31 x 9 x 3 = 837 bytes, laid out as ffmpeg's bgr24 output is.
      ours.append(reinterpret_cast<const char*>(frame.bitmap.Data()), 31 * 9 * 3);
      return true;
    })));
    EXPECT_EQ(ours, reference);
  }
}

}  // namespace
}  // namespace kalvinor
