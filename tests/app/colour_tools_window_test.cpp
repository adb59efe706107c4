// SPDX-License-Identifier: GPL-3.0-or-later
// The RGB shift tab's area on the processed image (shown, drawn, moved) and the developers'
// clipboard comparison, through the real window on a colour stack with a known dispersion.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstring>

#include "app_test_support.h"
#include "enhance/preview_difference.h"

namespace kalvinor {
namespace {

bool SameBitmap(const Bitmap24& a, const Bitmap24& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Data(), b.Data(), size_t(a.Stride()) * a.Height()) == 0;
}

class ColourToolsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    QStringList files;
    window_ = OpenDispersedStack(dir_, files);
    ASSERT_TRUE(window_);
    view_ = Find<ImageView>("ProcessImage");
  }

  const Bitmap24& processed() { return window_->session().Wavelets.ProcessImage; }
  WaveletControls& controls() { return window_->bench().waveletControls; }
  // Left-button press, moves and release on the processed image, in image pixels; the marks
  // as they were halfway.
  ImageMarks DragOnImage(QPoint from, QPoint to) {
    QTest::mousePress(view_, Qt::LeftButton, {}, view_->ToWidget(from));
    QTest::mouseMove(view_, view_->ToWidget((from + to) / 2));
    const ImageMarks halfway = view_->Marks();
    QTest::mouseMove(view_, view_->ToWidget(to));
    QTest::mouseRelease(view_, Qt::LeftButton, {}, view_->ToWidget(to));
    return halfway;
  }
  // The area (green) and its search range (yellow) drawn on the processed image.
  QRect Area() {
    const std::vector<InvertedRect>& marks = view_->Marks().inverted;
    return marks.size() == 2 && marks[0].colour == QColor(Qt::green) ? marks[0].rect : QRect();
  }

  ImageView* view_ = nullptr;
};

TEST_F(ColourToolsWindowTest, ShiftAreaIsShownDrawnAndMovedOnTheProcessedImage) {
  Find<QComboBox>("Processarea")->setCurrentIndex(4);  // 128, smaller than the image
  Find<QAbstractButton>("RGBbalancespeedbutton")->click();
  Find<QTabWidget>("HistoRGBtabs")->setCurrentIndex(1);
  EXPECT_TRUE(Area().isEmpty());

  // "Показать обл": the square of half the 64 box around the feature, and 30 more around it.
  Find<QAbstractButton>("RGBshiftactive")->click();
  EXPECT_EQ(Area(), QRect(64, 48, 65, 65));
  EXPECT_EQ(view_->Marks().inverted[1].rect, QRect(34, 18, 125, 125));
  EXPECT_EQ(view_->Marks().inverted[1].colour, QColor(Qt::yellow));

  // "Определить обл": a rectangle dragged on the image replaces the square.
  auto* define = Find<QAbstractButton>("RGBshiftset");
  define->click();
  EXPECT_TRUE(define->isChecked());
  const QRect band = DragOnImage({70, 50}, {120, 100}).rubberBand;
  EXPECT_NEAR(band.width(), 26, 2);  // to the halfway point
  EXPECT_FALSE(define->isChecked());
  EXPECT_TRUE(view_->Marks().rubberBand.isEmpty());
  const RgbShiftRectangle drawn = controls().RgbArea;
  ASSERT_TRUE(drawn.Defined());
  EXPECT_NEAR(drawn.X0, 70, 1);
  EXPECT_NEAR(drawn.Y1, 100, 1);
  const QRect shown = Area();
  EXPECT_NEAR(shown.center().x(), 95, 1);
  EXPECT_NEAR(shown.width(), 51, 2);
  EXPECT_TRUE(Screenshot(window_.get(), "wavelets_rgb_shift_area.png"));
  // The estimate over the drawn area finds the dispersion the frames were made with.
  Find<QAbstractButton>("RGBshifter")->click();
  EXPECT_EQ(Find<QSpinBox>("RDXSpin")->value(), -2);
  EXPECT_EQ(Find<QSpinBox>("RdySpin")->value(), -1);
  EXPECT_EQ(Find<QSpinBox>("BDXspin")->value(), 1);
  EXPECT_EQ(Area(), shown);  // redrawn after the render

  // "Переместить обл": the area, the feature and the processing area follow the pointer.
  auto* move = Find<QAbstractButton>("setrgbareacheckbox");
  move->click();
  EXPECT_FALSE(define->isChecked());
  const ImageMarks halfway = DragOnImage(shown.center(), {110, 85});
  ASSERT_EQ(halfway.inverted.size(), 2u);
  EXPECT_NEAR(halfway.inverted[0].rect.center().x(), (shown.center().x() + 110) / 2, 1);
  EXPECT_FALSE(move->isChecked());
  const FrameGeometry& g = window_->session().Geometry;
  EXPECT_NEAR(g.AlignCentreX, 110, 1);
  EXPECT_NEAR(g.AlignCentreY, 85, 1);
  EXPECT_NEAR(g.AreaLeft, 110 - 64, 1);
  EXPECT_NEAR(g.AreaTop, 85 - 64, 1);
  EXPECT_NEAR(Area().center().x(), 110, 1);
  EXPECT_EQ(Area().size(), shown.size());
  EXPECT_TRUE(Screenshot(Find<QWidget>("HistoRGBWindow"), "rgb_shift_tab.png"));

  // Unchecked, the marks go and the image is rendered as it is.
  Find<QAbstractButton>("RGBshiftactive")->click();
  EXPECT_TRUE(view_->Marks().inverted.empty());
}

TEST_F(ColourToolsWindowTest, ClipboardComparisonShowsWhereTheImageChanged) {
  auto* group = Find<QWidget>("Clipboardcompare");
  EXPECT_FALSE(group->isVisibleTo(window_.get()));
  window_->SetDeveloperMode(true);
  EXPECT_TRUE(group->isVisibleTo(window_.get()));
  auto* copy = Find<QAbstractButton>("Clipcopy");
  auto* differ = Find<QAbstractButton>("Differ");
  auto* current = Find<QAbstractButton>("RadioGroup1_0");
  auto* clipboard = Find<QAbstractButton>("RadioGroup1_1");
  EXPECT_FALSE(differ->isEnabled());
  EXPECT_FALSE(clipboard->isEnabled());

  copy->click();
  const Bitmap24 copied = processed();
  const QImage onClipboard =
      QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(onClipboard.size(), QSize(copied.Width(), copied.Height()));
  for (int y = 0; y < copied.Height(); y += 7)
    for (int x = 0; x < copied.Width(); x += 5)
      ASSERT_EQ(onClipboard.pixel(x, y),
                qRgb(copied.Row(y)[3 * x + 2], copied.Row(y)[3 * x + 1], copied.Row(y)[3 * x]));
  EXPECT_TRUE(differ->isEnabled());
  EXPECT_TRUE(clipboard->isEnabled());
  EXPECT_TRUE(Screenshot(group, "clipboard_compare_controls.png"));

  Find<QSpinBox>("Contrastlevel")->setValue(110);  // the disc brighter, the black sky as it was
  const Bitmap24 brighter = processed();
  differ->click();
  ASSERT_NE(view_->bitmap(), &processed());
  const Bitmap24 shown = *view_->bitmap();
  EXPECT_TRUE(SameBitmap(shown, PreviewDifference(brighter, copied)));
  EXPECT_TRUE(SameBitmap(processed(), brighter));  // the saves' image is not painted over
  long painted = 0, green = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) {
      const uint8_t* p = shown.Row(y) + 3 * x;
      const uint8_t* b = brighter.Row(y) + 3 * x;
      if (p[0] == b[0] && p[1] == b[1] && p[2] == b[2]) continue;
      ++painted;
      green += p[0] == 0 && p[1] > 0 && p[2] == 0;
    }
  EXPECT_EQ(green, painted);
  EXPECT_GT(painted, long(shown.Width()) * shown.Height() / 4);  // the disc covers 37 %
  EXPECT_TRUE(Screenshot(window_.get(), "wavelets_clipboard_difference.png"));

  clipboard->click();
  EXPECT_TRUE(SameBitmap(*view_->bitmap(), copied));
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(differ->isEnabled());
  current->click();
  EXPECT_EQ(view_->bitmap(), &processed());
  EXPECT_TRUE(copy->isEnabled());
  // A render shows the new image, and the switch says so.
  clipboard->click();
  Find<QAbstractButton>("Contrastreset")->click();
  EXPECT_EQ(view_->bitmap(), &processed());
  EXPECT_TRUE(current->isChecked());
  window_->SetDeveloperMode(false);
  EXPECT_FALSE(group->isVisibleTo(window_.get()));
}

}  // namespace
}  // namespace kalvinor
