// SPDX-License-Identifier: GPL-3.0-or-later
// Colour and mono through kalvinor-cli stack: what the source is decides, the options override,
// and the written file holds what the stack is; the sharpened result keeps the stack's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cli_test_support.h"
#include "input/open_source.h"
#include "samples/sequence.h"
#include "support/image_metrics.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// The channels a written file stores: ImageMagick's count, from the file's own colour type; a
// BMP by its bits per pixel (ImageMagick reports a grey palette as sRGB).
int ChannelsOf(const std::string& path) {
  // Reads the BMP header directly. The bits-per-pixel field sits at bytes 28 and 29,
  // little-endian. 8 bits counts as 1 channel and 24 bits as 3. Anything else, including a file
  // too short to fill the zeroed header, counts as 0.
  if (path.size() > 4 && path.substr(path.size() - 4) == ".bmp") {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[30] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const int bits = header[28] | header[29] << 8;
    return bits == 8 ? 1 : bits == 24 ? 3 : 0;
  }
  std::string output;
  // identify prints the colour type, such as gray or srgb. Each rfind(..., 0) == 0 is a
  // starts-with test. A failed run or an unknown type gives 0, which matches no expected count.
  if (RunCommand("identify -quiet -format '%[channels]' " + path + " 2>/dev/null", &output) != 0)
    return 0;
  if (output.rfind("gray", 0) == 0) return 1;
  return output.rfind("srgb", 0) == 0 || output.rfind("rgb", 0) == 0 ? 3 : 0;
}

// Red, green and blue samples (16-bit scale) of the first frame of a file, pixel after pixel.
std::vector<double> RgbSamples(const std::string& path, int& width, int& height) {
  std::unique_ptr<FrameReader> reader;
  // Any failure adds a test failure and returns an empty vector. The callers' size checks then
  // fail as well, rather than indexing into nothing.
  if (const Status opened = OpenFrameReader({path}, reader); !opened.ok()) {
    ADD_FAILURE() << opened.reason();
    return {};
  }
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  FrameResult result;
  const Status read = reader->Read(0, ReadOptions{}, buffers, result);
  // Only a 16-bit result fills hiBit. An 8-bit read counts as a failure here, even if it
  // succeeded.
  if (!read.ok() || !result.hiBit) {
    ADD_FAILURE() << path << ": " << read.reason() << " (a 16-bit colour file was expected)";
    return {};
  }
  width = result.width;
  height = result.height;
  const uint16_t* first = hiBit.Row(0);
  // Takes 3 * width * height interleaved samples starting at Row(0), treating the rows as one
  // unbroken run.
  return {first, first + size_t(3) * width * height};
}

// The samples inside a border of `margin` pixels.
std::vector<double> InteriorRgb(const std::vector<double>& rgb, int width, int height, int margin) {
  std::vector<double> out;
  for (int y = margin; y < height - margin; ++y)
    for (int x = margin; x < width - margin; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(rgb[(size_t(y) * width + x) * 3 + c]);
  return out;
}

// Every pixel's three samples replaced by their luminance: the grey version of a picture.
std::vector<double> Grey(std::vector<double> rgb) {
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // The weights 0.299, 0.587 and 0.114 sum to 1, so a grey pixel keeps its value. A pure red
    // pixel of 1000 becomes 299 in all three samples.
    const double l = 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
    rgb[i] = rgb[i + 1] = rgb[i + 2] = l;
  }
  return rgb;
}

// Stacks two Bayer sources and one colour SER. The colour result must score more than 3 dB above
// its own grey version against the truth, which only holds if the channels really differ.
TEST(ColourCommand, ColourCapturesStackInColour) {
  struct Case {
    const char* format;
    int depth;
  };
  for (const Case c : {Case{"ser-bayer", 8}, Case{"ser-bayer", 16}, Case{"ser", 16}}) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.depth));
    TempDir dir;
    samples::SequenceSpec spec;
    spec.width = 192;
    spec.height = 144;
    spec.channels = 3;
    spec.frames = 8;
    spec.blurMax = 1;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat(c.format), c.depth,
                                             dir.Path(), error))
        << error;
    std::string output;
    // (96, 72) is the centre of the 192x144 frames.
    ASSERT_EQ(RunCli("stack " + dir.File("sequence.ser") + " --x 96 --y 72 --box 64 -o " +
                         dir.File("out.tif"),
                     &output),
              0)
        << output;
    EXPECT_EQ(ChannelsOf(dir.File("out.tif")), 3);
    int width = 0, height = 0;
    const std::vector<double> result = RgbSamples(dir.File("out.tif"), width, height);
    ASSERT_EQ(width, spec.width);
    ASSERT_EQ(height, spec.height);
    const samples::SampleFrame truthFrame = samples::MakeTruthFrame(spec);
    const std::vector<double> truth(truthFrame.samples.begin(), truthFrame.samples.end());
    const double colour =
        FittedPsnr(InteriorRgb(truth, width, height, 12), InteriorRgb(result, width, height, 12));
    const double grey = FittedPsnr(InteriorRgb(truth, width, height, 12),
                                   InteriorRgb(Grey(result), width, height, 12));
    EXPECT_GT(colour, grey + 3) << PsnrFigures({{"colour", colour}, {"its grey version", grey}});
  }
}

// The options override the source. --mono greys a Bayer source and --colour gives a mono source
// three channels. Without them, the source decides, in every output format tried.
TEST(ColourCommand, MonoResultsHaveOneChannelAndTheOptionsOverrideTheSource) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 4;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 16,
                                           dir.Path() + "/mono", error))
      << error;
  // Set only after the mono sequence has been written, so that sequence keeps its single channel.
  spec.channels = 3;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser-bayer"), 8,
                                           dir.Path() + "/bayer", error))
      << error;
  struct Case {
    const char* source;
    const char* options;
    const char* output;
    int channels;
  };
  const Case cases[] = {
      {"mono", "", "mono.tif", 1},        {"mono", "", "mono.png", 1},
      {"mono", "", "mono.bmp", 1},        {"mono", "", "mono.jpg", 1},
      {"bayer", "--mono", "grey.tif", 1}, {"bayer", "", "colour.png", 3},
      {"mono", "--colour", "rgb.tif", 3}, {"bayer", "--mono", "grey.jpg", 1},
  };
  for (const Case& c : cases) {
    std::string output;
    ASSERT_EQ(RunCli("stack " + dir.File(std::string(c.source) + "/sequence.ser") +
                         " --x 80 --y 64 --box 64 " + c.options + " -o " + dir.File(c.output),
                     &output),
              0)
        << c.output << "\n"
        << output;
    EXPECT_EQ(ChannelsOf(dir.File(c.output)), c.channels)
        << c.source << " " << c.options << " " << c.output;
  }
  std::string output;
  // Asking for both --colour and --mono is a usage error, exit status 2, reported with its reason.
  EXPECT_EQ(RunCli("stack " + dir.File("mono/sequence.ser") + " --x 80 --y 64 --colour --mono -o " +
                       dir.File("x.tif"),
                   &output),
            2);
  EXPECT_NE(output.find("--colour and --mono exclude each other"), std::string::npos) << output;
  // A Bayer pattern other than GR, RG, BG or GB is refused the same way.
  EXPECT_EQ(RunCli("stack " + dir.File("mono/sequence.ser") + " --x 80 --y 64 --debayer XY -o " +
                       dir.File("x.tif"),
                   &output),
            2);
  EXPECT_NE(output.find("--debayer takes GR, RG, BG or GB"), std::string::npos) << output;
}

// Smallest and largest sample of a 16-bit grey file.
std::pair<int, int> RangeOf(const std::string& path) {
  std::string output;
  // minima and maxima come back on a 0..1 scale; multiplying by 65535 and adding 0.5 rounds them
  // to 16-bit steps. A failed run, or output that sscanf cannot parse, leaves -1.
  if (RunCommand("convert -quiet " + path +
                     " -format '%[fx:int(minima*65535+0.5)] %[fx:int(maxima*65535+0.5)]' info:",
                 &output) != 0)
    return {-1, -1};
  int low = -1, high = -1;
  std::sscanf(output.c_str(), "%d %d", &low, &high);
  return {low, high};
}

// Three renders of the same stack are compared: one without layers, one with all six layers at 10,
// and one with the first layers raised.
TEST(ColourCommand, SharpenedResultKeepsTheStackRange) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    TempDir dir;
    samples::SequenceSpec spec;
    spec.width = 160;
    spec.height = 128;
    spec.frames = 6;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), depth,
                                             dir.Path(), error))
        << error;
    const std::string common = "stack " + dir.File("sequence.ser") + " --x 80 --y 64 --box 64";
    std::string output;
    ASSERT_EQ(RunCli(common + " -o " + dir.File("plain.png"), &output), 0) << output;
    ASSERT_EQ(RunCli(common + " --layers 10,10,10,10,10,10 -o " + dir.File("neutral.png"), &output),
              0)
        << output;
    ASSERT_EQ(RunCli(common + " --layers 30,20,10,10,10,10 -o " + dir.File("sharp.png"), &output),
              0)
        << output;
    const auto [plainLow, plainHigh] = RangeOf(dir.File("plain.png"));
    const auto [neutralLow, neutralHigh] = RangeOf(dir.File("neutral.png"));
    const auto [sharpLow, sharpHigh] = RangeOf(dir.File("sharp.png"));
    // The plain stack reaches full white, so any overshoot above it has nowhere to go but to clip
    // at 65535.
    ASSERT_EQ(plainHigh, 65535);
    // The render passes through 8-bit gamma-table steps: within one of them (257) of the stack.
    EXPECT_NEAR(neutralLow, plainLow, 300);
    EXPECT_NEAR(neutralHigh, plainHigh, 300);
    // Sharpening overshoots: what it pushes past the stack's range clips at the ends.
    EXPECT_EQ(sharpHigh, 65535);
    // The low end may drop below the plain stack's, but must not rise more than one gamma step
    // above it.
    EXPECT_LE(sharpLow, plainLow + 300);
  }
}

}  // namespace
}  // namespace kalvinor
