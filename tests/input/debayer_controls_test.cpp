// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/debayer_controls.h"

#include <gtest/gtest.h>

#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"
#include "input/read_frame.h"
#include "samples/avi_writer.h"
#include "samples/ser_writer.h"
#include "support/scripted_ui.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

using samples::SerLayout;

// True when some pixel of the working bitmap is not grey.
bool Coloured(const Bitmap24& bitmap) {
  // Reads each pixel as three bytes; one channel that differs from another is enough. A bitmap
  // with no pixels counts as grey.
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = bitmap.Row(y) + 3 * x;
      if (p[0] != p[1] || p[1] != p[2]) return true;
    }
  return false;
}

// The SER header alone decides the debayer box, the pattern item and colour stacking. The pattern
// items map RG to 1, GR to 0, GB to 3 and BG to 2.
TEST(DebayerControls, SerHeaderDecidesDebayerPatternAndColour) {
  struct Case {
    SerLayout layout;
    bool debayer;
    int pattern;  // debayergroup item
    bool colour;
  };
  const Case cases[] = {
      {SerLayout::Mono, false, 0, false},  {SerLayout::BayerRG, true, 1, true},
      {SerLayout::BayerGR, true, 0, true}, {SerLayout::BayerGB, true, 3, true},
      {SerLayout::BayerBG, true, 2, true}, {SerLayout::Rgb, false, 0, true},
      {SerLayout::Bgr, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    TempDir dir;
    std::string error;
    samples::SerWriteOptions options;
    options.layout = c.layout;
    ASSERT_TRUE(samples::WriteSerFile(dir.File("c.ser"),
                                      samples::SerSceneSource(3, 48, 40, c.layout), options, error))
        << error;
    Session s;
    FormSettings settings;
    // The colour box starts out opposite to the expected result, so the check shows that
    // LoadSource sets it and does not merely leave it as it was.
    settings.Colourstack_Checked = !c.colour;  // what the last source left
    settings.debayergroup_ItemIndex = 0;
    ScriptedUi ui;
    ASSERT_TRUE(LoadSource(s, settings, ui, {dir.File("c.ser")}, SourceOrigin::Dialog));
    EXPECT_EQ(settings.Avidebay_Checked, c.debayer);
    EXPECT_EQ(s.Source.Reader->Debayers(), c.debayer);
    EXPECT_EQ(settings.debayergroup_ItemIndex, c.pattern);
    EXPECT_EQ(settings.Colourstack_Checked, c.colour);
    EXPECT_EQ(Coloured(s.Frame.WorkingBitmap), c.colour);
    EXPECT_TRUE(ui.Messages().empty());
  }
}

TEST(DebayerControls, MosaicIsAlignedOnItsGreenAlone) {
  TempDir dir;
  std::string error;
  samples::SerWriteOptions options;
  options.layout = SerLayout::BayerRG;
  ASSERT_TRUE(samples::WriteSerFile(
      dir.File("c.ser"), samples::SerSceneSource(2, 48, 40, options.layout), options, error))
      << error;
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, {dir.File("c.ser")}, SourceOrigin::Dialog));
  // The debayered mosaic is not measured by luminance, so alignment goes by green.
  EXPECT_FALSE(MeasuresLuminance(s, settings.Colourstack_Checked));
  ASSERT_TRUE(Ok(ReadFrame(s, ui, 1)));
  // A copy is taken before the second read overwrites the working bitmap; its green, byte 1 of
  // each BGR pixel, is the reference.
  const Bitmap24 colour = s.Frame.WorkingBitmap;
  s.Run.AligningActive = true;
  ASSERT_TRUE(Ok(ReadFrame(s, ui, 1)));
  // Alignment is switched off again so that later reads give colour.
  s.Run.AligningActive = false;
  // While aligning the frame is its green, as grey.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint8_t* grey = s.Frame.WorkingBitmap.Row(y) + 3 * x;
      ASSERT_EQ(grey[0], colour.Row(y)[3 * x + 1]) << x << "," << y;
      ASSERT_TRUE(grey[0] == grey[1] && grey[1] == grey[2]) << x << "," << y;
    }
}

TEST(DebayerControls, GreyAviStreamDebayersOnRequestAndColourStreamsRefuse) {
  TempDir dir;
  std::string error;
  samples::AviSampleSpec mosaic;
  mosaic.kind = samples::AviSampleKind::Bayer8;
  mosaic.bayer = "GB";
  ASSERT_TRUE(samples::WriteAviSample(dir.File("mosaic.avi"), mosaic, error)) << error;
  samples::AviSampleSpec colour;
  colour.kind = samples::AviSampleKind::Bgr24;
  ASSERT_TRUE(samples::WriteAviSample(dir.File("colour.avi"), colour, error)) << error;

  Session s;
  FormSettings settings;
  settings.AutoDetectColour_Checked = true;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, {dir.File("mosaic.avi")}, SourceOrigin::Dialog));
  EXPECT_FALSE(Coloured(s.Frame.WorkingBitmap));
  EXPECT_FALSE(settings.Colourstack_Checked);
  // Item 3 matches the GB mosaic, using the same item numbering as the SER mapping.
  settings.Avidebay_Checked = true;
  settings.debayergroup_ItemIndex = 3;
  // Applying the controls turns colour stacking on and asks for a fresh preview. The next read
  // then comes out in colour.
  const DebayerChange change = ApplyDebayerControls(s, settings, ui);
  EXPECT_TRUE(change.applied);
  EXPECT_TRUE(change.refreshPreview);
  EXPECT_TRUE(settings.Colourstack_Checked);
  ASSERT_TRUE(Ok(ReadFrame(s, ui, 0)));
  EXPECT_TRUE(Coloured(s.Frame.WorkingBitmap));
  EXPECT_TRUE(ui.Messages().empty());  // an 8-bit stream loses nothing

  // The checked box stays for the next source; a colour stream is no mosaic.
  ASSERT_TRUE(LoadSource(s, settings, ui, {dir.File("colour.avi")}, SourceOrigin::Dialog));
  // The box is still checked, but the colour stream's reader does not debayer, so nothing is
  // applied.
  EXPECT_FALSE(s.Source.Reader->Debayers());
  EXPECT_FALSE(ApplyDebayerControls(s, settings, ui).applied);
}

TEST(DebayerControls, SixteenBitAviMosaicWarnsOnceOfTheEightBitReduction) {
  TempDir dir;
  std::string error;
  samples::AviSampleSpec spec;
  spec.kind = samples::AviSampleKind::Mono16;
  ASSERT_TRUE(samples::WriteAviSample(dir.File("hi.avi"), spec, error)) << error;
  Session s;
  FormSettings settings;
  settings.AutoDetectColour_Checked = true;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, {dir.File("hi.avi")}, SourceOrigin::Dialog));
  settings.Avidebay_Checked = true;
  // The answer is queued before the call that shows the warning. It stands for OK with "Do not
  // repeat" ticked, so the second apply shows nothing and the count stays at 1.
  ui.QueueAnswer(mrOK, true);  // "Do not repeat this message"
  EXPECT_TRUE(ApplyDebayerControls(s, settings, ui).applied);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Debayer warning");
  EXPECT_EQ(ui.Messages()[0].text,
            "Debayering 16 bit can only be done using a reduction to 8 bits");
  EXPECT_TRUE(ApplyDebayerControls(s, settings, ui).applied);
  EXPECT_EQ(ui.Messages().size(), 1u);
}

}  // namespace
}  // namespace kalvinor
