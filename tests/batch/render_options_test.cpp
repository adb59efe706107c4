// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "batch/render_options.h"
#include "batch/unattended_run.h"
#include "enhance/tone_curve_file.h"
#include "enhance/tone_tables.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// The options are applied in order, and the first one that fails ends the case; reason is the
// expected beginning of the message.
struct OptionCase {
  std::vector<std::pair<std::string, std::string>> options;
  std::string reason;  // empty: accepted
};

TEST(RenderOptions, ParsesWhatEachOptionTakes) {
  const OptionCase cases[] = {
      {{{"--gamma", "1.5"}}, ""},
      {{{"--gamma", "0"}}, "--gamma takes a number 0.1..10"},
      {{{"--gamma", "bright"}}, "--gamma takes a number 0.1..10"},
      {{{"--curve", "a.kgs"}, {"--gamma", "2"}}, "--curve and --gamma exclude each other"},
      {{{"--gamma", "2"}, {"--curve", "a.kgs"}}, "--curve and --gamma exclude each other"},
      {{{"--balance", "auto"}}, ""},
      {{{"--balance", "5,0,-8"}}, ""},
      {{{"--balance", "5,0"}}, "--balance takes auto or three offsets"},
      {{{"--balance", "5,0,-8,"}}, "--balance takes auto or three offsets"},
      {{{"--balance", "101,0,0"}}, "--balance takes auto or three offsets"},
      {{{"--balance", ""}}, "--balance takes auto or three offsets"},
      {{{"--rgb-shift", "2,-1,0,1"}}, ""},
      {{{"--rgb-shift", "auto"}}, ""},
      {{{"--rgb-shift", "2,-1,0"}}, "--rgb-shift takes auto or four shifts"},
      {{{"--rgb-shift", "2,x,0,1"}}, "--rgb-shift takes auto or four shifts"},
  };
  for (const OptionCase& c : cases) {
    RenderOptions options;
    Status status;
    for (const auto& [name, value] : c.options)
      if (status.ok()) status = ParseRenderOption(name, value, options);
    // Only the beginning of the reason is compared, so a message may add details after it; the
    // last option's name labels a failure.
    EXPECT_EQ(status.reason().substr(0, c.reason.size()), c.reason) << c.options.back().first;
    EXPECT_EQ(status.ok(), c.reason.empty()) << c.options.back().first;
  }
  RenderOptions options;
  ASSERT_TRUE(ParseRenderOption("--balance", "5,0,-8", options).ok());
  ASSERT_TRUE(ParseRenderOption("--rgb-shift", "2,-1,0,1", options).ok());
  EXPECT_EQ(options.balance, (std::array<int, 3>{5, 0, -8}));
  // RgbShiftSpins{2, -1, 0, 1} becomes red {-2, -1} and blue {0, 1}: each x value changes sign,
  // each y value is kept.
  EXPECT_EQ(options.rgbShift->Red(), (PixelShift{-2, -1}));  // the spins show x negated
  EXPECT_EQ(options.rgbShift->Blue(), (PixelShift{0, 1}));
}

TEST(RenderOptions, GivenValuesReachTheToolsAndABadCurveChangesNothing) {
  TempDir dir;
  SplineCurve curve = MakeTonalCurve();
  // Moving the curve's point 1 makes the table differ from the default, so the equality check
  // below shows that the file was really applied.
  curve.Move(1, 128, 60);
  ASSERT_TRUE(WriteGammaCurveFile(dir.File("bright.kgs"), curve).ok());
  RenderOptions options;
  options.curve = dir.File("bright.kgs");
  options.balance = std::array<int, 3>{5, 0, -8};
  options.rgbShift = RgbShiftSpins{2, -1, 0, 1};
  Workbench bench;
  ASSERT_EQ(ApplyRenderOptions(options, bench).reason(), "");
  EXPECT_EQ(bench.wavelets.Tools.GammaTable, GammaTableFromCurve(curve.Spline()));
  // The three balance offsets go to the red, green and blue sliders in order; the shift spin 2
  // turns into RedShiftX -2, as in the parse test.
  EXPECT_EQ(bench.waveletControls.RedSlider, 5);
  EXPECT_EQ(bench.waveletControls.blueslider, -8);
  EXPECT_EQ(bench.waveletControls.RedShiftX, -2);
  EXPECT_EQ(bench.waveletControls.BlueShiftY, 1);

  WriteBytes(dir.File("bad.kgs"), "3\n0\n255\n");
  Workbench fresh;
  const std::vector<double> before = fresh.wavelets.Tools.GammaTable;
  const Status refused = ApplyRenderOptions(RenderOptions{dir.File("bad.kgs")}, fresh);
  // A curve file that cannot be read is reported with its path first, and the gamma table of the
  // workbench stays as it was.
  EXPECT_NE(refused.reason().find("bad.kgs: "), std::string::npos) << refused.reason();
  EXPECT_EQ(fresh.wavelets.Tools.GammaTable, before);
}

// A colour sequence whose red image lies 2 pixels right and 1 down of green (so red is read
// at x + 2, y - 1), whose blue image lies 1 pixel left, and whose red is dimmer.
samples::FrameSource DispersedFrames(const samples::SequenceSpec& spec) {
  samples::FrameSource source;
  source.count = spec.frames;
  source.width = spec.width;
  source.height = spec.height;
  source.channels = 3;
  source.depth = 8;
  // The lambda holds its own copy of spec, so the source can still make frames after the caller's
  // spec is gone.
  source.frame = [spec](int n) {
    const samples::SampleFrame grey = samples::MakeSequenceFrame(spec, n);
    samples::SampleFrame colour = grey;
    colour.channels = 3;
    // Three interleaved samples per pixel, all set to zero before they are filled.
    colour.samples.assign(size_t(grey.width) * grey.height * 3, 0);
    auto at = [&](int x, int y) {
      // Reads outside the frame repeat the nearest edge pixel, so the shifted channels have no
      // empty border.
      x = std::clamp(x, 0, grey.width - 1);
      y = std::clamp(y, 0, grey.height - 1);
      return grey.samples[size_t(y) * grey.width + x];
    };
    for (int y = 0; y < grey.height; ++y)
      for (int x = 0; x < grey.width; ++x) {
        uint16_t* p = &colour.samples[(size_t(y) * grey.width + x) * 3];
        // The red at (10, 5) takes the grey at (8, 6), so the red image sits 2 right and 1 down;
        // ×4/5 makes it dimmer, e.g. 200 becomes 160.
        p[0] = static_cast<uint16_t>(at(x - 2, y + 1) * 4 / 5);
        p[1] = at(x, y);
        p[2] = at(x + 1, y);
      }
    return colour;
  };
  return source;
}

TEST(RenderOptions, RunFindsTheShiftThenBalancesWhatItMakes) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.scene = samples::SceneKind::Lunar;  // detail everywhere, so only the true shift matches
  spec.width = 192;
  spec.height = 160;
  spec.frames = 6;
  spec.blurMax = 0.5;
  spec.noise = 1;
  std::string error;
  ASSERT_TRUE(samples::WriteFormatFrames(*samples::FindSampleFormat("png8"), DispersedFrames(spec),
                                         dir.Path(), error))
      << error;
  UnattendedPlan plan;
  // The names are built with a single digit, which covers the 6 frames made here.
  for (int n = 0; n < spec.frames; ++n)
    plan.sources.push_back(dir.File("frame_000" + std::to_string(n) + ".png"));
  // A 64-pixel box around the frame centre, (192/2, 160/2).
  plan.x = 96;
  plan.y = 80;
  plan.box = 64;
  plan.render.autoRgbShift = true;
  plan.render.autoBalance = true;
  plan.render.gamma = 1.5;
  plan.output = dir.File("out.png");
  Workbench bench;
  HeadlessUi ui("test", "run", ProgressStyle::Quiet);
  UnattendedResult result;
  ASSERT_EQ(RunUnattended(plan, bench, ui, result).reason(), "");
  const WaveletControls& c = bench.waveletControls;
  // The shifts found are the offsets at which each channel is read back onto green: red (2, -1),
  // blue (-1, 0).
  EXPECT_EQ((PixelShift{c.RedShiftX, c.RedShiftY}), (PixelShift{2, -1}));
  EXPECT_EQ((PixelShift{c.BlueShiftX, c.BlueShiftY}), (PixelShift{-1, 0}));
  // Green is 5/4 of red, so automatic balance must raise red, within a bounded range.
  EXPECT_GT(c.RedSlider, 5);  // the dimmer red is raised towards green
  EXPECT_LT(c.RedSlider, 50);
  EXPECT_NEAR(bench.wavelets.Tools.GammaTable[7500], std::pow(0.25 + 0.000001, 1 / 1.5), 1e-9);
  EXPECT_EQ(result.files, std::vector<std::string>{plan.output});
}

}  // namespace
}  // namespace kalvinor
