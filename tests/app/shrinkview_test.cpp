// SPDX-License-Identifier: GPL-3.0-or-later
// The resize window through the real window: opened from the Wavelets and the Final page, its
// factors, kernels and "Оригинал", the refresh after a render, and the save.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTabBar>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/final_controller.h"
#include "app/shrinkview.h"
#include "app_test_support.h"
#include "common/ini_file.h"
#include "final/final_geometry.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Mean absolute difference of the 8-bit views of two pictures of one size.
double MeanDifference(const Bitmap24& a, const Bitmap24& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
  return sum / (3.0 * a.Width() * a.Height());
}

double MeanLevel(const Bitmap24& image) {
  double sum = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width() * 3; ++x) sum += image.Row(y)[x];
  return sum / (3.0 * image.Width() * image.Height());
}

// The colour stack of OpenDispersedStack, processed as a whole, with the resize factor the
// last session left at "150%".
class ShrinkviewTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    EnsureDir(ConfigDir());
    IniFile ini(MainWindow::SettingsPath());
    ini.WriteInteger(kFormSection, "CopyResize_ItemIndex", 5);
    ASSERT_TRUE(Ok(ini.Save()));
    window_ = OpenDispersedStack(dir_, files_);
    ASSERT_TRUE(window_);
    Button("DoAll")->click();
    shrink_ = Find<Shrinkview>("Shrinkview");
  }
  void TearDown() override {
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }
  QString SizeText() { return Find<QLabel>("Imagesize")->text(); }

  QStringList files_;
  Shrinkview* shrink_ = nullptr;
};

TEST_F(ShrinkviewTest, WaveletsPageResizesTheProcessedImageFollowsRendersAndSaves) {
  const Bitmap24& processed = session().Wavelets.ProcessImage;
  const int w = processed.Width(), h = processed.Height();
  ASSERT_GT(w, 100);
  Button("Resizebutton")->click();
  ASSERT_TRUE(shrink_->isVisible());
  EXPECT_EQ(shrink_->windowTitle(), "Интерполированное изображение");
  // The factor the last session chose, shown at once.
  EXPECT_TRUE(Button("RadioGroup2_5")->isChecked());
  EXPECT_EQ(shrink_->Resized().Width(), ResizedSide(w, 1.5f));
  EXPECT_EQ(Find<QWidget>("ResizeFilters")->property("title").toString(), " Filters ");

  Button("RadioGroup2_2")->click();  // 50%
  const Bitmap24& half = shrink_->Resized().view;
  ASSERT_EQ(half.Width(), ResizedSide(w, 0.5f));
  ASSERT_EQ(half.Height(), ResizedSide(h, 0.5f));
  EXPECT_EQ(SizeText(), QString("Imagesize: %1x%2").arg(half.Width()).arg(half.Height()));
  EXPECT_EQ(Find<ImageView>("ShrinkImage")->bitmap(), &half);
  EXPECT_EQ(shrink_->size(), QSize(670, 390));  // the smallest window
  EXPECT_EQ(window_->settings().CopyResize_ItemIndex, 2);
  EXPECT_NEAR(MeanLevel(half), MeanLevel(processed), 2.0);
  // Every kernel gives a picture of its own.
  const Bitmap24 bspline = half;
  Button("ResizeFilters_2")->click();  // Lanczos
  EXPECT_GT(MeanDifference(half, bspline), 0.05);
  Screenshot(shrink_, "shrinkview_wavelets_half.png");

  // A render while the window is shown is resized again.
  const Bitmap24 before = half;
  window_->findChild<QSlider*>("Layer1slider")->setValue(40);
  EXPECT_GT(MeanDifference(half, before), 0.05);

  // "Оригинал": the processed image through the kernel once, at its own size.
  Button("Shrinktooriginal")->click();
  EXPECT_TRUE(Button("RadioGroup2_4")->isChecked());
  ASSERT_EQ(shrink_->Resized().Width(), w);
  EXPECT_LT(MeanDifference(shrink_->Resized().view, processed), 6.0);

  // A name that is only an extension is saved as "default" in the folder chosen, as the type
  // saved last (JPEG) asks.
  Button("RadioGroup2_2")->click();
  window_->registry()->Write("Files", "LastResizetype", "JPG");
  const std::string chosen = dir_.File("chosen");
  EnsureDir(chosen);
  NextFileDialog dialog;
  dialog.Choose(QString::fromStdString(chosen + "/.jpg"));
  session().Run.ResultSaved = false;
  Button("Saveshrink")->click();
  const QImage saved(QString::fromStdString(chosen + "/default.jpg"), "JPEG");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(ResizedSide(w, 0.5f), ResizedSide(h, 0.5f)));
  EXPECT_TRUE(session().Run.ResultSaved);
  EXPECT_EQ(window_->registry()->Read("Files", "SaveDir", ""), chosen);
  EXPECT_EQ(window_->registry()->Read("Files", "LastResizetype", ""), "JPG");

  // Closing the window releases its button.
  shrink_->close();
  EXPECT_FALSE(Button("Resizebutton")->isChecked());
}

TEST_F(ShrinkviewTest, FinalPageShowsAndHidesItWithTheFinalPicture) {
  window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kFinalPage);
  Find<QCheckBox>("FlipX")->setChecked(true);
  const TTIFFBitMap& picture = window_->finalPage()->FinalImage();
  Button("Shrink")->click();
  ASSERT_TRUE(shrink_->isVisible());
  EXPECT_TRUE(Button("Resizebutton")->isChecked());
  EXPECT_EQ(shrink_->Resized().Width(), ResizedSide(picture.Width(), 1.5f));
  EXPECT_EQ(shrink_->Resized().Height(), ResizedSide(picture.Height(), 1.5f));
  // At 100 % the flipped picture, not the render behind it.
  Button("Shrinktooriginal")->click();
  const Bitmap24& original = shrink_->Resized().view;
  EXPECT_LT(MeanDifference(original, picture.view),
            MeanDifference(original, session().Wavelets.ProcessImage) / 2);
  Screenshot(shrink_, "shrinkview_final_original.png");
  Button("Shrink")->click();
  EXPECT_FALSE(shrink_->isVisible());
  EXPECT_FALSE(Button("Resizebutton")->isChecked());
  // The factor goes into the settings file with the rest.
  window_.reset();
  IniFile ini(MainWindow::SettingsPath());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadInteger(kFormSection, "CopyResize_ItemIndex", -1), 4);
}

}  // namespace
}  // namespace kalvinor
