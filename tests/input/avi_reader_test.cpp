// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI reader on files from the sample maker, whose every byte is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "input/avi_reader.h"
#include "samples/avi_writer.h"
#include "samples/still_writers.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

using samples::AviSampleKind;
using samples::AviSampleSpec;

// The references in `out` need bitmap, hiBit and real built first, which their declaration order
// gives.
struct Frame {
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers out{bitmap, hiBit, real};
  FrameResult result;
};

// A failed write is only recorded, and the path is still returned, so the later Open reports the
// failure.
std::string Write(const TempDir& dir, const std::string& name, const AviSampleSpec& spec) {
  std::string error;
  const std::string path = dir.File(name);
  EXPECT_TRUE(samples::WriteAviSample(path, spec, error)) << error;
  return path;
}

::testing::AssertionResult ReadFrame(AviReader& reader, int n, Frame& frame,
                                     const ReadOptions& options = {}) {
  // A Status becomes an AssertionResult, so a failed read shows its reason in ASSERT_TRUE.
  return Ok(reader.Read(n, options, frame.out, frame.result));
}

// The pixel (blue, green, red) and the 16-bit sample the writer put at (x, y) of scene frame n.
struct Expected {
  uint8_t bgr[3];
  uint16_t sample;
};
// Bgr24 reverses the scene's channel order: blue comes from channel 2. Bayer8 takes the scene's
// colour at the pixel's mosaic site. Each kind but Bgr24 fills one grey byte, which is copied to
// all three channels.
Expected ExpectedPixel(const AviSampleSpec& spec, const samples::SampleFrame& scene, int x, int y) {
  Expected e{};
  switch (spec.kind) {
    case AviSampleKind::Bgr24:
      // Returns early so that the grey copy below does not overwrite the three channels.
      for (int c = 0; c < 3; ++c) e.bgr[c] = samples::To8Bit(scene.At(x, y, 2 - c));
      return e;
    case AviSampleKind::Bayer8:
      e.bgr[0] = samples::To8Bit(scene.At(x, y, samples::MosaicSiteColour(spec.bayer, x, y)));
      break;
    case AviSampleKind::Grey8:
      e.bgr[0] = samples::To8Bit(scene.At(x, y));
      break;
    case AviSampleKind::Mono16:
    case AviSampleKind::Packed12:
      // Packed12 keeps only the top 12 bits. For example, 0x1234 is stored as 0x1230, and its
      // 8-bit view is 0x12.
      e.sample = spec.kind == AviSampleKind::Mono16 ? scene.At(x, y) : scene.At(x, y) & 0xFFF0;
      e.bgr[0] = static_cast<uint8_t>(e.sample >> 8);
      break;
  }
  e.bgr[1] = e.bgr[2] = e.bgr[0];
  return e;
}

// Compares frame n of a reader with scene frame `sceneFrame` as the writer stored it.
void ExpectScene(const AviSampleSpec& spec, int sceneFrame, const Frame& frame) {
  // Bayer8 reads its mosaic from a three-channel scene, so it needs a colour scene even though the
  // stream is grey.
  const bool colour = spec.kind == AviSampleKind::Bgr24 || spec.kind == AviSampleKind::Bayer8;
  const auto scene = samples::MakeSceneFrame(sceneFrame, spec.width, spec.height, colour ? 3 : 1);
  const bool hi = spec.kind == AviSampleKind::Mono16 || spec.kind == AviSampleKind::Packed12;
  ASSERT_EQ(frame.result.hiBit, hi);
  ASSERT_EQ(frame.bitmap.Width(), frame.result.width);
  for (int y = 0; y < frame.result.height; ++y) {
    for (int x = 0; x < frame.result.width; ++x) {
      const Expected e = ExpectedPixel(spec, scene, x, y);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(frame.bitmap.Row(y)[3 * x + c], e.bgr[c])
            << "frame " << sceneFrame << " at " << x << "," << y;
      if (!hi) continue;
      const uint16_t* h = frame.hiBit.Row(y) + 3 * x;
      // A high-bit frame carries the grey sample only in its middle channel; the other two are
      // zero.
      ASSERT_EQ(h[0], 0);
      ASSERT_EQ(h[1], e.sample);
      ASSERT_EQ(h[2], 0);
    }
  }
}

class AviWriterKinds : public ::testing::TestWithParam<AviSampleKind> {};

// The frames are read out of order, so each read must find its own frame.
TEST_P(AviWriterKinds, EveryFrameReadsAsWritten) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = GetParam();
  spec.width = 33;  // odd: padded rows and an odd packed 12-bit sample
  spec.height = 21;
  spec.frames = 4;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "a.avi", spec)})));
  const SourceInfo info = reader.Info();
  EXPECT_EQ(info.format, "AVI");
  EXPECT_EQ(info.frames, 4);
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 21);
  // Only Bgr24 is colour; a Bayer8 stream reads as grey until it is debayered.
  EXPECT_EQ(info.colour, spec.kind == AviSampleKind::Bgr24);
  EXPECT_EQ(reader.HiBitAvi(),
            spec.kind == AviSampleKind::Mono16 || spec.kind == AviSampleKind::Packed12);
  Frame frame;
  for (int n : {0, 3, 1, 2}) {
    ASSERT_TRUE(ReadFrame(reader, n, frame));
    ExpectScene(spec, n, frame);
  }
}

INSTANTIATE_TEST_SUITE_P(AviSampleKinds, AviWriterKinds,
                         ::testing::Values(AviSampleKind::Grey8, AviSampleKind::Bgr24,
                                           AviSampleKind::Bayer8, AviSampleKind::Mono16,
                                           AviSampleKind::Packed12));

// The handler the writer stores for a Mono16 stream comes back as the codec name, with 16 bits per
// sample.
TEST(AviReader, CameraHandlersNameTheCodec) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = AviSampleKind::Mono16;
  spec.frames = 1;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "k.avi", spec)})));
  EXPECT_EQ(reader.CodecName(), "K3CCvids");
  EXPECT_EQ(reader.Info().bitsPerSample, 16);
}

// Without an index the reader must rebuild it, and IndexRebuilt(0) reports that for the first
// file.
TEST(AviReader, OpenDmlWithSeveralRiffListsAndRebuiltIndexReadAllFrames) {
  TempDir dir;
  AviSampleSpec spec;
  spec.frames = 10;
  spec.framesPerRiff = 3;  // 'AVI ' + three 'AVIX' lists
  for (bool index : {true, false}) {
    spec.writeIndex = index;
    AviReader reader;
    ASSERT_TRUE(Ok(reader.Open({Write(dir, index ? "odml.avi" : "bare.avi", spec)})));
    EXPECT_EQ(reader.Info().frames, 10);
    EXPECT_EQ(reader.IndexRebuilt(0), !index);
    Frame frame;
    for (int n = 0; n < 10; ++n) {
      ASSERT_TRUE(ReadFrame(reader, n, frame));
      ExpectScene(spec, n, frame);
    }
  }
}

// Frames 0, 5 and 6 have empty chunks. Frame 6 repeats frame 4, the last real picture before it.
TEST(AviReader, EmptyChunksAreDroppedFramesRepeatingThePreviousOne) {
  TempDir dir;
  AviSampleSpec spec;
  spec.frames = 9;
  spec.emptyFrames = {0, 5, 6};
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "d.avi", spec)})));
  Frame frame;
  ASSERT_TRUE(ReadFrame(reader, 6, frame));
  EXPECT_TRUE(frame.result.dropped);
  ExpectScene(spec, 4, frame);
  ASSERT_TRUE(ReadFrame(reader, 0, frame));  // nothing before it: the next picture stands in
  EXPECT_TRUE(frame.result.dropped);
  ExpectScene(spec, 1, frame);

  std::vector<int> dropped;
  // Reading in sequence marks exactly the empty frames as dropped.
  ASSERT_TRUE(Ok(ReadAviFrames(reader, 0, {}, frame.out, [&](int n, const FrameResult& r) {
    if (r.dropped) dropped.push_back(n);
    return true;
  })));
  EXPECT_EQ(dropped, (std::vector<int>{0, 5, 6}));
}

// Both files use the same spec apart from the frame count, so source frame g shows scene frame g,
// or g - 3 once it lies in the second file.
TEST(AviReader, TwoFilesFormOneSource) {
  TempDir dir;
  AviSampleSpec first, second;
  first.frames = 3;
  second.frames = 4;
  second.kind = first.kind = AviSampleKind::Mono16;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "1.avi", first), Write(dir, "2.avi", second)})));
  EXPECT_EQ(reader.Info().frames, 7);
  ASSERT_EQ(reader.Sections().size(), 2u);
  EXPECT_EQ(reader.Sections()[1].firstFrame, 3);
  EXPECT_EQ(reader.Sections()[1].lastFrame, 6);
  Frame frame;
  for (int g : {5, 1, 3, 2, 6}) {
    ASSERT_TRUE(ReadFrame(reader, g, frame));
    ExpectScene(first, g < 3 ? g : g - 3, frame);
  }
  std::vector<int> seen;
  // Reading starts at frame 2. The last callback skips frame 4, and the first stops the loop by
  // returning false at frame 5, so 2, 3 and 5 are visited.
  ASSERT_TRUE(Ok(ReadAviFrames(
      reader, 2, {}, frame.out,
      [&](int n, const FrameResult&) {
        seen.push_back(n);
        return n < 5;
      },
      [](int n) { return n == 4; })));
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 5}));
}

// The second file is only 32 pixels wide, so Open fails and names that file.
TEST(AviReader, FilesOfDifferentSizesAreRefused) {
  TempDir dir;
  AviSampleSpec a, b;
  b.width = 32;
  AviReader reader;
  EXPECT_EQ(reader.Open({Write(dir, "a.avi", a), Write(dir, "b.avi", b)}).reason(),
            dir.File("b.avi") + ": frame size differs from the first AVI file of the source");
}

TEST(AviReader, FrameOutsideTheSourceIsRefused) {
  TempDir dir;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "a.avi", {})})));
  Frame frame;
  // -1 and numbers past the last frame are all refused with the same reason.
  for (int n : {-1, 12, 500})
    EXPECT_EQ(reader.Read(n, {}, frame.out, frame.result).reason(), " Frame number wrong. ");
}

// The scene is compared pixel for pixel over the result's size. The limit therefore keeps the
// top-left 20 x 10 and does not scale.
TEST(AviReader, LargeFramesAreCutToTheLimit) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = AviSampleKind::Packed12;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "a.avi", spec)})));
  ReadOptions options;
  options.maxWidth = 20;
  options.maxHeight = 10;
  Frame frame;
  ASSERT_TRUE(ReadFrame(reader, 3, frame, options));
  EXPECT_EQ(frame.result.width, 20);
  EXPECT_EQ(frame.result.height, 10);
  ExpectScene(spec, 3, frame);
}

// A single file of 10005 frames stops after 10000 (frames 0..9999). Two files of 6000 each visit
// frames 0 through 10000, which is 10001 frames.
TEST(AviReader, LoopStopsAfterTenThousandFramesOfOneFileAndAtTheLastFrameIndex) {
  TempDir dir;
  AviSampleSpec big;
  big.width = 4;
  big.height = 2;
  big.frames = 10005;
  AviSampleSpec half = big;
  half.frames = 6000;
  struct Case {
    std::vector<std::string> files;
    int visited;
    int last;
  };
  const std::string bigFile = Write(dir, "big.avi", big);
  const std::string halfFile = Write(dir, "half.avi", half);
  for (const Case& c : {Case{{bigFile}, 10000, 9999}, Case{{halfFile, halfFile}, 10001, 10000}}) {
    AviReader reader;
    ASSERT_TRUE(Ok(reader.Open(c.files)));
    Frame frame;
    int visited = 0, last = -1;
    ASSERT_TRUE(Ok(ReadAviFrames(reader, 0, {}, frame.out, [&](int n, const FrameResult&) {
      ++visited;
      last = n;
      return true;
    })));
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(last, c.last);
  }
}

// The raw read keeps the mosaic as grey, so channel 0 is the mosaic. Debayering it with the
// reader's options must give the reader's colour frame byte for byte.
TEST(AviReader, MosaicIsDebayeredFromTheGreySamples) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = AviSampleKind::Bayer8;
  spec.bayer = "GB";
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "m.avi", spec)})));
  Frame raw, coloured;
  ASSERT_TRUE(ReadFrame(reader, 2, raw));
  reader.debayer = true;
  reader.debayerOptions.pattern = BayerPattern::GB;
  ASSERT_TRUE(ReadFrame(reader, 2, coloured));
  std::vector<uint8_t> mosaic, expected(raw.bitmap.Width() * raw.bitmap.Height() * 3);
  for (int y = 0; y < raw.bitmap.Height(); ++y)
    for (int x = 0; x < raw.bitmap.Width(); ++x) mosaic.push_back(raw.bitmap.Row(y)[3 * x]);
  Debayer(mosaic.data(), raw.bitmap.Width(), raw.bitmap.Height(), reader.debayerOptions,
          expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), coloured.bitmap.Data()));
  EXPECT_FALSE(coloured.result.hiBit);
}

// The dark for (1, 1) is (7 + 11) % 23 + 1 = 19. That is 4883 on the 16-bit scale and 19 on the
// 8-bit one, clamped at 0 after subtraction.
TEST(AviReader, RawDarkComesOffTheMosaicBeforeDebayering) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = AviSampleKind::Bayer8;
  spec.bayer = "GB";
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "m.avi", spec)})));
  Frame raw, coloured;
  ASSERT_TRUE(ReadFrame(reader, 1, raw));
  const int w = raw.bitmap.Width(), h = raw.bitmap.Height();
  // Each pixel's dark lies in the plane of its site's colour; the others must not be read.
  ColourPlanes dark;
  for (T2dArrays& plane : dark) plane.Create(w, h);
  std::vector<uint8_t> clean;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int level = (x * 7 + y * 11) % 23 + 1;
      for (int c = 0; c < 3; ++c)
        dark[c].Row(y)[x] = c == BayerSiteColour(BayerPattern::GB, x, y) ? 257.f * level : 3e4f;
      clean.push_back(static_cast<uint8_t>(std::max(0, raw.bitmap.Row(y)[3 * x] - level)));
    }
  reader.debayer = true;
  reader.debayerOptions.pattern = BayerPattern::GB;
  ReadOptions options;
  options.rawDark = &dark;
  ASSERT_TRUE(ReadFrame(reader, 1, coloured, options));
  std::vector<uint8_t> expected(size_t(w) * h * 3);
  Debayer(clean.data(), w, h, reader.debayerOptions, expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), coloured.bitmap.Data()));
}

// Debayering needs a grey stream, so a Bgr24 file fails on Read, not on Open, and the message
// names the file.
TEST(AviReader, DebayeringAColourStreamIsRefused) {
  TempDir dir;
  AviSampleSpec spec;
  spec.kind = AviSampleKind::Bgr24;
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({Write(dir, "c.avi", spec)})));
  reader.debayer = true;
  Frame frame;
  EXPECT_EQ(
      reader.Read(0, {}, frame.out, frame.result).reason(),
      dir.File("c.avi") +
          ": a colour mosaic can only be debayered from a grey AVI stream (8, 12 or 16 bits)");
}

}  // namespace
}  // namespace kalvinor
