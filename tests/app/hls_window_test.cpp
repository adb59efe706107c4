// SPDX-License-Identifier: GPL-3.0-or-later
// The Final page's hue, saturation and lightness curves and its overview, through the real window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <vector>

#include "app/curve_editor.h"
#include "app/final_controller.h"
#include "app/final_overview.h"
#include "app/image_view.h"
#include "app_test_support.h"
#include "enhance/colour_hsv.h"

namespace kalvinor {
namespace {

class HlsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenDispersedStack(dir_, files_);
    ASSERT_TRUE(window_);
    Button("DoAll")->click();
    Find<QTabBar>("Tabpages")->setCurrentIndex(kFinalPage);
    final_ = window_->finalPage();
    Button("AdvancedHLS")->click();
    hls_ = Find<QWidget>("HLSwindow");
  }
  void TearDown() override {
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }
  // The rendered pixel's hue, where it has a clear one.
  std::optional<double> SourceHue(int x, int y) {
    const uint16_t* p = session().Wavelets.HiBitImage.Row(y) + 3 * x;
    const Hsv hsv = RgbToHsv(p[0], p[1], p[2]);
    if (hsv.Value < 5000 || hsv.Saturation < 0.1) return std::nullopt;
    return hsv.Hue;
  }
  // The pixels whose rendered hue passes `keep`.
  std::vector<QPoint> PixelsOfHue(const std::function<bool(double)>& keep) {
    std::vector<QPoint> found;
    for (int y = 0; y < final_->FinalImage().Height(); ++y)
      for (int x = 0; x < final_->FinalImage().Width(); ++x)
        if (const std::optional<double> hue = SourceHue(x, y); hue && keep(*hue))
          found.push_back({x, y});
    return found;
  }
  // The largest change of a channel of the shown picture at p since `before`.
  int Change(const Bitmap24& before, QPoint p) {
    int most = 0;
    for (int c = 0; c < 3; ++c)
      most = std::max(most, std::abs(final_->FinalImage().view.Row(p.y())[3 * p.x() + c] -
                                     before.Row(p.y())[3 * p.x() + c]));
    return most;
  }

  QStringList files_;
  FinalController* final_ = nullptr;
  QWidget* hls_ = nullptr;
};

TEST_F(HlsWindowTest, RaisingTheHueCurveAtGreenTurnsOnlyTheGreensAndTheResetUndoesIt) {
  ASSERT_TRUE(hls_->isVisible());
  const std::vector<QPoint> greens = PixelsOfHue([](double h) { return h > 125 && h < 145; });
  const std::vector<QPoint> reds = PixelsOfHue([](double h) { return h > 350 || h < 15; });
  ASSERT_GT(greens.size(), 100u);
  ASSERT_GT(reds.size(), 20u);
  const Bitmap24 before = final_->FinalImage().view;
  // The histogram was counted for the open window.
  const QImage histogram = Find<QWidget>("HueHistoImage")->grab().toImage();
  int bars = 0;
  for (int x = 0; x < histogram.width(); ++x)
    bars += histogram.pixelColor(x, histogram.height() - 1) == QColor(Qt::black);
  EXPECT_GT(bars, 50);

  // The point at 135 dragged up to 10: a shift of 40, twice over, for hues near 135.
  auto* graph = Find<CurveEditor>("Huegraph");
  QTest::mousePress(graph, Qt::LeftButton, {}, graph->ToWidget({135, 50}).toPoint());
  QTest::mouseMove(graph, graph->ToWidget({135, 30}).toPoint());
  QTest::mouseMove(graph, graph->ToWidget({135, 10}).toPoint());
  QTest::mouseRelease(graph, Qt::LeftButton, {}, graph->ToWidget({135, 10}).toPoint());
  size_t turned = 0;
  for (QPoint p : greens) turned += Change(before, p) > 8;
  EXPECT_GT(turned, greens.size() * 9 / 10);
  for (QPoint p : reds) ASSERT_LE(Change(before, p), 1) << p.x() << "," << p.y();
  Screenshot(hls_, "hls_window.png");
  Screenshot(window_.get(), "final_page_hls.png");

  Button("resethslbutton")->click();
  for (QPoint p : greens) ASSERT_EQ(Change(before, p), 0);
}

TEST_F(HlsWindowTest, TheMarkerShowsTheHueUnderThePointerAndARightPressAddsAPointThere) {
  auto* view = Find<ImageView>("RotateImage");
  auto* graph = Find<CurveEditor>("Huegraph");
  auto* marker = Find<QWidget>("huepoint");
  const std::vector<QPoint> greens = PixelsOfHue([](double h) { return h > 100 && h < 110; });
  ASSERT_FALSE(greens.empty());
  const QPoint green = greens.front();
  const double hue = *SourceHue(green.x(), green.y());
  QTest::mouseMove(view, view->ToWidget(green));
  ASSERT_TRUE(marker->isVisible());
  EXPECT_NEAR(marker->geometry().center().x(), graph->ToWidget({hue, 0}).x(), 1.5);
  // Below 100 in every channel: no hue to show. Not at the corner, which QTest reads as "the
  // widget's centre".
  QPoint dark(-1, -1);
  for (int y = 1; y < final_->FinalImage().Height() && dark.x() < 0; ++y)
    for (int x = 1; x < final_->FinalImage().Width() && dark.x() < 0; ++x) {
      const uint16_t* p = session().Wavelets.HiBitImage.Row(y) + 3 * x;
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) dark = {x, y};
    }
  ASSERT_GE(dark.x(), 0);
  QTest::mouseMove(view, view->ToWidget(dark));
  EXPECT_FALSE(marker->isVisible());
  // While the picture is turned its pixels do not sit over their own hues.
  Find<QDoubleSpinBox>("RxSpinEdit4")->setValue(30);
  QTest::mouseMove(view, view->ToWidget(green));
  EXPECT_FALSE(marker->isVisible());
  Find<QDoubleSpinBox>("RxSpinEdit4")->setValue(0);

  // The right press puts a point at that hue, which the next drag takes hold of there.
  const Bitmap24 before = final_->FinalImage().view;
  QTest::mouseClick(view, Qt::RightButton, {}, view->ToWidget(green));
  const QPoint point = graph->ToWidget({hue, 50}).toPoint();
  QTest::mousePress(graph, Qt::LeftButton, {}, point);
  QTest::mouseMove(graph, graph->ToWidget({hue, 0}).toPoint());
  QTest::mouseRelease(graph, Qt::LeftButton, {}, graph->ToWidget({hue, 0}).toPoint());
  EXPECT_GT(Change(before, green), 8);
  Screenshot(hls_, "hls_window_inserted.png");
}

TEST_F(HlsWindowTest, TheOverviewOutlinesThePartTheScrollBoxShows) {
  auto* box = Find<QScrollArea>("EventScrollBox1");
  auto* overview = Find<FinalOverview>("Overview");
  box->setFixedSize(100, 80);
  QCoreApplication::processEvents();
  const QRect area = overview->PictureArea();
  ASSERT_FALSE(area.isEmpty());
  const double r = double(area.width()) / final_->FinalImage().Width();
  const QRect start = overview->Outline();
  EXPECT_EQ(start.topLeft(), area.topLeft());
  EXPECT_NEAR(start.width(), box->viewport()->width() * r, 2);
  box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
  const QRect end = overview->Outline();
  EXPECT_NEAR(end.right(), area.right(), 1);
  EXPECT_NEAR(end.bottom(), area.bottom(), 1);
  EXPECT_NEAR(end.width(), start.width(), 1);
  EXPECT_NEAR(end.height(), start.height(), 1);
  Screenshot(window_.get(), "final_page_overview.png");
}

}  // namespace
}  // namespace kalvinor
