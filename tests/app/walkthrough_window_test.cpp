// SPDX-License-Identifier: GPL-3.0-or-later
// A whole piece of work through the real window, as a user does it: a colour sequence opened,
// aligned and stacked, the stack saved as 32-bit FITS and TIFF, sharpened, turned, cropped and
// recoloured on the Final page and saved as TIFF and PNG; every file read back by a reader that
// is not ours (astropy, ImageMagick, Qt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/final_controller.h"
#include "app/image_view.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "output/writer_test_support.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Accepts the next modal file dialog on the item `filter` with the file `path`, keeping the
// folder it opened in.
struct ChooseInNextFileDialog {
  QTimer poll;
  QString openedIn;
  void Run(const QString& path, const QString& filter) {
    QObject::connect(&poll, &QTimer::timeout, [this, path, filter] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      openedIn = dialog->directory().absolutePath();
      dialog->selectNameFilter(filter);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
      static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(20);
  }
};

class WalkthroughTest : public WindowTest {
 protected:
  void SetUp() override { QDir(QString::fromStdString(ConfigDir())).removeRecursively(); }
  void TearDown() override {
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }
  QTabBar* Tabs() { return Find<QTabBar>("Tabpages"); }
  // Clicks a save button and accepts its dialog; returns the folder the dialog opened in.
  std::string Save(const char* button, const std::string& path, const char* filter) {
    ChooseInNextFileDialog choose;
    choose.Run(QString::fromStdString(path), filter);
    Button(button)->click();
    return choose.openedIn.toStdString();
  }
};

TEST_F(WalkthroughTest, OpenAlignStackSaveSharpenTurnCropRecolourAndSave) {
  if (!HaveConvert() || !HavePython("astropy.io.fits, numpy"))
    GTEST_SKIP() << "needs ImageMagick and astropy to read the files back";
  const int frames = 12;
  ASSERT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " png16 " + dir_.File("lunar") +
                       " --frames 12 --size 320x240 --scene lunar --colour --seed 3"),
            0);
  QStringList files;
  for (int n = 0; n < frames; ++n)
    files << QString::fromStdString(
        dir_.File(QString("lunar/frame_%1.png").arg(n, 4, 10, QChar('0')).toStdString()));
  window_ = std::make_unique<MainWindow>(QStringList{});
  window_->FormCreate();
  window_->show();
  Button("FFTsizeGroup_2")->click();  // a 128 box
  Find<QCheckBox>("Colourstack")->setChecked(true);
  NextMessage colourQuestion;  // asked only when the frames look coloured
  colourQuestion.Answer("Yes");
  ASSERT_TRUE(window_->sources()->OpenFiles(files, false));
  colourQuestion.poll.stop();
  ASSERT_TRUE(Find<QCheckBox>("Colourstack")->isChecked());
  EXPECT_FALSE(Button("SaveButton")->isEnabled());

  // Align on the middle of the field, keep every frame, stack.
  auto* preview = Find<ImageView>("PreviewImage");
  const QPoint feature = preview->ToWidget(QPoint(160, 120));
  QTest::mouseMove(preview, feature);
  QTest::mouseClick(preview, Qt::LeftButton, {}, feature);
  Button("Alignbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Aligned);
  Find<QSlider>("PreviewSlider")->setValue(frames - 1);
  Button("Setlimitbutton")->click();
  window_->TabpagesChange(kStackPage);
  ASSERT_EQ(window_->CurrentPage(), kStackPage);
  Button("Stackbutton")->click();
  ASSERT_TRUE(Button("SaveButton")->isEnabled());
  const int width = session().Stack.Stackimage.Width(),
            height = session().Stack.Stackimage.Height();
  EXPECT_TRUE(Screenshot(window_.get(), "walkthrough_stack.png"));

  // Saves go to the source's subfolder.
  Find<QCheckBox>("Savesubcontrol")->setChecked(true);
  const std::string out = dir_.File("lunar/processed");
  EXPECT_EQ(Save("SaveButton", out + "/stack32", "FIT (32-bit) (*.FIT)"), out);
  const std::string fitsReader =
      "import sys\nfrom astropy.io import fits\nimport numpy as np\n"
      "h = fits.open(sys.argv[1])[0]\nd = h.data.astype(np.float64)\n"
      "print(h.header['BITPIX'], d.shape[1], d.shape[0], int(d.min() < d.max()))\n";
  for (const char* channel : {"R", "G", "B"}) {
    const std::string file = out + "/stack32_" + channel + ".fit";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(Numbers(RunPython(dir_, fitsReader, file)),
              (std::vector<int64_t>{32, width, height, 1}))
        << channel;
  }
  EXPECT_EQ(Save("SaveButton", out + "/stack.tif", "TIFF (*.tif)"), out);
  std::string identified;
  ASSERT_EQ(
      RunCommand("identify -format '%w %h %z %[channels]' '" + out + "/stack.tif'", &identified),
      0);
  // ImageMagick may warn first about tags it does not know (the predictor).
  EXPECT_TRUE(
      identified.ends_with(std::to_string(width) + " " + std::to_string(height) + " 16 srgb"))
      << identified;

  // Sharpen the second layer over the whole image.
  Tabs()->setCurrentIndex(kWaveletsPage);
  auto* layer2 = Find<QSlider>("Layer2slider");
  layer2->setValue(40);
  layer2->setSliderDown(true);
  layer2->setSliderDown(false);
  Button("DoAll")->click();

  // Final page: turned 30 degrees, the top left quarter cut out, the hue moved by 40.
  Tabs()->setCurrentIndex(kFinalPage);
  ASSERT_EQ(window_->CurrentPage(), kFinalPage);
  FinalController* final = window_->finalPage();
  Find<QDoubleSpinBox>("RxSpinEdit4")->setValue(30);
  const TTIFFBitMap turned = final->FinalImage();
  Find<QSlider>("HueSlider")->setValue(40);
  auto* view = Find<ImageView>("RotateImage");
  const QPoint from = view->ToWidget(QPoint(2, 2)),
               to = view->ToWidget(QPoint(width / 2, height / 2));
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  const CropRect area = final->SavedArea();
  EXPECT_NEAR(area.x, 2, 1);
  EXPECT_NEAR(area.width, width / 2, 2);
  EXPECT_NEAR(area.height, height / 2, 2);
  EXPECT_TRUE(Screenshot(window_.get(), "walkthrough_final.png"));
  EXPECT_EQ(Save("savefinalbutton", out + "/final.tif", "TIFF(16BIT *RGB) (*.TIF)"), out);
  EXPECT_EQ(Save("savefinalbutton", out + "/final.png", "PNG (16BIT*RGB) (*.PNG)"), out);
  for (const char* file : {"/stack.tif", "/final.tif", "/final.png"})
    EXPECT_TRUE(std::filesystem::exists(out + file)) << file;

  // Both hold the cut: Qt reads the PNG, ImageMagick the TIFF, and they agree.
  const QImage png =
      QImage(QString::fromStdString(out + "/final.png")).convertToFormat(QImage::Format_RGBX64);
  ASSERT_EQ(png.size(), QSize(area.width, area.height));
  std::vector<int64_t> pngSamples;
  for (int y = 0; y < png.height(); ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(png.constScanLine(y));
    for (int x = 0; x < png.width(); ++x)
      pngSamples.insert(pngSamples.end(), row + 4 * x, row + 4 * x + 3);
  }
  EXPECT_EQ(MagickSamples16(dir_, out + "/final.tif"), pngSamples);
  // The turn left the corner black and the middle lit.
  auto at = [&](int x, int y, int c) { return pngSamples[size_t(y * area.width + x) * 3 + c]; };
  for (int c = 0; c < 3; ++c) EXPECT_EQ(at(0, 0, c), 0);
  EXPECT_GT(at(area.width - 1, area.height - 1, 1), 2000);
  // The hue moved: the mean balance of red against blue in the cut is not the turned picture's.
  double savedBalance = 0, turnedBalance = 0;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      const uint16_t* p = turned.Row(area.y + y) + 3 * (area.x + x);
      turnedBalance += double(p[0]) - p[2];
      savedBalance += double(at(x, y, 0)) - at(x, y, 2);
    }
  const double pixels = double(area.width) * area.height;
  EXPECT_GT(std::abs(savedBalance - turnedBalance) / pixels, 500)
      << savedBalance / pixels << " against " << turnedBalance / pixels;
  EXPECT_TRUE(session().Run.ResultSaved);
}

}  // namespace
}  // namespace kalvinor
