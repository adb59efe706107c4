// SPDX-License-Identifier: GPL-3.0-or-later
// The Align page around a run through the real window: the halt window, the ranks' quality
// chart with its pointer, the align slider, the reference-frame count a new source allows, the
// interlaced choice's refusal at the stack, and the developer controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChart>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "app/align_controller.h"
#include "app_test_support.h"
#include "app/halt_window.h"
#include "app/points_controller.h"
#include "app/quality_chart.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

class AlignRanksWindowTest : public WindowTest {
 protected:
  // Each test starts from default settings, with none saved by an earlier window.
  void SetUp() override { QDir(QString::fromStdString(ConfigDir())).removeRecursively(); }

  // A lunar series opened with its feature chosen in the middle.
  void OpenWithFeature(int frames) {
    // The series is made from seed 3, so every test that opens it sees the same frames.
    window_ = OpenLunarSeries(dir_, frames, "--seed 3");
    ASSERT_TRUE(window_);
    // Every frame stays in, however weak its match: no question stops the run.
    if (Find<QAbstractButton>("Misalignwarning")->isChecked())
      Find<QAbstractButton>("Misalignwarning")->click();
    // The feature is chosen at the frame's centre; the move comes first so the hover outline is
    // placed, as it would be for a real click.
    auto* preview = Find<ImageView>("PreviewImage");
    const QPoint centre = preview->ToWidget(QPoint(160, 120));
    QTest::mouseMove(preview, centre);
    QTest::mouseClick(preview, Qt::LeftButton, {}, centre);
    // Align is enabled only once the feature is set, which confirms the click was taken.
    ASSERT_TRUE(Find<QAbstractButton>("Alignbutton")->isEnabled());
  }
};

TEST_F(AlignRanksWindowTest, TheHaltWindowStandsBesideTheRunAndItsButtonStopsIt) {
  OpenWithFeature(30);
  auto* halt = Find<HaltWindow>("Haltwindow");
  EXPECT_FALSE(halt->isVisible());
  bool shownWhileRunning = false;
  // The run lets the window breathe before its first frame; the press lands there.
  QTimer::singleShot(0, halt, [&] {
    shownWhileRunning = halt->isVisible();
    EXPECT_TRUE(Screenshot(halt, "halt_window.png"));
    // Pressing the halt button from inside the run's own event processing stops the run.
    halt->findChild<QPushButton*>("HaltRegister")->click();
  });
  // The click returns only when the run has ended, so the checks below see its final state.
  Find<QAbstractButton>("Alignbutton")->click();
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_EQ(halt->button()->text(), "Прервать");
  // A halted run leaves nothing aligned and no ranks, so the limit button stays disabled while
  // Align can be pressed again.
  EXPECT_EQ(session().Progress.Status, ProgStatus::Nothing);
  EXPECT_FALSE(session().Tables.RankedView);
  EXPECT_FALSE(session().Run.AligningActive);
  EXPECT_FALSE(halt->isVisible());
  EXPECT_TRUE(Find<QAbstractButton>("Alignbutton")->isEnabled());
  EXPECT_FALSE(Find<QAbstractButton>("Setlimitbutton")->isEnabled());

  // Nothing is left raised: the next run completes.
  Find<QAbstractButton>("Alignbutton")->click();
  EXPECT_EQ(session().Progress.Status, ProgStatus::Aligned);
}

TEST_F(AlignRanksWindowTest, QualityChartAndAlignSliderFollowTheRanks) {
  OpenWithFeature(12);
  auto* chart = Find<QualityChart>("Chart8");
  auto* ranks = Find<QSlider>("AlignSlider");
  // The chart and the align slider stay hidden until a run has produced ranks.
  EXPECT_FALSE(chart->isVisible());
  EXPECT_FALSE(ranks->isVisible());
  Find<QAbstractButton>("Alignbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Aligned);
  auto* zoom = Find<QLabel>("Zoomwindow");  // the area aligned, shown while the run went on
  // The zoom keeps a 255 x 255 picture of the aligned area but is hidden once the run is over.
  EXPECT_EQ(zoom->pixmap().size(), QSize(255, 255));
  EXPECT_FALSE(zoom->isVisible());
  ASSERT_TRUE(chart->isVisible());
  ASSERT_TRUE(ranks->isVisible());
  const int included = session().Tables.IncludedCount;
  // The slider covers the ranks of the included frames, from 0 to one less than their count.
  EXPECT_EQ(ranks->maximum(), included - 1);

  // The grades fall from the best, which is 1.
  const QList<QPointF> grades = chart->Grades()->points();
  ASSERT_EQ(grades.size(), included);
  EXPECT_DOUBLE_EQ(grades.front().y(), 1.0);
  // Grades never rise from one rank to the next.
  for (int r = 1; r < grades.size(); ++r) EXPECT_LE(grades[r].y(), grades[r - 1].y()) << r;

  // The pointer and the title follow the preview's rank.
  auto* preview = Find<QSlider>("PreviewSlider");
  // After a run the preview slider counts ranks, so 3 means the fourth best frame.
  preview->setValue(3);
  EXPECT_DOUBLE_EQ(chart->PointerRank(), 3);
  const std::string title = chart->chart()->title().toStdString();
  const int third = session().Tables.Ranks[3].Frame;
  // The title names the frame counting from one, so if rank 3 held frame index 7 it would read
  // "Frame 8 Quality =".
  EXPECT_EQ(title.rfind("Frame " + std::to_string(third + 1) + " Quality =", 0), 0u) << title;
  EXPECT_TRUE(Screenshot(window_.get(), "align_page_quality_chart.png"));

  // The align slider reads the frame of its rank into the preview, as the preview slider does.
  const Bitmap24 rankThree = session().Frame.WorkingBitmap;
  // The preview is moved off rank 3 first, so the align slider has to read the frame again.
  preview->setValue(0);
  ranks->setValue(3);
  const Bitmap24& shown = session().Frame.WorkingBitmap;
  ASSERT_EQ(shown.Width(), rankThree.Width());
  EXPECT_TRUE(
      std::equal(shown.Data(), shown.Data() + shown.Stride() * shown.Height(), rankThree.Data()));
  EXPECT_EQ(Find<QLabel>("Panel2")->text().toStdString(),
            "Processing bitmap :" + std::to_string(third));
  EXPECT_TRUE(window_->windowTitle().startsWith("Kalvinor processing : "));
  EXPECT_TRUE(Find<QLabel>("Framelabel")->text().endsWith(QString("frame %1").arg(third + 1)));

  // The limit narrows it to the ranks kept.
  preview->setValue(5);
  // The limit is taken from the preview's rank; the slider and the chart then stop at the ranks
  // kept, ranks 0 to FrameLimit.
  Find<QAbstractButton>("Setlimitbutton")->click();
  const int kept = window_->bench().ranking.FrameLimit;
  EXPECT_EQ(ranks->maximum(), kept);
  EXPECT_EQ(chart->Grades()->count(), kept + 1);

  // Another source has no grades yet.
  ASSERT_TRUE(
      window_->sources()->OpenFiles({QString::fromStdString(dir_.File("lunar/frame_0000.png")),
                                     QString::fromStdString(dir_.File("lunar/frame_0001.png")),
                                     QString::fromStdString(dir_.File("lunar/frame_0002.png"))},
                                    false));
  // A new source has no ranks, so both widgets are hidden again.
  EXPECT_FALSE(chart->isVisible());
  EXPECT_FALSE(ranks->isVisible());
}

TEST_F(AlignRanksWindowTest, EachPointsAlignmentShowsItsOwnAreaInTheZoomWindow) {
  window_ = OpenLunarSeries(dir_, 6, "--seed 3 --blur-max 0.8 --noise 1");
  ASSERT_TRUE(window_);
  // The second alignment method takes each click as a further alignment point.
  Find<QAbstractButton>("Alignmethod_1")->click();
  auto* preview = Find<ImageView>("PreviewImage");
  for (const QPoint& at : {QPoint(100, 110), QPoint(210, 140)}) {
    const QPoint c = preview->ToWidget(at);
    QTest::mouseMove(preview, c);
    QTest::mouseClick(preview, Qt::LeftButton, {}, c);
  }
  ASSERT_EQ(window_->bench().points.Count(), 2);
  if (Find<QAbstractButton>("Misalignwarning")->isChecked())
    Find<QAbstractButton>("Misalignwarning")->click();
  // Each zoom the points controller emits carries the area's picture and a window title.
  QSignalSpy zooms(window_->points(), &PointsController::PointZoom);
  Find<QAbstractButton>("Alignbutton")->click();
  ASSERT_TRUE(window_->points()->MultiPointAligned());
  // The last point first, then the first, then the run is over.
  ASSERT_EQ(zooms.count(), 3);
  EXPECT_EQ(zooms[0][1].toString(), "Зона совмещ.   2");
  EXPECT_EQ(zooms[1][1].toString(), "Зона совмещ.   1");
  EXPECT_EQ(zooms[2][1].toString(), "Zoom");
  const QImage second = zooms[0][0].value<QPixmap>().toImage();
  const QImage first = zooms[1][0].value<QPixmap>().toImage();
  EXPECT_EQ(first.size(), QSize(255, 255));
  // The two points lie in different places, so their areas differ.
  EXPECT_NE(first, second);
  EXPECT_TRUE(zooms[2][0].value<QPixmap>().isNull());
  auto* zoom = Find<QLabel>("Zoomwindow");
  EXPECT_EQ(zoom->windowTitle(), "Zoom");
  // The null picture only resets the title: the window keeps the first point's area.
  EXPECT_EQ(zoom->pixmap().toImage(), first);
  EXPECT_TRUE(Screenshot(zoom, "point_zoom.png"));
}

TEST_F(AlignRanksWindowTest, ANewSourceAllowsAtMostHalfItsFramesAsReference) {
  window_ = OpenLunarSeries(dir_, 12, "--seed 3");
  ASSERT_TRUE(window_);
  EXPECT_EQ(window_->bench().ranking.Refframes_Value, 5);  // half of the last index, 11
  // The same count appears on the Optimize page's spin box.
  window_->ShowPage(kOptimizePage);
  EXPECT_EQ(Find<QSpinBox>("Refframes")->value(), 5);
}

TEST_F(AlignRanksWindowTest, InterlacedFramesAlignButTheStackRefusesThemWithAMessage) {
  // The callback turns on the interlaced choice before the run; its tooltip already says it is not
  // available.
  window_ = OpenAlignedWindow(dir_, "--frames 12 --size 320x240 --seed 4", QPoint(160, 120),
                              [](MainWindow& w) {
                                auto* box = w.findChild<QAbstractButton*>("interlaced");
                                EXPECT_TRUE(box->toolTip().contains("not available"));
                                box->click();
                              });
  ASSERT_TRUE(window_);
  // The page is switched through TabpagesChange, and the window must end up on the Stack page.
  window_->TabpagesChange(kStackPage);
  ASSERT_EQ(window_->CurrentPage(), kStackPage);
  NextMessage refusal;
  // Armed before the click, since the refusal is a modal box.
  refusal.Answer("OK");
  Find<QAbstractButton>("Stackbutton")->click();
  EXPECT_EQ(refusal.title, "Stacking");
  EXPECT_EQ(refusal.text, "Interlaced stacking is not available in this version");
  // A refused stack leaves the progress short of stacked and the stack image empty.
  EXPECT_NE(session().Progress.Status, ProgStatus::Stacked);
  EXPECT_EQ(session().Stack.Stackimage.Width(), 0);
}

TEST_F(AlignRanksWindowTest, DeveloperModeShowsTheGradientControls) {
  window_ = OpenLunarSeries(dir_, 3, "");
  ASSERT_TRUE(window_);
  window_->ShowPage(kAlignPage);
  // The quality filter page is made current, since widgets on a hidden tab would not be visible
  // either way.
  Find<QTabWidget>("glPageControl1")->setCurrentWidget(Find<QWidget>("QualityFilterPage"));
  const char* const controls[] = {"FOMlabel", "FOMspin", "Pix1", "Pix2"};
  for (const char* name : controls) EXPECT_FALSE(Find<QWidget>(name)->isVisible()) << name;
  // Ctrl+Shift+A turns developer mode on, which shows the gradient controls but leaves Pix3
  // hidden.
  QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  for (const char* name : controls) EXPECT_TRUE(Find<QWidget>(name)->isVisible()) << name;
  EXPECT_FALSE(Find<QWidget>("Pix3")->isVisible());
  EXPECT_TRUE(Screenshot(Find<QWidget>("glPageControl1"), "developer_quality_controls.png"));
  // The same keys turn developer mode off again.
  QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  for (const char* name : controls) EXPECT_FALSE(Find<QWidget>(name)->isVisible()) << name;
}

}  // namespace
}  // namespace kalvinor
