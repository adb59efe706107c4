// SPDX-License-Identifier: GPL-3.0-or-later
// The dark frame taken off a colour mosaic before it is debayered ("Raw").
#include <gtest/gtest.h>

#include <vector>

#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"
#include "input/read_frame.h"
#include "input/ser_reader.h"
#include "ser_test_support.h"
#include "support/scripted_ui.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

using samples::SerLayout;

constexpr int kWidth = 24, kHeight = 16, kFrames = 2;

// The stored sample of the clean scene: a slope with a bright square, within 15/16 of the range,
// and some grain in the low bits (which is how the reader tells the byte order of 16-bit files).
int CleanSample(int x, int y, int n, int depth) {
  const int top = (1 << depth) - 1;
  const bool square = x >= 8 + n && x < 16 + n && y >= 4 && y < 12;
  const int grain = ((x * 37 + y * 91) % 251) >> (16 - depth);
  return (square ? top / 2 : top / 8) + (x * 3 + y * 2) * (top / 256 + 1) + grain;
}

// The dark at a pixel in stored units: a pattern that differs from site to site.
int DarkSample(int x, int y, int depth) {
  return ((x * 7 + y * 11) % 23 + 1) * ((1 << depth) / 256);
}

// Writes the scene, plus the dark when `dark`, as a mosaic SER of `depth` bits.
std::string WriteCapture(const TempDir& dir, const std::string& name, int depth, bool dark) {
  samples::FrameSource source;
  source.count = kFrames;
  source.width = kWidth;
  source.height = kHeight;
  source.frame = [=](int n) {
    samples::SampleFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int stored = CleanSample(x, y, n, depth) + (dark ? DarkSample(x, y, depth) : 0);
        frame.samples.push_back(static_cast<uint16_t>(stored << (16 - depth)));
      }
    return frame;
  };
  samples::SerWriteOptions options;
  options.layout = SerLayout::BayerGR;
  options.depth = depth;
  return sertest::WriteSer(dir, name, source, options);
}

// The dark on the 16-bit scale, each pixel in the plane of its site's colour; the other planes
// hold a value that must not be used.
ColourPlanes DarkPlanes(int depth, int width = kWidth, int height = kHeight) {
  const float step = depth == 8 ? kHiBitPerByte : float(1 << (16 - depth));
  ColourPlanes dark;
  for (T2dArrays& plane : dark) plane.Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        dark[c].Row(y)[x] =
            c == BayerSiteColour(BayerPattern::GR, x, y) ? DarkSample(x, y, depth) * step : 30000.f;
  return dark;
}

// Everything a read delivered, to compare two reads whole.
struct Delivered {
  std::vector<uint8_t> bitmap;
  std::vector<uint16_t> hiBit;
  std::vector<float> real;
  bool operator==(const Delivered&) const = default;
};

Delivered Read(const std::string& path, int frame, const ReadOptions& options) {
  SerReader reader;
  sertest::Buffers b;
  FrameResult result;
  Delivered d;
  if (!Ok(reader.Open({path})) || !Ok(reader.Read(frame, options, b.view, result))) {
    ADD_FAILURE() << path;
    return d;
  }
  d.bitmap.assign(b.bitmap.Data(), b.bitmap.Data() + size_t(3) * kWidth * kHeight);
  if (result.hiBit)
    for (int y = 0; y < kHeight; ++y)
      d.hiBit.insert(d.hiBit.end(), b.hiBit.Row(y), b.hiBit.Row(y) + 3 * kWidth);
  for (int y = 0; y < kHeight; ++y)
    d.real.insert(d.real.end(), b.real.Row(y), b.real.Row(y) + kWidth);
  return d;
}

TEST(RawDark, MosaicLosesItsDarkBeforeDebayering) {
  struct Case {
    int depth;
    bool greenOnly;
  };
  const Case cases[] = {{8, false}, {8, true}, {12, false}, {12, true}, {16, false}, {16, true}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + (c.greenOnly ? ", green only" : ""));
    const std::string clean = WriteCapture(dir, "clean.ser", c.depth, false);
    const std::string darkened = WriteCapture(dir, "dark.ser", c.depth, true);
    ReadOptions plain;
    plain.greenOnly = c.greenOnly;
    const ColourPlanes dark = DarkPlanes(c.depth);
    ReadOptions raw = plain;
    raw.rawDark = &dark;
    for (int frame = 0; frame < kFrames; ++frame) {
      const Delivered expected = Read(clean, frame, plain);
      ASSERT_FALSE(expected.bitmap.empty());
      EXPECT_TRUE(Read(darkened, frame, raw) == expected) << "frame " << frame;
      // Without it the dark stays in the picture.
      const Delivered untouched = Read(darkened, frame, plain);
      EXPECT_FALSE(untouched == expected) << "frame " << frame;
      // A dark of another size belongs to another sensor area: it is passed by.
      for (const auto& [w, h] : {std::pair{kWidth - 2, kHeight}, std::pair{kWidth, kHeight + 2}}) {
        const ColourPlanes other = DarkPlanes(c.depth, w, h);
        ReadOptions misfit = plain;
        misfit.rawDark = &other;
        EXPECT_TRUE(Read(darkened, frame, misfit) == untouched) << w << " x " << h;
      }
    }
  }
}

TEST(RawDark, SessionHandsTheDarkToTheReaderOnlyWithRawdark) {
  TempDir dir;
  const std::string clean = WriteCapture(dir, "clean.ser", 12, false);
  const std::string darkened = WriteCapture(dir, "dark.ser", 12, true);
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, {darkened}, SourceOrigin::Dialog));
  ASSERT_TRUE(s.Source.Reader->Debayers());
  s.Calibration.dark = DarkPlanes(12);
  EXPECT_EQ(SessionReadOptions(s).rawDark, nullptr);
  const auto delivered = [&](int frame) {
    EXPECT_TRUE(Ok(ReadFrame(s, ui, frame)));
    return std::vector<uint16_t>(s.Frame.HiBitFrame.Row(0),
                                 s.Frame.HiBitFrame.Row(0) + size_t(3) * kWidth * kHeight);
  };
  const std::vector<uint16_t> withDark = delivered(1);
  s.Calibration.Rawdark_Checked = true;
  EXPECT_EQ(SessionReadOptions(s).rawDark, &s.Calibration.dark);
  const std::vector<uint16_t> withoutDark = delivered(1);
  EXPECT_NE(withoutDark, withDark);
  const Delivered expected = Read(clean, 1, ReadOptions{});
  EXPECT_EQ(withoutDark, expected.hiBit);
}

}  // namespace
}  // namespace kalvinor
