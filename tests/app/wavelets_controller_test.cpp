// SPDX-License-Identifier: GPL-3.0-or-later
// The Wavelets page through the real window: a sample sequence aligned, limited and stacked,
// then processed, tuned, moved, saved; and a single still image taken straight to the page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app_test_support.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "app/wavelets_controller.h"
#include "chain/processing_chain.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "tiff/tiff_codec.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Pixels whose bytes differ by more than `tolerance` between two bitmaps of one size.
int DifferentPixels(const Bitmap24& a, const Bitmap24& b, int tolerance = 0) {
  int count = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; x += 3) {
      bool differs = false;
      for (int c = 0; c < 3; ++c)
        differs = differs || std::abs(a.Row(y)[x + c] - b.Row(y)[x + c]) > tolerance;
      count += differs;
    }
  return count;
}

// A 12-frame SER of 192 x 160 stacked with a 128 processing area, so the area is a part of
// the image; the Wavelets page is shown.
class WaveletsControllerTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ =
        OpenAlignedWindow(dir_, "--frames 12 --size 192x160 --blur-max 1.5 --noise 6 --seed 5",
                          QPoint(96, 80), [](MainWindow& window) {
                            window.findChild<QComboBox*>("Processarea")->setCurrentIndex(4);  // 128
                          });
    ASSERT_TRUE(window_);
    ChainParts parts = window_->parts();
    ASSERT_EQ(StackAndProcess(parts), ChainStatus::Completed);
    window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);
    ASSERT_EQ(window_->CurrentPage(), kWaveletsPage);
    Button("Processbutton")->click();
  }

  QSlider* Slider(int layer) {
    return window_->findChild<QSlider*>(QString("Layer%1slider").arg(layer));
  }
  ImageView* View() { return window_->findChild<ImageView*>("ProcessImage"); }
};

TEST_F(WaveletsControllerTest, ProcessShowsTheStackAndALayerSliderChangesIt) {
  const Bitmap24& processed = session().Wavelets.ProcessImage;
  ASSERT_EQ(processed.Width(), 192);
  ASSERT_EQ(processed.Height(), 160);
  // Neutral weights put the layers back together: the stack itself.
  EXPECT_EQ(DifferentPixels(processed, session().Stack.Stackimage, 1), 0);
  EXPECT_EQ(View()->Marks().outline,
            QRect(session().Geometry.AreaLeft, session().Geometry.AreaTop, 128, 128));
  EXPECT_TRUE(Button("savebmp2button")->isEnabled());

  Slider(1)->setValue(200);  // as the keyboard moves it: renders at once
  EXPECT_EQ(Button("layer1button")->text(), "20.0");
  const Bitmap24 boosted = processed;
  EXPECT_GT(DifferentPixels(boosted, session().Stack.Stackimage, 2), 1000);
  Slider(1)->setValue(10);
  EXPECT_EQ(DifferentPixels(processed, session().Stack.Stackimage, 1), 0);

  // A disabled layer takes its slider with it, and its weight no longer counts.
  Slider(2)->setValue(300);
  Button("layer2checkbox")->click();
  EXPECT_FALSE(Slider(2)->isEnabled());
  const Bitmap24 without = processed;
  Slider(2)->setValue(600);
  EXPECT_EQ(DifferentPixels(processed, without), 0);
}

TEST_F(WaveletsControllerTest, DoAllReachesBeyondTheAreaAndAClickMovesTheArea) {
  Slider(1)->setValue(150);
  const int left = session().Geometry.AreaLeft, top = session().Geometry.AreaTop;
  ASSERT_GT(left, 0);
  // The corner lies outside the centred area: untouched until Do all.
  auto cornerChanged = [&] {
    for (int y = 0; y < top; ++y)
      for (int x = 0; x < 3 * 192; ++x)
        if (session().Wavelets.ProcessImage.Row(y)[x] != session().Stack.Stackimage.Row(y)[x])
          return true;
    return false;
  };
  EXPECT_FALSE(cornerChanged());
  Button("DoAll")->click();
  EXPECT_TRUE(cornerChanged());
  EXPECT_TRUE(window_->bench().wavelets.WholeImageProcessed);
  EXPECT_EQ(session().Geometry.AreaLeft, left);

  const QPoint at = View()->ToWidget(QPoint(40, 30));
  QTest::mousePress(View(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(View(), Qt::LeftButton, {}, at);
  EXPECT_EQ(session().Geometry.AreaLeft, 0);
  EXPECT_EQ(session().Geometry.AreaTop, 0);
  EXPECT_EQ(View()->Marks().outline, QRect(0, 0, 128, 128));
  // The new area is processed; the rest is the stack again.
  int changed = 0;
  for (int y = 0; y < 100; ++y)
    changed += std::memcmp(session().Wavelets.ProcessImage.Row(y),
                           session().Stack.Stackimage.Row(y), 3 * 100) != 0;
  EXPECT_GT(changed, 50);
  EXPECT_EQ(std::memcmp(session().Wavelets.ProcessImage.Row(150),
                        session().Stack.Stackimage.Row(150), 3 * 192),
            0);
}

TEST_F(WaveletsControllerTest, SchemeSavedAndLoadedRestoresSlidersAndScheme) {
  Button("Waveletscheme_0")->click();  // dyadic
  const int values[6] = {30, 5, 10, 10, 70, -20};
  for (int n = 0; n < 6; ++n) Slider(n + 1)->setValue(values[n]);
  const QString path = QString::fromStdString(dir_.File("mine.kwv"));
  ASSERT_TRUE(window_->wavelets()->SaveSchemeTo(path));

  Button("ResetButton")->click();
  Button("Waveletscheme_1")->click();
  for (int n = 1; n <= 6; ++n) ASSERT_EQ(Slider(n)->value(), 10);

  ASSERT_TRUE(window_->wavelets()->LoadSchemeFrom(path));
  for (int n = 0; n < 6; ++n) EXPECT_EQ(Slider(n + 1)->value(), values[n]) << n;
  EXPECT_TRUE(Button("Waveletscheme_0")->isChecked());
  EXPECT_EQ(Button("layer3checkbox")->text(), "3 : 4");
  EXPECT_EQ(Button("layer6checkbox")->text(), "6 : 32");
  EXPECT_EQ(Button("layer6button")->text(), "-2.0");
  EXPECT_EQ(window_->bench().waveletControls.Layerslider[4], 70);
}

TEST_F(WaveletsControllerTest, ProcessedImageSavedAsPngAndTiffReadsBackAsHiBitImage) {
  Slider(2)->setValue(40);
  Button("DoAll")->click();  // so the save does not ask to finish the image first
  const TTIFFBitMap& hibit = session().Wavelets.HiBitImage;
  struct Case {
    int filter;
    const char* chosen;
    const char* written;
  } cases[] = {{5, "out.png", "out.png"}, {4, "out.anything", "out.tif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_TRUE(window_->wavelets()->SaveProcessedImageTo(
        QString::fromStdString(dir_.File(c.chosen)), c.filter));
    const std::string written = dir_.File(c.written);
    ASSERT_TRUE(std::filesystem::exists(written));
    std::vector<uint16_t> samples;  // R, G, B per pixel, row by row
    if (c.filter == 5) {
      const QImage image =
          QImage(QString::fromStdString(written)).convertToFormat(QImage::Format_RGBX64);
      ASSERT_EQ(image.size(), QSize(192, 160));
      for (int y = 0; y < 160; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
        for (int x = 0; x < 192; ++x) samples.insert(samples.end(), row + 4 * x, row + 4 * x + 3);
      }
    } else {
      TTIFFBitMap tiff;
      int high = 0;
      ASSERT_TRUE(Ok(ReadTiff(written, tiff, high)));
      ASSERT_EQ(tiff.Width(), 192);
      ASSERT_EQ(tiff.Height(), 160);
      for (int y = 0; y < 160; ++y)
        samples.insert(samples.end(), tiff.Row(y), tiff.Row(y) + 3 * 192);
    }
    std::vector<uint16_t> expected;
    for (int y = 0; y < 160; ++y)
      expected.insert(expected.end(), hibit.Row(y), hibit.Row(y) + 3 * 192);
    EXPECT_EQ(samples, expected);
  }
  EXPECT_EQ(window_->registry()->Read("Files", "SaveDir", ""), dir_.Path());
  EXPECT_EQ(window_->registry()->Read("Files", "lastwaveletsavetype", ""), "TIF");
  EXPECT_TRUE(session().Run.ResultSaved);
}

TEST_F(WaveletsControllerTest, ScreenshotOfABoostedLayer) {
  Button("Waveletscheme_0")->click();  // dyadic
  EXPECT_EQ(Button("layer6checkbox")->text(), "6 : 32");
  Slider(1)->setValue(30);
  Slider(2)->setValue(40);
  Slider(3)->setValue(20);
  Slider(2)->setSliderDown(true);
  Slider(2)->setSliderDown(false);  // a release renders as well
  EXPECT_GT(DifferentPixels(session().Wavelets.ProcessImage, session().Stack.Stackimage, 2), 1000);
  EXPECT_TRUE(Screenshot(window_.get(), "wavelets_boosted.png"));
}

TEST_F(WaveletsControllerTest, ViewToolsResetMarkZoomAndFit) {
  const Bitmap24& processed = session().Wavelets.ProcessImage;
  // A double-click puts a layer's weight back to 1.0 and renders.
  Slider(1)->setValue(200);
  ASSERT_GT(DifferentPixels(processed, session().Stack.Stackimage, 2), 1000);
  QTest::mouseDClick(Slider(1), Qt::LeftButton);
  EXPECT_EQ(Slider(1)->value(), 10);
  EXPECT_EQ(Button("layer1button")->text(), "1.0");
  EXPECT_EQ(DifferentPixels(processed, session().Stack.Stackimage, 1), 0);

  // The feature, marked where the stack has it, with its box.
  EXPECT_TRUE(View()->Marks().points.empty());
  Button("Showalignpoints")->click();
  const Session& s = session();
  ASSERT_EQ(View()->Marks().points.size(), 1u);
  const PointMark& mark = View()->Marks().points[0];
  EXPECT_EQ(mark.at, QPoint(s.Geometry.AlignCentreX + s.Stack.ShiftMaxX,
                            s.Geometry.AlignCentreY + s.Stack.ShiftMaxY));
  EXPECT_EQ(mark.box, 128);
  EXPECT_EQ(mark.colour, QColor(0, 255, 0));

  // The zoom window: a move with Ctrl held fixes its centre, which later moves leave alone and
  // a new render refreshes.
  Button("Wavezoombutton")->click();
  auto* zoom = window_->findChild<QWidget*>("WaveZoom");
  ASSERT_NE(zoom, nullptr);
  ASSERT_TRUE(zoom->isVisible());
  auto* zoomed = zoom->findChild<QLabel*>("Zoomimage2");
  auto moveTo = [this](QPoint image, Qt::KeyboardModifiers keys) {
    const QPointF at = View()->ToWidget(image) + QPointF(0.5, 0.5);
    QMouseEvent move(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     keys);
    QApplication::sendEvent(View(), &move);
  };
  // The zoomed pixel at the centre of the window is the centre's own.
  auto centrePixel = [zoomed] { return zoomed->pixmap().toImage().pixelColor(125, 125); };
  auto imagePixel = [&processed](int x, int y) {
    const uint8_t* p = processed.Row(y) + 3 * x;
    return QColor(p[2], p[1], p[0]);
  };
  moveTo(QPoint(100, 90), Qt::ControlModifier);
  ASSERT_FALSE(zoomed->pixmap().isNull());
  EXPECT_EQ(zoomed->pixmap().size(), QSize(250, 250));
  EXPECT_EQ(centrePixel(), imagePixel(100, 90));
  moveTo(QPoint(70, 70), Qt::NoModifier);
  EXPECT_EQ(centrePixel(), imagePixel(100, 90));
  const QImage before = zoomed->pixmap().toImage();
  Slider(1)->setValue(300);
  EXPECT_NE(zoomed->pixmap().toImage(), before);
  EXPECT_EQ(centrePixel(), imagePixel(100, 90));
  // A centre at the corner shows black beyond the image instead of reading past it.
  moveTo(QPoint(0, 0), Qt::ControlModifier);
  EXPECT_EQ(zoomed->pixmap().toImage().pixelColor(10, 10), QColor(0, 0, 0));
  moveTo(QPoint(100, 90), Qt::ControlModifier);
  EXPECT_TRUE(Screenshot(zoom, "wave_zoom.png"));

  // Fitted to its box by default; unticked, one image pixel per screen pixel.
  auto* fit = Button("ProcessViewfull");
  EXPECT_TRUE(fit->isChecked());
  fit->click();
  View()->ToWidget(QPoint());  // the scale follows the widget when next asked
  EXPECT_DOUBLE_EQ(View()->Zoom(), 1.0);
  fit->click();
  EXPECT_TRUE(Screenshot(window_.get(), "wavelets_view_tools.png"));
}

TEST(WaveletsSingleImageTest, OneStillImageEndsProcessedOnTheWaveletsPage) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  ASSERT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " bmp " + dir.File("one") +
                       " --frames 1 --size 160x120 --colour --noise 3 --seed 2"),
            0);
  MainWindow window({});
  window.FormCreate();
  window.show();
  // The image is in colour: the question whether to work in colour is answered Yes.
  QString question;
  QTimer::singleShot(50, [&question] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    question = box->text();
    box->findChild<QAbstractButton*>("Yes")->click();
  });
  QStringList files = QDir(QString::fromStdString(dir.File("one"))).entryList({"*.bmp"});
  ASSERT_EQ(files.size(), 1);
  ASSERT_TRUE(
      window.sources()->OpenFiles({QString::fromStdString(dir.File("one/")) + files[0]}, false));
  Session& s = window.session();
  EXPECT_TRUE(question.startsWith("Кадр кажется цветной")) << question.toStdString();
  EXPECT_TRUE(s.Source.SingleImage);
  EXPECT_TRUE(window.bench().waveletControls.Colourstack);
  EXPECT_EQ(window.CurrentPage(), kWaveletsPage);
  ASSERT_EQ(s.Wavelets.ProcessImage.Width(), 160);
  ASSERT_EQ(s.Wavelets.ProcessImage.Height(), 120);
  EXPECT_EQ(DifferentPixels(s.Wavelets.ProcessImage, s.Stack.Stackimage, 1), 0);
  EXPECT_EQ(window.findChild<ImageView*>("ProcessImage")->Marks().outline, QRect(0, 0, 160, 120));
  EXPECT_TRUE(Screenshot(&window, "wavelets_single_image.png"));
}

}  // namespace
}  // namespace kalvinor
