// SPDX-License-Identifier: GPL-3.0-or-later
// The Final page through the real window: turn, flips, colour, crop, save and clipboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include "app/final_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "output/writer_test_support.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

class FinalPageTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenDispersedStack(dir_, files_);
    ASSERT_TRUE(window_);
    window_->findChild<QAbstractButton*>("DoAll")->click();
    window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kFinalPage);
    final_ = window_->finalPage();
  }
  void TearDown() override {
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }
  // Sample c of the page's picture at (x, y).
  int At(int x, int y, int c = 1) { return final_->FinalImage().Row(y)[3 * x + c]; }
  int Rendered(int x, int y, int c = 1) {
    return window_->session().Wavelets.HiBitImage.Row(y)[3 * x + c];
  }

  QStringList files_;
  FinalController* final_ = nullptr;
};

TEST_F(FinalPageTest, EnteringThePageShowsTheRenderAndTheControlsChangeIt) {
  const TTIFFBitMap& picture = final_->FinalImage();
  const int w = window_->session().Wavelets.ProcessImage.Width();
  const int h = window_->session().Wavelets.ProcessImage.Height();
  ASSERT_EQ(picture.Width(), w);
  ASSERT_EQ(Find<ImageView>("RotateImage")->bitmap(), &picture.view);
  EXPECT_TRUE(Find<QAbstractButton>("savefinalbutton")->isEnabled());
  EXPECT_EQ(At(10, 20), Rendered(10, 20));
  // Both flips: the half turn.
  Find<QCheckBox>("FlipX")->setChecked(true);
  Find<QCheckBox>("FlipY")->setChecked(true);
  EXPECT_EQ(At(10, 20), Rendered(w - 11, h - 21));
  Find<QCheckBox>("FlipX")->setChecked(false);
  Find<QCheckBox>("FlipY")->setChecked(false);
  // A turn leaves the corners black; the list sets the angle in steps of 15.
  Find<QDoubleSpinBox>("RxSpinEdit4")->setValue(30);
  EXPECT_EQ(At(0, 0), 0);
  Screenshot(window_.get(), "final_page_turned.png");
  Find<QComboBox>("ComboBox2")->activated(23);  // "345"
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("RxSpinEdit4")->value(), 345);
  Find<QDoubleSpinBox>("RxSpinEdit4")->setValue(0);
  // The sliders say their values and move the colours; the reset puts them back.
  Find<QSlider>("HueSlider")->setValue(100);
  EXPECT_EQ(Find<QLabel>("Huelabel")->text(), "Hue :100");
  bool changed = false;
  for (int x = 0; x < w && !changed; x += 7)
    for (int c = 0; c < 3; ++c) changed = changed || At(x, h / 2, c) != Rendered(x, h / 2, c);
  EXPECT_TRUE(changed);
  Find<QAbstractButton>("resethslbutton")->click();
  EXPECT_EQ(Find<QSlider>("HueSlider")->value(), 0);
  EXPECT_EQ(Find<QLabel>("Huelabel")->text(), "Hue        :0");
  EXPECT_EQ(At(30, 40, 0), Rendered(30, 40, 0));
}

TEST_F(FinalPageTest, ACropDraggedBackwardsIsSavedAndCopiedInOrder) {
  auto* view = Find<ImageView>("RotateImage");
  const QPoint from = view->ToWidget(QPoint(60, 50)), to = view->ToWidget(QPoint(20, 10));
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  EXPECT_TRUE(Find<QCheckBox>("Cropping")->isChecked());
  // Ordered, whichever way it was dragged (a fitted view hits the pixels within one).
  const CropRect area = final_->SavedArea();
  EXPECT_NEAR(area.x, 20, 1);
  EXPECT_NEAR(area.y, 10, 1);
  EXPECT_NEAR(area.width, 41, 2);
  EXPECT_NEAR(area.height, 41, 2);
  Screenshot(window_.get(), "final_page_crop.png");

  // The 16-bit save holds the cropped picture, as ImageMagick reads it.
  const std::string file = dir_.File("final.png");
  ASSERT_TRUE(final_->SaveFinalTo(QString::fromStdString(file), 5));
  if (HaveConvert()) {
    const std::vector<int64_t> samples = MagickSamples16(dir_, file);
    const int w = area.width, h = area.height;
    ASSERT_EQ(samples.size(), size_t(w * h * 3));
    EXPECT_EQ(samples[0], At(area.x, area.y, 0));
    EXPECT_EQ(samples[size_t((h - 1) * w + w - 1) * 3 + 1], At(area.x + w - 1, area.y + h - 1, 1));
  }
  EXPECT_TRUE(window_->session().Run.ResultSaved);
  Find<QAbstractButton>("clipboardbutton")->click();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), area.width);
  EXPECT_EQ(copied.height(), area.height);
  // Without Cropping the whole picture goes.
  Find<QCheckBox>("Cropping")->setChecked(false);
  EXPECT_EQ(final_->SavedArea().width, final_->FinalImage().Width());
}

}  // namespace
}  // namespace kalvinor
