// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pieces for several alignment points: the point list and zones of the points
// window, the per-point part of the stack graph, LimitStack, the stack-area view and the
// multi-point stack options, driven through the real window on a small aligned lunar series.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app_test_support.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/multialign_window.h"
#include "app/point_stack_graph.h"
#include "app/points_controller.h"
#include "app/stack_controller.h"
#include "app/stack_graph.h"
#include "app/zone_borders.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Distance of p from the perpendicular bisector of a and b, signed by the side.
double BisectorSide(QPointF p, QPointF a, QPointF b) {
  // Projects p minus the midpoint onto the direction a to b and divides by its length. For a
  // (0,0), b (2,0) and p (1,5), the midpoint is (1,0) and the result is 0, so p lies on the
  // bisector.
  const QPointF d = b - a, m = (a + b) / 2;
  return ((p - m).x() * d.x() + (p - m).y() * d.y()) / std::hypot(d.x(), d.y());
}

class MultiPointWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // The settings folder and the temporary points file are removed so that no earlier run's
    // settings or points reach this series.
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    std::filesystem::remove(TemporaryPointsFile());
    // Six frames of the synthetic lunar series, made with a fixed seed so that every run gets the
    // same frames.
    window_ = OpenLunarSeries(dir_, 6, "--seed 3 --blur-max 0.8 --noise 1");
    ASSERT_NE(window_, nullptr);
    // Alignment method 1 is chosen before the clicks so that clicks on the preview place alignment
    // points.
    Button("Alignmethod_1")->click();
    for (const QPoint& at : {QPoint(100, 110), QPoint(210, 140)}) {
      auto* preview = Find<ImageView>("PreviewImage");
      // The points are given in image coordinates and converted to widget coordinates, so they
      // land on image pixels (100,110) and (210,140) whatever the view's scale.
      const QPoint c = preview->ToWidget(at);
      // The mouse is moved to the spot before clicking, so the view sees the cursor there when the
      // click arrives.
      QTest::mouseMove(preview, c);
      QTest::mouseClick(preview, Qt::LeftButton, {}, c);
    }
    ASSERT_EQ(points().Count(), 2);
    // Every frame stays in, however weak its match.
    if (Button("Misalignwarning")->isChecked()) Button("Misalignwarning")->click();
    Button("Alignbutton")->click();
    ASSERT_TRUE(window_->points()->MultiPointAligned());
    auto* preview = Find<QSlider>("PreviewSlider");
    // The slider is set to its maximum before setting the limit, so the limit keeps every frame.
    preview->setValue(preview->maximum());  // the limit keeps every frame
    Button("Setlimitbutton")->click();
    Button("Optimizebutton")->click();
    // Optimizing has to finish before any test starts, because the stack page works on the
    // optimized tables.
    ASSERT_EQ(session().Progress.Status, ProgStatus::Optimized);
  }

  AlignPointSet& points() { return window_->bench().points; }
  StackOptions& options() { return window_->stackOptions(); }
  MultialignWindow* pointsWindow() { return window_->points()->pointsWindow(); }
  // Switches page through the window's own tab handler, then checks that the page actually
  // changed.
  void OpenStackPage() {
    window_->TabpagesChange(kStackPage);
    ASSERT_EQ(window_->CurrentPage(), kStackPage);
  }
};

TEST_F(MultiPointWindowTest, PointListChecksEnableThePointsAndTheZonesFollow) {
  Button("Alignmentpointswindowbutton")->click();
  ASSERT_TRUE(pointsWindow()->isVisible());
  QListWidget* list = pointsWindow()->pointList();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), "Point 2");
  // List rows count from 0 while points count from 1, so row 1 is point 2.
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

  // The zones over the preview: one border, the bisector of the two points.
  Button("Alignmentzones")->click();
  const std::vector<QLineF> zones = Find<ImageView>("PreviewImage")->Marks().zones;
  ASSERT_FALSE(zones.empty());
  for (const QLineF& z : zones)
    for (QPointF end : {z.p1(), z.p2()})
      EXPECT_NEAR(BisectorSide(end, QPointF(100, 110), QPointF(210, 140)), 0.0, 1e-6);
  window_->TabpagesChange(kAlignPage);
  EXPECT_TRUE(Screenshot(window_.get(), "align-page-zones.png"));
  EXPECT_TRUE(Screenshot(pointsWindow(), "multialign-window-list.png"));

  // The zones over the stack need two enabled points.
  OpenStackPage();
  Button("Stackbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  auto* stacked = Find<ImageView>("Stackimage");
  Button("Alignmentpoints")->click();
  EXPECT_FALSE(stacked->Marks().zones.empty());
  EXPECT_TRUE(Screenshot(window_.get(), "stack-page-zones.png"));
  // Unchecking row 1 disables point 2 alone and leaves point 1 enabled.
  list->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(points().Point(1).PointEnabled);
  EXPECT_FALSE(points().Point(2).PointEnabled);
  // With a single enabled point the stack shows no zones; checking the row again brings them back.
  EXPECT_TRUE(stacked->Marks().zones.empty());
  list->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(points().Point(2).PointEnabled);
  EXPECT_FALSE(stacked->Marks().zones.empty());
}

TEST_F(MultiPointWindowTest, ResetPointsAsksFirstThenGivesEveryPointThoseOfPointOne) {
  for (int f = 0; f < session().Source.FrameCount; ++f) {
    // Gives point 2 known offsets in every frame, 5 + f and -3, so a change by the reset can be
    // seen.
    session().Tables.Frames[f].Entries[2].X = 5 + f;
    session().Tables.Frames[f].Entries[2].Y = -3;
  }
  NextMessage refuse;
  refuse.Answer("No");
  pointsWindow()->reset()->click();
  EXPECT_EQ(refuse.title, "Reset alignment ");
  EXPECT_EQ(refuse.text,
            "This will reset all alignmentpoints to the initial values for alignmentpoint 1");
  // Frame 1 still holds 5 + 1 = 6, so refusing left the table unchanged.
  EXPECT_EQ(session().Tables.Frames[1].Entries[2].X, 6);

  NextMessage accept;
  accept.Answer("Yes");
  pointsWindow()->reset()->click();
  for (int f = 0; f < session().Source.FrameCount; ++f) {
    const auto& e = session().Tables.Frames[f].Entries;
    // After accepting, point 2 holds point 1's offsets in every frame.
    EXPECT_EQ(e[2].X, e[1].X) << f;
    EXPECT_EQ(e[2].Y, e[1].Y) << f;
  }
}

TEST_F(MultiPointWindowTest, PointSlidersSetThePointsOwnCutsAndComeBackPerPoint) {
  OpenStackPage();
  Button("Stackbutton")->click();  // the points' boxes are drawn on the stack
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  Button("Showstackgraph")->click();
  PointStackGraph* graph = window_->stacker()->pointGraph();
  ASSERT_TRUE(graph->Panel()->isVisible());
  EXPECT_EQ(graph->Chart()->objectName(), "Chart10");
  QSpinBox* spin = graph->PointSpin();
  // The spin box spans the two points and starts at the last one.
  EXPECT_EQ(spin->maximum(), 2);
  EXPECT_EQ(spin->value(), 2);

  spin->setValue(1);
  const PointSeries& series = graph->Series();
  const int n = static_cast<int>(series.quality.size());
  ASSERT_GE(n, 2);
  // Checked through reverse iterators, the qualities run from highest to lowest.
  EXPECT_TRUE(std::is_sorted(series.quality.rbegin(), series.quality.rend()));
  EXPECT_EQ(graph->QualitySlider()->maximum(), n - 1);
  const double maxD = *std::max_element(series.difference.begin(), series.difference.end());
  ASSERT_GT(maxD, 0);

  graph->QualitySlider()->setValue(0);
  graph->DifferenceSlider()->setValue(500);
  const PointCut& cut = options().Points[1];
  // Quality position 0 takes the cut from the first, highest quality.
  EXPECT_FLOAT_EQ(cut.QualityCut, static_cast<float>(series.quality[0]));
  // Difference position 500 takes half the largest difference as its cut.
  EXPECT_FLOAT_EQ(cut.DifferenceCut, static_cast<float>(maxD * 0.5));
  EXPECT_EQ(cut.QualityPos, 0);
  EXPECT_EQ(cut.DifferencePos, 500);
  EXPECT_EQ(graph->QualityMarkerX(), 0);
  EXPECT_NEAR(graph->DifferenceMarkerY(), maxD * 0.5, 1e-4);
  EXPECT_TRUE(Find<QLabel>("Stackframelabel")->text().startsWith("Frames to stack:"));
  // The point's box is 64 pixels square, centred on (100,110) and moved by the stack's largest
  // shifts.
  EXPECT_EQ(
      Find<ImageView>("Stackimage")->Marks().pointBox,
      QRect(100 - 32 + session().Stack.ShiftMaxX, 110 - 32 + session().Stack.ShiftMaxY, 64, 64));

  // Point 2 keeps its own positions; point 1's come back with it.
  spin->setValue(2);
  // Point 2 shows its own stored difference position, not the 500 just set for point 1.
  EXPECT_EQ(graph->DifferenceSlider()->value(), options().Points[2].DifferencePos);
  EXPECT_NE(graph->DifferenceSlider()->value(), 500);
  spin->setValue(1);
  EXPECT_EQ(graph->QualitySlider()->value(), 0);
  EXPECT_EQ(graph->DifferenceSlider()->value(), 500);

  // A point left out of the stack says so, and its box is crossed out.
  window_->points()->ShowPointsWindow();
  // Unchecking row 0 leaves point 1, the point shown in the graph, out of the stack.
  pointsWindow()->pointList()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(Find<QLabel>("DisabledApoint")->isVisible());
  EXPECT_TRUE(Find<ImageView>("Stackimage")->Marks().pointBoxCrossed);
  EXPECT_TRUE(Screenshot(window_->stacker()->graph()->Window(), "stack-graph-points.png"));
  EXPECT_TRUE(Screenshot(window_.get(), "stack-page-point-box.png"));
}

TEST_F(MultiPointWindowTest, LimitStackMovesTheSliderAndEveryPointFollows) {
  OpenStackPage();
  auto* slider = Find<QSlider>("StackSlider");
  auto* limit = Find<QSpinBox>("LimitStack");
  ASSERT_GE(slider->maximum(), 2);
  // The limit box's maximum follows the slider's maximum but never falls below 1.
  EXPECT_EQ(limit->maximum(), std::max(1, slider->maximum()));
  EXPECT_EQ(limit->value(), slider->value());

  // Both points need at least two qualities so that index 1, used below, exists.
  for (int p = 1; p <= 2; ++p)
    ASSERT_GE(BuildPointSeries(session(), options(), p).quality.size(), 2u);
  limit->setValue(1);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(options().StackSlider_Value, 1);
  for (int p = 1; p <= 2; ++p) {
    // Setting the limit moves every point's quality position and stack size to it, and each cut is
    // the quality at that index in its own series.
    EXPECT_EQ(options().Points[p].QualityPos, 1) << p;
    EXPECT_EQ(options().Points[p].StackSize, 1) << p;
    const PointSeries series = BuildPointSeries(session(), options(), p);
    EXPECT_FLOAT_EQ(options().Points[p].QualityCut, static_cast<float>(series.quality[1])) << p;
  }
  // Position 1 is read as two frames, positions 0 and 1.
  EXPECT_EQ(Find<QLabel>("Panel3")->text(), "Stacksize :2 Frames");

  // Letting go of the slider does the same for its own position.
  slider->setValue(slider->maximum());
  EXPECT_EQ(limit->value(), slider->maximum());
  emit slider->sliderReleased();
  for (int p = 1; p <= 2; ++p) {
    const int own = static_cast<int>(BuildPointSeries(session(), options(), p).quality.size()) - 1;
    // On release each point takes the slider's position bounded by its own last index, but not
    // below 1: a slider maximum of 5 and a series of 4 qualities give 3.
    EXPECT_EQ(options().Points[p].QualityPos, std::min(slider->maximum(), std::max(1, own))) << p;
  }
}

TEST_F(MultiPointWindowTest, StackAreaShowsTheWeightsWithTheEnabledPointsAndLetsGo) {
  OpenStackPage();
  auto* area = Button("Showstackcount");
  // The area button stays disabled until a stack exists.
  EXPECT_FALSE(area->isEnabled());
  Button("Stackbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  ASSERT_TRUE(area->isEnabled());
  // Row 1 is unchecked so that only point 1 is marked on the area view.
  pointsWindow()->pointList()->item(1)->setCheckState(Qt::Unchecked);

  area->click();
  const Bitmap24& grey = window_->stacker()->areaImage();
  ASSERT_EQ(grey.Width(), session().Stack.Stackimage.Width());
  ASSERT_EQ(grey.Height(), session().Stack.Stackimage.Height());
  // The top weight starts at 1, so the scale never divides by less than 1.
  float top = 1;
  for (int y = 0; y < grey.Height(); ++y)
    for (int x = 0; x < grey.Width(); ++x) top = std::max(top, session().Stack.StackWeight[x][y]);
  for (const QPoint at :
       {QPoint(0, 0), QPoint(160, 120), QPoint(grey.Width() - 1, grey.Height() - 1)}) {
    const int expected =
        static_cast<int>(std::lround(session().Stack.StackWeight[at.x()][at.y()] / top * 255));
    EXPECT_EQ(grey.Row(at.y())[3 * at.x()], expected);
    EXPECT_EQ(grey.Row(at.y())[3 * at.x() + 2], expected);
  }
  // Only the enabled point is marked, with its frame count above its box.
  const ImageMarks& marks = Find<ImageView>("Stackimage")->Marks();
  // Only the enabled point is marked; point 2, left out above, is not.
  ASSERT_EQ(marks.points.size(), 1u);
  EXPECT_EQ(marks.points[0].number, 1);
  EXPECT_EQ(marks.points[0].at,
            QPoint(100 + session().Stack.ShiftMaxX, 110 + session().Stack.ShiftMaxY));
  EXPECT_EQ(marks.points[0].above.toInt(), options().Points[1].StackCount);
  EXPECT_GT(options().Points[1].StackCount, 0);
  EXPECT_TRUE(Screenshot(window_.get(), "stack-area.png"));

  // A second click lets go of the area view and removes the point marks.
  area->click();
  EXPECT_TRUE(Find<ImageView>("Stackimage")->Marks().points.empty());
  EXPECT_TRUE(Screenshot(window_.get(), "stack-area-released.png"));
}

TEST_F(MultiPointWindowTest, StackModeAndSeamsReachTheStackOptions) {
  OpenStackPage();
  auto* mode = Find<QComboBox>("Multistackmode");
  auto* seams = Button("Seams");
  auto* widths = Find<QSpinBox>("SeamWidths");
  // A fresh stack page starts in the mode shown as Smooth warp.
  EXPECT_EQ(mode->currentText(), "Smooth warp");
  EXPECT_EQ(widths->minimum(), 1);
  EXPECT_EQ(widths->maximum(), 50);
  // FastStack and Seams stay disabled until a zone mode is chosen.
  EXPECT_FALSE(Button("FastStack")->isEnabled());  // zones only
  EXPECT_FALSE(seams->isEnabled());
  EXPECT_FALSE(Button("Macorrect")->isVisible());

  mode->setFocus();
  // The Down key moves the mode to the next item, kNearestZones, which enables FastStack.
  QTest::keyClick(mode, Qt::Key_Down);
  EXPECT_EQ(options().Multistackmode_ItemIndex, kNearestZones);
  EXPECT_TRUE(Button("FastStack")->isEnabled());
  // The seam widths stay disabled until Seams is checked.
  EXPECT_FALSE(widths->isEnabled());
  seams->click();
  EXPECT_TRUE(options().Seams_Checked);
  EXPECT_TRUE(widths->isEnabled());
  widths->setValue(12);
  // The width reaches the stored settings as soon as it changes.
  EXPECT_EQ(window_->settings().SeamWidths_Value, 12);
  Button("FastStack")->click();
  // After the FastStack click, FastStack is unchecked and Macorrect is checked.
  EXPECT_FALSE(options().FastStack_Checked);
  EXPECT_TRUE(options().Macorrect_Checked);
  EXPECT_TRUE(
      Screenshot(Find<QWidget>("Multialignpointstacklabel"), "stack-page-multi-options.png"));
}

// Points off the picture, or on one another, are left out of the zones instead of breaking
// them; fewer than two leave no border.
TEST(ZoneBorders, StrayPointsAreLeftOut) {
  // Two points 20 pixels apart on a 40x20 picture give their bisector, the vertical line x = 20.
  const std::vector<QLineF> plain = ZoneBorders({QPoint(10, 10), QPoint(30, 10)}, 40, 20);
  ASSERT_FALSE(plain.empty());
  for (const QLineF& z : plain) {
    EXPECT_NEAR(z.x1(), 20, 1e-6);
    EXPECT_NEAR(z.x2(), 20, 1e-6);
  }
  const struct {
    std::vector<QPoint> points;
    bool borders;
  } cases[] = {
      {{QPoint(10, 10), QPoint(30, 10), QPoint(10, 10)}, true},
      {{QPoint(10, 10), QPoint(30, 10), QPoint(-5, 3), QPoint(400, 10), QPoint(20, 20)}, true},
      {{QPoint(10, 10)}, false},
      {{QPoint(10, 10), QPoint(10, 10)}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const std::vector<QLineF> zones = ZoneBorders(c.points, 40, 20);
    EXPECT_EQ(!zones.empty(), c.borders) << c.points.size();
    if (c.borders) {
      EXPECT_EQ(zones.size(), plain.size()) << c.points.size();
    }
  }
}

}  // namespace
}  // namespace kalvinor
