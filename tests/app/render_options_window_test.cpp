// SPDX-License-Identifier: GPL-3.0-or-later
// A batch run with gamma, automatic balance and automatic RGB shift writes exactly what the
// window shows after the same clicks in its tool windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include <cmath>

#include "app_test_support.h"
#include "chain/processing_chain.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 192, kHeight = 160;

// A textured disc on black, the same in every frame (so every path stacks the same image):
// red lies 2 pixels right and 1 down of green and is dimmer, blue lies 1 pixel left.
QImage DispersedFrame() {
  auto grey = [](int x, int y) {
    const double r = std::hypot(x - 96.0, y - 80.0);
    if (r > 60) return 0.0;
    return 120 + 50 * std::sin(x * 0.21) * std::cos(y * 0.17) + 30 * std::sin((x + y) * 0.6);
  };
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.setPixel(x, y,
                     qRgb(static_cast<int>(grey(x - 2, y + 1) * 0.8), static_cast<int>(grey(x, y)),
                          static_cast<int>(grey(x + 1, y))));
  return image;
}

TEST(RenderOptionsWindow, BatchRunWritesWhatTheWindowShowsAfterTheSameClicks) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  QStringList files;
  std::string sources;
  const QImage frame = DispersedFrame();
  for (int n = 0; n < 4; ++n) {
    const QString file = QString::fromStdString(dir.File("frame_000" + std::to_string(n) + ".png"));
    ASSERT_TRUE(frame.save(file));
    files << file;
    sources += " " + file.toStdString();
  }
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

  // The window: the same source, feature, box and frames, aligned, optimized and stacked as a
  // run does, then the tools clicked in the order the run applies them.
  auto window = std::make_unique<MainWindow>(QStringList{});
  window->FormCreate();
  window->show();
  window->findChild<QAbstractButton*>("FFTsizeGroup_1")->click();  // a 64 box
  NextMessage colourQuestion;  // "Кадр кажется цветной, работать в цвете?"
  colourQuestion.Answer("Yes");
  ASSERT_TRUE(window->sources()->OpenFiles(files, false));
  ASSERT_TRUE(window->findChild<QCheckBox*>("Colourstack")->isChecked());
  auto* preview = window->findChild<ImageView*>("PreviewImage");
  const QPoint feature = preview->ToWidget(QPoint(96, 80));
  QTest::mouseMove(preview, feature);
  QTest::mouseClick(preview, Qt::LeftButton, {}, feature);
  window->findChild<QAbstractButton*>("Alignbutton")->click();
  window->findChild<QSlider*>("PreviewSlider")->setValue(3);  // keep all four
  window->findChild<QAbstractButton*>("Setlimitbutton")->click();
  ChainParts parts = window->parts();
  ASSERT_EQ(OptimizeKeptFrames(parts), ChainStatus::Completed);
  ASSERT_EQ(StackAndProcess(parts), ChainStatus::Completed);
  window->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);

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
