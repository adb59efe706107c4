// SPDX-License-Identifier: GPL-3.0-or-later
// A batch run with gamma, automatic balance and automatic RGB shift writes exactly what the
// window shows after the same clicks in its tool windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSlider>
#include <QSpinBox>

#include "app_test_support.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 192, kHeight = 160;

TEST(RenderOptionsWindow, BatchRunWritesWhatTheWindowShowsAfterTheSameClicks) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  QStringList files;
  // The window: the same source, feature, box and frames, aligned, optimized and stacked as a
  // run does, then the tools clicked in the order the run applies them.
  auto window = OpenDispersedStack(dir, files);
  ASSERT_TRUE(window);
  std::string sources;
  for (const QString& file : files) sources += " " + file.toStdString();
  const std::string written = dir.File("batch.png");
  std::string output;
  ASSERT_EQ(
      RunCommand(
          std::string(KALVINOR_CLI) + " run" + sources +
              " --x 96 --y 80 --box 64 --colour --gamma 1.5 --rgb-shift auto --balance auto -o " +
              written,
          &output),
      0)
      << output;

  window->findChild<QAbstractButton*>("Gammaspeedbutton")->click();
  window->findChild<QDoubleSpinBox*>("Gamma1spin")->setValue(1.5);
  window->findChild<QAbstractButton*>("RGBbalancespeedbutton")->click();
  window->findChild<QAbstractButton*>("RGBshifter")->click();
  EXPECT_EQ(window->findChild<QSpinBox*>("RDXSpin")->value(), -2);
  EXPECT_EQ(window->findChild<QSpinBox*>("RdySpin")->value(), -1);
  EXPECT_EQ(window->findChild<QSpinBox*>("BDXspin")->value(), 1);
  window->findChild<QAbstractButton*>("Autobalancebutton")->click();
  // The dimmer red is raised towards green, by about the fifth it lacks.
  EXPECT_GT(window->findChild<QSlider*>("RedSlider")->value(), 5);
  EXPECT_LT(window->findChild<QSlider*>("RedSlider")->value(), 50);
  window->findChild<QAbstractButton*>("DoAll")->click();
  EXPECT_TRUE(Screenshot(window->findChild<QWidget*>("HistoRGBWindow"), "rgb_balance_window.png"));
  EXPECT_TRUE(Screenshot(window.get(), "wavelets_colour_tools.png"));

  const QImage batch =
      QImage(QString::fromStdString(written)).convertToFormat(QImage::Format_RGBX64);
  ASSERT_EQ(batch.size(), QSize(kWidth, kHeight));
  const TTIFFBitMap& shown = window->session().Wavelets.HiBitImage;
  int different = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(batch.constScanLine(y));
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) different += row[4 * x + ch] != shown.Row(y)[3 * x + ch];
  }
  EXPECT_EQ(different, 0);
}

}  // namespace
}  // namespace kalvinor
