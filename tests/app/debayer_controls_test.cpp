// SPDX-License-Identifier: GPL-3.0-or-later
// The debayer controls of the Align page, driven through the real window with a colour-mosaic
// SER from the sample maker (rows R G / G B, a planet redder than it is blue).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>

#include <cstdint>
#include <vector>

#include "align/align_state.h"
#include "app/align_controller.h"
#include "app_test_support.h"
#include "common/bitmap24.h"

namespace kalvinor {
namespace {

struct ChannelSums {
  double red = 0, green = 0, blue = 0;
  bool grey = true;  // every pixel has three equal bytes
};

ChannelSums Sums(const Bitmap24& bitmap) {
  ChannelSums sums;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      sums.blue += p[0];
      sums.green += p[1];
      sums.red += p[2];
      sums.grey = sums.grey && p[0] == p[1] && p[1] == p[2];
    }
  }
  return sums;
}

std::vector<uint8_t> Pixels(const Bitmap24& bitmap) {
  const uint8_t* data = bitmap.Data();
  return {data, data + static_cast<size_t>(bitmap.Height()) * bitmap.Stride()};
}

class DebayerControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = std::make_unique<MainWindow>(QStringList{});
    window_->FormCreate();
    window_->show();
  }

  // Opens a sample SER of the given sample-maker format.
  void Open(const std::string& format, const std::string& options) {
    const std::string out = dir_.File(format);
    ASSERT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " " + format + " " + out +
                         " --frames 3 --size 160x120 " + options),
              0);
    ASSERT_TRUE(
        window_->sources()->OpenFiles({QString::fromStdString(out + "/sequence.ser")}, false));
  }
  void OpenMosaic() { Open("ser-bayer", "--colour"); }

  const Bitmap24& Preview() { return window_->session().Frame.WorkingBitmap; }
};

TEST_F(DebayerControlsTest, MosaicSerShowsItsArrangementAndStacksInColour) {
  EXPECT_FALSE(Button("Avidebay")->isChecked());
  EXPECT_TRUE(Button("debayergroup_0")->isChecked());
  EXPECT_FALSE(Button("Rawdark")->isEnabled());

  OpenMosaic();
  EXPECT_TRUE(Button("Avidebay")->isChecked());
  EXPECT_TRUE(Button("debayergroup_1")->isChecked());  // RG, from the colour identifier
  EXPECT_TRUE(Button("Colourstack")->isChecked());
  EXPECT_EQ(Button("Colourstack")->text(), "Цвет  (ДеБайер)  ");
  EXPECT_TRUE(Button("Colourprocess2")->isChecked());
  const ChannelSums sums = Sums(Preview());
  EXPECT_FALSE(sums.grey);
  EXPECT_GT(sums.red, sums.blue * 1.05);
  EXPECT_TRUE(Screenshot(window_.get(), "debayer_controls.png"));
}

TEST_F(DebayerControlsTest, UncheckingAvidebayShowsTheRawMosaicAndCheckingRestoresColour) {
  OpenMosaic();
  const std::vector<uint8_t> colour = Pixels(Preview());

  Button("Avidebay")->click();
  EXPECT_FALSE(window_->settings().Avidebay_Checked);
  EXPECT_TRUE(Sums(Preview()).grey);
  EXPECT_EQ(Button("Colourstack")->text(), "Цвет  ");
  EXPECT_TRUE(Button("Colourstack")->isChecked());  // the colour choice stays the user's

  Button("Avidebay")->click();
  EXPECT_TRUE(window_->settings().Avidebay_Checked);
  EXPECT_EQ(Pixels(Preview()), colour);
  EXPECT_EQ(Button("Colourstack")->text(), "Цвет  (ДеБайер)  ");
}

TEST_F(DebayerControlsTest, AnotherArrangementReadsTheShownFrameAgain) {
  OpenMosaic();
  const std::vector<uint8_t> rg = Pixels(Preview());

  // BG takes the red sites for blue ones: the planet turns bluer than it is red.
  Button("debayergroup_2")->click();
  EXPECT_EQ(window_->settings().debayergroup_ItemIndex, 2);
  const ChannelSums bg = Sums(Preview());
  EXPECT_GT(bg.blue, bg.red * 1.05);

  Button("debayergroup_1")->click();
  EXPECT_EQ(Pixels(Preview()), rg);
}

TEST_F(DebayerControlsTest, MonoSerAfterAMosaicTurnsDebayeringOff) {
  OpenMosaic();
  Open("ser", "");
  EXPECT_FALSE(Button("Avidebay")->isChecked());
  EXPECT_FALSE(Button("Colourstack")->isChecked());
  EXPECT_EQ(Button("Colourstack")->text(), "Цвет  ");
  EXPECT_TRUE(Sums(Preview()).grey);
}

TEST_F(DebayerControlsTest, RawdarkDecidesWhereTheDarkFrameIsSubtracted) {
  OpenMosaic();
  const AlignControls& controls = window_->aligner()->state().Controls;
  Button("Rawdark")->setEnabled(true);  // as once a dark frame is loaded
  for (const bool raw : {true, false}) {
    Button("Rawdark")->click();
    EXPECT_EQ(window_->session().Calibration.Rawdark_Checked, raw);
    EXPECT_EQ(controls.Usedarkframe_Checked, !raw);
  }
}

}  // namespace
}  // namespace kalvinor
