// SPDX-License-Identifier: GPL-3.0-or-later
// The sample maker: files that outside tools read as intended, and content that matches the
// truth it states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor::samples {
namespace {

// Runs the sample maker binary named by KALVINOR_SAMPLE_MAKER with args appended after a space,
// and returns that command's status.
int RunTool(const std::string& args, std::string* output = nullptr) {
  return RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " " + args, output);
}

// Runs a Python script with Debian's interpreter (which has astropy, PIL and numpy) and
// returns the whitespace-separated numbers it prints.
std::vector<double> PythonNumbers(const TempDir& dir, const std::string& script,
                                  const std::string& args) {
  // Each call overwrites probe.py in dir, so only one script exists at a time.
  WriteBytes(dir.File("probe.py"), script);
  std::string output;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + dir.File("probe.py") + " " + args, &output), 0)
      << output;
  std::istringstream in(output);
  std::vector<double> numbers;
  // Extraction stops at the first token that is not a number, so any text after it is dropped.
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

// Parses truth.csv. The header must be exactly "frame,dx,dy,blur", and each later line is read as
// frame, dx, dy and blur, with one separator character skipped between fields.
std::vector<FrameTruth> ParseTruthCsv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "frame,dx,dy,blur");
  std::vector<FrameTruth> rows;
  while (std::getline(in, line)) {
    FrameTruth t;
    char comma;
    std::istringstream fields(line);
    fields >> t.frame >> comma >> t.dx >> comma >> t.dy >> comma >> t.blur;
    // The stream must still be good and at end of line, so a line with too few fields or trailing
    // characters is reported.
    EXPECT_TRUE(fields && fields.eof()) << line;
    rows.push_back(t);
  }
  return rows;
}

// Each case gives the format and colour flag passed to the tool, the frame extension, and the
// depth and channel name that identify should report. A grey BMP is expected to read as srgb.
TEST(SamplesTool, WritesFilesThatImageMagickReadsAlike) {
  struct Case {
    const char* format;
    bool colour;
    const char* extension;
    int depth;             // as identify reports it
    const char* channels;  // identify's %[channels]
  };
  const Case cases[] = {
      {"png8", false, ".png", 8, "gray"},    {"png16", true, ".png", 16, "srgb"},
      {"tiff16", false, ".tif", 16, "gray"}, {"tiff16", true, ".tif", 16, "srgb"},
      {"fits16", false, ".fit", 16, "gray"}, {"fits32", false, ".fit", 32, "gray"},
      {"bmp", false, ".bmp", 8, "srgb"},     {"jpeg", true, ".jpg", 8, "srgb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.colour ? " colour" : " grey"));
    TempDir dir;
    const std::string out = dir.File("seq");
    std::string output;
    ASSERT_EQ(RunTool(std::string(c.format) + " " + out + " --frames 2 --size 40x30" +
                          (c.colour ? " --colour" : ""),
                      &output),
              0)
        << output;
    const std::string frames =
        out + "/frame_0000" + c.extension + " " + out + "/frame_0001" + c.extension;
    // identify prints one line per file, so the two frames must produce the same line twice.
    ASSERT_EQ(RunCommand("identify -quiet -format '%w %h %z %[channels]\\n' " + frames, &output), 0)
        << output;
    const std::string expected =
        std::string("40 30 ") + std::to_string(c.depth) + " " + c.channels + "\n";
    EXPECT_EQ(output, expected + expected);
    // truth.png is 16-bit for every frame format, and its channels follow only the --colour flag.
    ASSERT_EQ(
        RunCommand("identify -quiet -format '%w %h %z %[channels]' " + out + "/truth.png", &output),
        0);
    EXPECT_EQ(output, std::string("40 30 16 ") + (c.colour ? "srgb" : "gray"));
    // The tool's truth.csv must equal TruthCsv for a spec that sets only width, height and frames,
    // so the tool's other defaults must match SequenceSpec's.
    EXPECT_EQ(ReadBytes(out + "/truth.csv"), TruthCsv({.width = 40, .height = 30, .frames = 2}));
  }
}

TEST(SamplesTool, FitsFilesCarryTheFrameSamples) {
  // Header values, then the samples with the first row at the top, channels interleaved,
  // so they compare directly with the generated frame.
  const std::string script =
      "import sys, numpy\n"
      "from astropy.io import fits\n"
      "for path in sys.argv[1:]:\n"
      "    with fits.open(path) as f:\n"
      "        h, d = f[0].header, f[0].data\n"
      "        print(h['BITPIX'], h['NAXIS'], h['NAXIS1'], h['NAXIS2'], h.get('NAXIS3', 1))\n"
      "        d = numpy.flip(d, axis=-2)\n"
      "        if d.ndim == 3: d = numpy.moveaxis(d, 0, -1)\n"
      "        print(' '.join(repr(float(v)) for v in d.ravel()))\n";
  struct Case {
    const char* format;
    bool colour;
    int bitpix;
  };
  // fits32 is expected with BITPIX -32, which FITS uses for 32-bit floating-point samples. Colour
  // files have NAXIS 3 with NAXIS3 equal to 3.
  const Case cases[] = {{"fits16", false, 16}, {"fits16", true, 16}, {"fits32", true, -32}};
  TempDir dir;
  std::string files;
  for (const Case& c : cases) {
    const std::string out = dir.File(std::string(c.format) + (c.colour ? "c" : "g"));
    ASSERT_EQ(RunTool(std::string(c.format) + " " + out + " --frames 2 --size 12x9 --seed 5" +
                      (c.colour ? " --colour" : "")),
              0);
    // Only frame_0001 of each output is probed, and all three files go through a single Python
    // run.
    files += " " + out + "/frame_0001.fit";
  }
  // The numbers run file after file: five header values, then that frame's samples.
  const std::vector<double> numbers = PythonNumbers(dir, script, files);
  size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.colour ? " colour" : " grey"));
    const int channels = c.colour ? 3 : 1;
    const SampleFrame frame =
        MakeSequenceFrame({.width = 12, .height = 9, .channels = channels, .seed = 5}, 1);
    // The min clamps keep the iterators inside numbers when the output is short, so EXPECT_EQ
    // shows a short header instead of reading past the end.
    const std::vector<double> header(numbers.begin() + std::min(at, numbers.size()),
                                     numbers.begin() + std::min(at + 5, numbers.size()));
    // A grey file is expected to give {16, 2, 12, 9, 1}, because the script falls back to 1 when
    // NAXIS3 is absent.
    EXPECT_EQ(header, (std::vector<double>{double(c.bitpix), c.colour ? 3.0 : 2.0, 12, 9,
                                           double(channels)}));
    at += 5;
    // Stops before the samples range would run past the numbers that were read.
    ASSERT_GE(numbers.size(), at + frame.samples.size());
    const std::vector<double> samples(numbers.begin() + at,
                                      numbers.begin() + at + frame.samples.size());
    EXPECT_EQ(samples, std::vector<double>(frame.samples.begin(), frame.samples.end()));
    at += frame.samples.size();
  }
  // Nothing may be left over after the last file, so no file printed extra values.
  EXPECT_EQ(at, numbers.size());
}

// --blur-max 0 keeps every frame sharp, so only the shift moves the disc.
TEST(SamplesTool, DiscCentroidMovesByTheStatedShift) {
  TempDir dir;
  const std::string out = dir.File("seq");
  ASSERT_EQ(RunTool("png16 " + out + " --frames 5 --size 64x48 --seed 9 --blur-max 0"), 0);
  const std::vector<FrameTruth> truth = ParseTruthCsv(ReadBytes(out + "/truth.csv"));
  ASSERT_EQ(truth.size(), 5u);
  std::string files;
  for (int n = 0; n < 5; ++n) files += " " + out + "/frame_000" + std::to_string(n) + ".png";
  // Centroid of the pixels brighter than the sky, as read by PIL.
  const std::vector<double> centroids = PythonNumbers(
      dir,
      "import sys, numpy\n"
      "from PIL import Image\n"
      "for path in sys.argv[1:]:\n"
      "    ys, xs = numpy.nonzero(numpy.asarray(Image.open(path)).astype(float) > 8000)\n"
      "    print(xs.mean(), ys.mean())\n",
      files);
  // The script prints two values per frame, the mean x and then the mean y.
  ASSERT_EQ(centroids.size(), 10u);
  bool anyShift = false;
  for (int n = 1; n < 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(truth[n].blur, 0.0);
    // Frame 0 serves as the origin, so frame n's centroid offset from it must match the stated dx
    // within half a pixel.
    EXPECT_NEAR(centroids[2 * n] - centroids[0], truth[n].dx, 0.5);
    EXPECT_NEAR(centroids[2 * n + 1] - centroids[1], truth[n].dy, 0.5);
    anyShift |= truth[n].dx != 0 || truth[n].dy != 0;
  }
  // At least one frame must really move, otherwise zero shifts would pass trivially.
  EXPECT_TRUE(anyShift);
}

TEST(SamplesTool, RejectsBadCommandLinesWithOneLine) {
  struct Case {
    const char* args;
    const char* reason;
  };
  TempDir dir;
  WriteBytes(dir.File("plain"), "x");
  const std::string out = " " + dir.File("out");
  const Case cases[] = {
      {"", "expected FORMAT and OUTDIR (see --help)"},
      {"gif /tmp/never", "unknown format gif"},
      {"png8", "expected FORMAT and OUTDIR (see --help)"},
      {"png8 --frames 0", "frames must be 1 to 10001"},
      {"png8 --frames 2x", "bad value for --frames: 2x"},
      {"png8 --size 0x10", "size must be 8x8 to 4096x4096"},
      {"png8 --size 5000x10", "size must be 8x8 to 4096x4096"},
      {"png8 --size 64", "bad value for --size: 64"},
      {"png8 --depth 12", "bad value for --depth: 12"},
      {"png8 --depth 16", "png8 does not take depth 16"},
      {"png8 --noise -1", "noise must be 0 to 1000"},
      {"png8 --blur-max nan", "blur must be 0 to 20"},
      {"png8 --scene mars", "bad value for --scene: mars"},
      {"png8 --bogus 1", "unknown option --bogus"},
      {"png8 --seed", "--seed needs a value"},
  };
  for (const Case& c : cases) {
    // For "png8 --frames 0", args becomes "png8 <dir>/out --frames 0", since substr(4) keeps the
    // space before the option. The bare "png8" does not match the "png8 " prefix and stays as it
    // is, which triggers the missing OUTDIR reason.
    SCOPED_TRACE(c.args);
    // Cases with a format get a real output folder, so only the option is at fault.
    const std::string args = std::string(c.args).rfind("png8 ", 0) == 0
                                 ? "png8" + out + std::string(c.args).substr(4)
                                 : c.args;
    std::string output;
    EXPECT_NE(RunTool(args, &output), 0);
    // The whole output must be the prefixed reason and one newline, with nothing else.
    EXPECT_EQ(output, "kalvinor-samples: " + std::string(c.reason) + "\n");
  }
  // None of the refused runs may have created the sample set in the output folder.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/truth.csv")));
  std::string output;
  // An OUTDIR that already exists as a regular file must fail with a one-line message.
  EXPECT_NE(RunTool("png8 " + dir.File("plain"), &output), 0);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_EQ(RunTool("--help", &output), 0);
  EXPECT_NE(output.find("usage: kalvinor-samples FORMAT OUTDIR"), std::string::npos);
}

TEST(SampleSequence, ShiftedFramesShowTheTruthMovedByTheStatedShift) {
  for (SceneKind scene : {SceneKind::Planet, SceneKind::Lunar}) {
    for (int channels : {1, 3}) {
      SCOPED_TRACE(std::to_string(int(scene)) + " " + std::to_string(channels));
      const SequenceSpec spec{.scene = scene,
                              .width = 48,
                              .height = 40,
                              .channels = channels,
                              .seed = 3,
                              .blurMax = 0,
                              .noise = 0};
      const SampleFrame truth = MakeTruthFrame(spec);
      // With no blur and no noise, frame 0 must equal the truth sample for sample.
      EXPECT_EQ(MakeSequenceFrame(spec, 0).samples, truth.samples);
      for (int n = 1; n < 4; ++n) {
        const FrameTruth t = SequenceTruth(spec, n);
        const SampleFrame frame = MakeSequenceFrame(spec, n);
        int mismatches = 0;
        // The bounds keep x + dx and y + dy inside the frame. For dy = -3 and height 40, y runs
        // from 3 to 39, so y + dy runs from 0 to 36.
        for (int y = std::max(0, -t.dy); y < std::min(spec.height, spec.height - t.dy); ++y) {
          for (int x = std::max(0, -t.dx); x < std::min(spec.width, spec.width - t.dx); ++x) {
            for (int c = 0; c < channels; ++c) {
              // The frame pixel at (x + dx, y + dy) must equal the truth pixel at (x, y). This
              // holds for whole-pixel shifts only, since dx and dy are used as integer offsets.
              mismatches += frame.At(x + t.dx, y + t.dy, c) != truth.At(x, y, c);
            }
          }
        }
        EXPECT_EQ(mismatches, 0) << "frame " << n;
      }
    }
  }
}

// Sum of squared neighbour differences: falls as the blur grows.
double GradientEnergy(const SampleFrame& frame) {
  double sum = 0;
  // Both loops stop one short of the edge, so the right and lower neighbours always exist. Only
  // the default channel of At is used.
  for (int y = 0; y + 1 < frame.height; ++y) {
    for (int x = 0; x + 1 < frame.width; ++x) {
      const double gx = double(frame.At(x + 1, y)) - frame.At(x, y);
      const double gy = double(frame.At(x, y + 1)) - frame.At(x, y);
      sum += gx * gx + gy * gy;
    }
  }
  return sum;
}

TEST(SampleSequence, SharpnessFollowsTheStatedBlur) {
  const SequenceSpec spec{.width = 64, .height = 64, .seed = 11, .blurMax = 3, .noise = 0};
  std::vector<std::pair<double, double>> blurAndEnergy;
  for (int n = 0; n < 8; ++n) {
    blurAndEnergy.emplace_back(SequenceTruth(spec, n).blur,
                               GradientEnergy(MakeSequenceFrame(spec, n)));
  }
  EXPECT_EQ(blurAndEnergy[0].first, 0.0);  // the reference is sharp
  for (const auto& a : blurAndEnergy) {
    EXPECT_GE(a.first, 0.0);
    EXPECT_LE(a.first, 3.0);
    for (const auto& b : blurAndEnergy) {
      // Only pairs whose blur differs by more than 0.05 are compared, so near-equal blurs may come
      // in either order of sharpness.
      if (a.first + 0.05 < b.first) {
        EXPECT_GT(a.second, b.second) << a.first << " " << b.first;
      }
    }
  }
}

TEST(SampleSequence, IsDeterministicForASeed) {
  const SequenceSpec spec{.width = 32, .height = 24, .frames = 3, .seed = 42};
  SequenceSpec longer = spec;
  longer.frames = 50;
  SequenceSpec otherSeed = spec;
  otherSeed.seed = 43;
  // A frame depends on the seed and its index, not on how many frames the spec asks for.
  EXPECT_EQ(MakeSequenceFrame(spec, 2).samples, MakeSequenceFrame(longer, 2).samples);
  EXPECT_NE(MakeSequenceFrame(spec, 2).samples, MakeSequenceFrame(otherSeed, 2).samples);
  // The shorter spec's truth CSV must be an exact prefix of the longer one's.
  EXPECT_EQ(TruthCsv(longer).substr(0, TruthCsv(spec).size()), TruthCsv(spec));
  // Noise makes frame 0 differ from the truth, but only by a few grey levels.
  const SampleFrame truth = MakeTruthFrame(spec);
  const SampleFrame first = MakeSequenceFrame(spec, 0);
  double sumSquares = 0;
  for (size_t i = 0; i < truth.samples.size(); ++i) {
    sumSquares += std::pow(double(first.samples[i]) - truth.samples[i], 2);
  }
  // The RMS difference between frame 0 and the truth must come within 20% of spec.noise times 257.
  EXPECT_NEAR(std::sqrt(sumSquares / truth.samples.size()), spec.noise * 257,
              spec.noise * 257 * 0.2);
}

}  // namespace
}  // namespace kalvinor::samples
