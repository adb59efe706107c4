// SPDX-License-Identifier: GPL-3.0-or-later
// master-dark, master-flat and the calibration options of stack: a sensor's hot pixels, its
// vignetting and a passing satellite are taken out of a synthetic sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/image_metrics.h"
#include "support/scene_comparison.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Width in pixels of the border that CompareWithScene leaves out of every PSNR in this file;
// StackPsnr passes it on.
constexpr int kMargin = 12;

// Eight frames with noise level 1, other fields left at their defaults. Every writer, SceneAt and
// the comparison read the size from here, so they agree; the bad-arguments case expects that size
// to be 128x96.
samples::SequenceSpec Spec() {
  samples::SequenceSpec spec;
  spec.frames = 8;
  spec.noise = 1;
  return spec;
}

// The sensor's dark signal on the 16-bit scale: a level of 6 grey steps and a hot pixel every
// 11 columns and 7 rows.
double DarkAt(int x, int y) {
  // 257 maps an 8-bit step onto the 16-bit scale (255 * 257 = 65535). The plain level is 6 * 257 =
  // 1542. A hot pixel, such as (3, 2), reads 156 * 257 = 40092.
  return 257.0 * (6 + (x % 11 == 3 && y % 7 == 2 ? 150 : 0));
}
// The optics: 45 % less light in the corners.
double VignetteAt(int x, int y, int w, int h) {
  // dx and dy run from -1 at the left or top edge to +1 at the right or bottom edge. At the centre
  // the factor is 1, at an edge midpoint 1 - 0.45 / 2 = 0.775, and at a corner 1 - 0.45 * 2 / 2 =
  // 0.55.
  const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
  return 1 - 0.45 * (dx * dx + dy * dy) / 2;
}

// Writes count 16-bit PNG frames, value(n, x, y) each, into dir: of the sequence's size unless
// given.
void WriteFrames(const std::string& dir, int count,
                 const std::function<double(int, int, int)>& value, int width = Spec().width,
                 int height = Spec().height) {
  // A single-channel, 16-bit source. Each frame is built row by row, with x running fastest. Every
  // value is rounded and clamped to 0..65535; lround returns long, hence the 0L and 65535L bounds.
  samples::FrameSource source{count, width, height, 1, 16, [&](int n) {
                                samples::SampleFrame f{width, height, 1, {}};
                                for (int y = 0; y < height; ++y)
                                  for (int x = 0; x < width; ++x)
                                    f.samples.push_back(static_cast<uint16_t>(
                                        std::clamp(std::lround(value(n, x, y)), 0L, 65535L)));
                                return f;
                              }};
  std::string error;
  // A failed ASSERT inside this void helper returns only from WriteFrames, not from the calling
  // test. The caller runs on and fails later, on the missing files.
  ASSERT_TRUE(samples::MakeOutputFolder(dir, error)) << error;
  // The png16 writer names its files frame_NNNN.png, which the frame_*.png globs and the
  // frame_0000.png path below rely on.
  ASSERT_TRUE(samples::WriteFormatFrames(*samples::FindSampleFormat("png16"), source, dir, error))
      << error;
}

// The scene without sensor or optics. All frames are generated once, on the first call, and kept
// in the static vector. n must stay below spec.frames (8).
double SceneAt(int n, int x, int y) {
  static const samples::SequenceSpec spec = Spec();
  static std::vector<samples::SampleFrame> frames;
  if (frames.empty())
    for (int k = 0; k < spec.frames; ++k) frames.push_back(samples::MakeSequenceFrame(spec, k));
  return frames[n].At(x, y);
}

// PSNR against the scene of a stack of dir's frames with the given extra options.
double StackPsnr(const TempDir& dir, const std::string& lights, const std::string& options,
                 const std::string& name) {
  // Aligns on the point (64, 48), the centre of the 128x96 frames, with a 64-pixel box. The EXPECT
  // lets a failed run still return a PSNR, which then fails the caller's comparisons as well.
  std::string output;
  const std::string out = dir.File(name + ".png");
  EXPECT_EQ(RunCli("stack " + lights + " --x 64 --y 48 --box 64 --quiet " + options + " -o " + out,
                   &output),
            0)
      << output;
  return CompareWithScene(Spec(), ReadPicture(out), kMargin).result;
}

// The same stack of the sequence as a clean sensor and even optics record it.
double CleanStackPsnr(const TempDir& dir) {
  // Each test calls this in its own TempDir, so the baseline is the same uncalibrated stack run on
  // the bare scene.
  WriteFrames(dir.File("clean"), Spec().frames, SceneAt);
  return StackPsnr(dir, dir.File("clean/frame_*.png"), "", "clean");
}

// Four darks and eight lights that carry the same dark signal on top of the scene. The master dark
// must equal the dark's mean, and subtracting it must bring the stack back near the clean one.
TEST(CalibrationCommands, AMasterDarkTakesTheHotPixelsOutOfTheStack) {
  TempDir dir;
  const samples::SequenceSpec spec = Spec();
  // Odd frames add one step, so the four frames average DarkAt + (0 + 257 + 0 + 257) / 4 = DarkAt
  // + 128.5, exactly.
  WriteFrames(dir.File("dark"), 4,
              [](int n, int x, int y) { return DarkAt(x, y) + 257 * (n % 2); });
  WriteFrames(dir.File("light"), spec.frames,
              [](int n, int x, int y) { return SceneAt(n, x, y) + DarkAt(x, y); });
  std::string output;
  ASSERT_EQ(RunCli("master-dark " + dir.File("dark/frame_*.png") + " -o " + dir.File("dark.fit"),
                   &output),
            0)
      << output;
  EXPECT_NE(output.find("master-dark: 4 frames combined, written to " + dir.File("dark.fit")),
            std::string::npos)
      << output;
  // A 32-bit float FITS on the 16-bit scale: the mean of the series, exactly.
  const Picture dark = ReadPicture(dir.File("dark.fit"));
  ASSERT_EQ(dark.width, spec.width);
  // Index 2 * width + 3 is pixel (3, 2), a hot pixel, which should hold 40092 + 128.5. Pixel (0,
  // 0) is plain: 1542 + 128.5 = 1670.5.
  EXPECT_DOUBLE_EQ(dark.grey[2 * spec.width + 3], DarkAt(3, 2) + 128.5);
  EXPECT_DOUBLE_EQ(dark.grey[0], DarkAt(0, 0) + 128.5);

  const std::string lights = dir.File("light/frame_*.png");
  const double clean = CleanStackPsnr(dir);
  const double plain = StackPsnr(dir, lights, "", "plain");
  const double calibrated = StackPsnr(dir, lights, "--dark " + dir.File("dark.fit"), "calibrated");
  std::printf(
      "[ figures  ] stack %.2f dB, with the master dark %.2f dB, of a clean sensor %.2f dB\n",
      plain, calibrated, clean);
  EXPECT_GT(calibrated, clean - 0.5);  // hot pixels on the bright disc saturated
  // Without calibration, the hot pixels must cost at least 2 dB against the clean sensor.
  EXPECT_LT(plain, clean - 2);
}

// The flats carry both vignetting and the dark signal, while the lights carry only vignetting. The
// master flat therefore needs its own master dark before it can even out the stack.
TEST(CalibrationCommands, AMasterFlatTakesTheVignettingOutOfTheStack) {
  TempDir dir;
  const samples::SequenceSpec spec = Spec();
  const int w = spec.width, h = spec.height;
  // The darks for the flats are plain DarkAt values, all whole numbers, so the 16-bit .fitk master
  // holds them without loss.
  WriteFrames(dir.File("flatdark"), 2, [](int, int x, int y) { return DarkAt(x, y); });
  WriteFrames(dir.File("flat"), 3,
              [&](int, int x, int y) { return 40000 * VignetteAt(x, y, w, h) + DarkAt(x, y); });
  WriteFrames(dir.File("light"), spec.frames,
              [&](int n, int x, int y) { return SceneAt(n, x, y) * VignetteAt(x, y, w, h); });
  std::string output;
  ASSERT_EQ(
      RunCli("master-dark " + dir.File("flatdark/frame_*.png") + " -o " + dir.File("flatdark.fitk"),
             &output),
      0)
      << output;
  ASSERT_EQ(RunCli("master-flat " + dir.File("flat/frame_*.png") + " --dark " +
                       dir.File("flatdark.fitk") + " --sigma 3 -o " + dir.File("flat.fit"),
                   &output),
            0)
      << output;
  // The flat keeps its scale, less its dark: loading divides it by its mean.
  const Picture flat = ReadPicture(dir.File("flat.fit"));
  // Pixel (3, 2) is a hot pixel. Once the dark is subtracted, what remains is 40000 * 0.589, about
  // 23558, within one step.
  EXPECT_NEAR(flat.grey[2 * w + 3], 40000 * VignetteAt(3, 2, w, h), 1);

  const std::string lights = dir.File("light/frame_*.png");
  const double clean = CleanStackPsnr(dir);
  const double plain = StackPsnr(dir, lights, "", "plain");
  const double calibrated = StackPsnr(dir, lights, "--flat " + dir.File("flat.fit"), "calibrated");
  std::printf("[ figures  ] stack %.2f dB, with the master flat %.2f dB, of even optics %.2f dB\n",
              plain, calibrated, clean);
  // The alignment itself still sees the vignetting; the stack is evened.
  EXPECT_GT(calibrated, plain + 0.7);
  // The evened stack must also land within 1 dB of the stack from even optics.
  EXPECT_GT(calibrated, clean - 1);
}

// Only frame 5 carries the trail. Among the eight samples at a trail pixel, that single full-white
// value lies far from the rest, so the --sigma 2 clip rejects it, while the plain mean keeps one
// eighth of it.
TEST(CalibrationCommands, SigmaClippingDropsASatelliteThatCrossedOneFrame) {
  TempDir dir;
  const samples::SequenceSpec spec = Spec();
  WriteFrames(dir.File("light"), spec.frames, [](int n, int x, int y) {
    // The trail is the line y = 20 + x / 3 in integer division, three rows thick. At x = 30, for
    // example, it covers rows 29 to 31.
    const bool trail = n == 5 && std::abs(y - (20 + x / 3)) <= 1;
    return trail ? 65535.0 : SceneAt(n, x, y);
  });
  const std::string lights = dir.File("light/frame_*.png");
  const double clean = CleanStackPsnr(dir);
  const double plain = StackPsnr(dir, lights, "", "plain");
  const double clipped = StackPsnr(dir, lights, "--sigma 2", "clipped");
  std::printf("[ figures  ] stack %.2f dB, sigma-clipped %.2f dB, without the satellite %.2f dB\n",
              plain, clipped, clean);
  EXPECT_GT(clipped, clean - 0.5);
  EXPECT_LT(plain, clean - 2);
}

TEST(CalibrationCommands, BadCalibrationArgumentsAreRefusedWithAReason) {
  TempDir dir;
  // A diagonal ramp gives the two lights some structure. The single small frame, 10x8 at a flat
  // 1000, serves as the mismatched calibration file.
  WriteFrames(dir.File("light"), 2, [](int, int x, int y) { return 257.0 * ((x + y) % 50); });
  WriteFrames(
      dir.File("small"), 1, [](int, int, int) { return 1000.0; }, 10, 8);
  const std::string lights = dir.File("light/frame_*.png"),
                    small = dir.File("small/frame_0000.png");
  const std::string out = " -o " + dir.File("out.png");
  // In this table, status 2 marks options refused while the arguments are read, and status 1 marks
  // problems found only when a named file is opened or compared.
  const struct Case {
    std::string args;
    int status;
    std::string reason;
  } cases[] = {
      {"master-dark " + lights, 2, "master-dark: -o is required"},
      {"master-dark " + lights + " -o dark.png", 2,
       "-o must end in .fit, .fits (32-bit float) or .fitk (16-bit)"},
      {"master-dark " + lights + " --dark x.fit -o d.fit", 2, "master-dark: unknown option --dark"},
      {"master-flat " + lights + " --sigma 9 -o f.fit", 2, "--sigma takes a factor 0.01..8"},
      {"stack " + lights + " --sigma two" + out, 2, "--sigma takes a factor 0.01..8"},
      {"stack " + lights + " --dark " + dir.File("none.fit") + out, 1, dir.File("none.fit")},
      {"stack " + lights + " --flat " + dir.File("flat.tif") + out, 1,
       "a dark or flat must end in .bmp, .png, .fit, .fits or .fitk"},
      {"stack " + lights + " --dark " + small + out, 1, small + " is 10x8, the frames 128x96"},
      {"master-flat " + small + " --dark " + dir.File("light/frame_0000.png") + " -o " +
           dir.File("f.fit"),
       1, "the flat field's dark frame is not 10x8"},
  };
  // Each reason only has to appear somewhere in the output. A case that fails to match never stops
  // the remaining cases.
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvinor
