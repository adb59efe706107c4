// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-point alignment through the real window: placing, removing, suggesting, saving and
// loading points, and the Align button's run once per point.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "app_test_support.h"
#include "app/align_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/multialign_window.h"
#include "app/optimize_controller.h"
#include "app/points_controller.h"
#include "app/source_controller.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Each test starts from a four-frame lunar series with multi-point alignment chosen, so the points
// window is open and the grid and the preview can be inspected directly.
class PointsControllerTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    // Leaving multi-point mode writes the placed points to this file, and choosing the mode again
    // reads them back. A file left by an earlier test would therefore seed this test's point set.
    std::filesystem::remove(TemporaryPointsFile());
    window_ = OpenLunarSeries(dir_, 4, "--seed 2");
    ASSERT_NE(window_, nullptr);
    preview_ = window_->findChild<ImageView*>("PreviewImage");
    Button("Alignmethod_1")->click();
    grid_ = window_->findChild<QTableWidget*>("StringGrid1");
  }

  AlignPointSet& points() { return window_->points()->points(); }
  // Positions are given in frame pixels, and ToWidget maps them onto the preview widget. The mouse
  // is moved there before the press, so the view gets the same position a real pointer would give.
  void Click(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = preview_->ToWidget(QPoint(x, y));
    QTest::mouseMove(preview_, at);
    QTest::mouseClick(preview_, button, {}, at);
  }
  // Lists the points in the order the set holds them, so deletions and loads can be compared
  // against a plain list.
  std::vector<std::pair<int, int>> Placed() {
    std::vector<std::pair<int, int>> out;
    for (const AlignPoint& p : points().Points) out.emplace_back(p.PointX, p.PointY);
    return out;
  }
  // Reads the displayed text. The item must exist, so callers rely on the row count being known
  // first.
  QString Cell(int row, int column) { return grid_->item(row, column)->text(); }

  ImageView* preview_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

using Positions = std::vector<std::pair<int, int>>;

TEST_F(PointsControllerTest, ClicksPlacePointsThatTheGridListsAndThePreviewDraws) {
  EXPECT_TRUE(window_->points()->pointsWindow()->isVisible());
  EXPECT_EQ(grid_->rowCount(), 0);
  // Three left clicks place three points with the default 64-pixel box. The grid's columns are
  // number, x, y and box size, checked here on the second row.
  Click(100, 110);
  Click(200, 120);
  Click(160, 170);
  EXPECT_EQ(Placed(), (Positions{{100, 110}, {200, 120}, {160, 170}}));
  ASSERT_EQ(grid_->rowCount(), 3);
  EXPECT_EQ(Cell(1, 0), "2");
  EXPECT_EQ(Cell(1, 1), "200");
  EXPECT_EQ(Cell(1, 2), "120");
  EXPECT_EQ(Cell(1, 3), "64");
  EXPECT_EQ(window_->findChild<QLabel*>("Alignmentpointslabel")->text(), "Alignmentpoints: 3");
  ASSERT_EQ(preview_->Marks().points.size(), 3u);
  EXPECT_EQ(preview_->Marks().points[2].at, QPoint(160, 170));
  EXPECT_EQ(preview_->Marks().points[2].box, 64);

  // Selecting a grid row marks the matching preview point, and that selected row is what the
  // Delete key then removes.
  grid_->selectRow(1);
  EXPECT_TRUE(preview_->Marks().points[1].selected);
  EXPECT_TRUE(Screenshot(window_.get(), "align-page-points.png"));
  EXPECT_TRUE(Screenshot(window_->points()->pointsWindow(), "multialign-window.png"));

  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(Placed(), (Positions{{100, 110}, {160, 170}}));
  EXPECT_EQ(Cell(1, 0), "2");        // renumbered
  // (104,106) lies 4 pixels from (100,110) on each axis, well within half of the 64-pixel box, so
  // the right click removes that point and leaves one.
  Click(104, 106, Qt::RightButton);  // inside the first point's box
  EXPECT_EQ(Placed(), (Positions{{160, 170}}));
  EXPECT_EQ(window_->findChild<QLabel*>("Alignmentpointslabel")->text(), "Alignmentpoints: 1");
  Click(20, 20, Qt::RightButton);  // near no point
  EXPECT_EQ(points().Count(), 1);
}

// With MaxDist at 60, every suggested point keeps a 64-pixel box, and no two points lie closer
// than 60 pixels on both axes at once.
TEST_F(PointsControllerTest, SuggestedPointsKeepTheirDistanceAndTheBorder) {
  window_->findChild<QSpinBox*>("MaxDist")->setValue(60);
  Button("EstimateBestAlign")->click();
  ASSERT_GT(points().Count(), 1);
  EXPECT_EQ(grid_->rowCount(), points().Count());
  EXPECT_TRUE(Button("Alignbutton")->isEnabled());
  // The margin is half the 64-pixel box plus a 40-pixel border. On the 320x240 frame, centres must
  // fall within 72..248 across and 72..168 down.
  const int margin = 32 + 40;
  for (const AlignPoint& a : points().Points) {
    EXPECT_EQ(a.PointBoxSize, 64);
    EXPECT_TRUE(a.PointX >= margin && a.PointX <= 320 - margin) << a.PointX;
    EXPECT_TRUE(a.PointY >= margin && a.PointY <= 240 - margin) << a.PointY;
    for (const AlignPoint& b : points().Points)
      if (&a != &b) {
        EXPECT_FALSE(std::abs(a.PointX - b.PointX) < 60 && std::abs(a.PointY - b.PointY) < 60);
      }
  }
  Button("ClearAlignmentpoints")->click();
  EXPECT_EQ(grid_->rowCount(), 0);
  EXPECT_TRUE(preview_->Marks().points.empty());
}

TEST_F(PointsControllerTest, SavedPointsLoadBackAndAnOverwriteIsAskedFirst) {
  Click(100, 110);
  Click(200, 120);
  const std::string path = dir_.File("three.KAP");
  ASSERT_TRUE(window_->points()->SavePointsTo(QString::fromStdString(path)));
  Button("ClearAlignmentpoints")->click();
  ASSERT_EQ(points().Count(), 0);
  ASSERT_TRUE(window_->points()->LoadPointsFrom(QString::fromStdString(path)));
  EXPECT_EQ(Placed(), (Positions{{100, 110}, {200, 120}}));
  EXPECT_EQ(grid_->rowCount(), 2);

  // A third point makes the set differ from the saved file, so a second save to the same path must
  // ask first. Answering No makes the save return false. Answering Yes writes the file, as the
  // reload of three points shows.
  Click(160, 170);
  NextMessage refuse;
  refuse.Answer("No");
  EXPECT_FALSE(window_->points()->SavePointsTo(QString::fromStdString(path)));
  EXPECT_EQ(refuse.title, "File exists");
  EXPECT_EQ(refuse.text, " Overwrite existing alignmentpointsettings ?");
  NextMessage accept;
  accept.Answer("Yes");
  EXPECT_TRUE(window_->points()->SavePointsTo(QString::fromStdString(path)));
  Button("ClearAlignmentpoints")->click();
  ASSERT_TRUE(window_->points()->LoadPointsFrom(QString::fromStdString(path)));
  EXPECT_EQ(points().Count(), 3);
}

TEST_F(PointsControllerTest, ABadPointsFileIsRefusedWithAMessageAndChangesNothing) {
  Click(100, 110);
  const char* const files[] = {
      "[Points]\r\nNumber=150\r\n",                                // too many points
      "[Points]\r\nNumber=2\r\nX1=100\r\nY1=100\r\nFFT1=100\r\n",  // no such box
      "[Points]\r\nNumber=2\r\nX1=10\r\nY1=10\r\nFFT1=64\r\n",     // box outside the frame
      "",                                                          // empty
  };
  // Every bad file must be refused with a message, and each refusal must leave untouched the one
  // point placed before the load.
  for (const char* text : files) {
    const std::string path = dir_.File("bad.KAP");
    WriteBytes(path, text);
    NextMessage message;
    message.Answer("OK");
    EXPECT_FALSE(window_->points()->LoadPointsFrom(QString::fromStdString(path))) << text;
    EXPECT_FALSE(message.text.isEmpty()) << text;
    EXPECT_EQ(Placed(), (Positions{{100, 110}})) << text;
  }
}

// Switching back to single-point mode hides the window and empties both the set and the marks, but
// the points go to the temporary file. Choosing multi-point again restores them in order.
TEST_F(PointsControllerTest, LeavingMultiPointKeepsThePointsForTheNextTime) {
  Click(100, 110);
  Click(200, 150);
  Button("Alignmethod_0")->click();
  EXPECT_FALSE(window_->points()->pointsWindow()->isVisible());
  EXPECT_EQ(points().Count(), 0);
  EXPECT_TRUE(preview_->Marks().points.empty());
  EXPECT_TRUE(std::filesystem::exists(TemporaryPointsFile()));
  Button("Alignmethod_1")->click();
  EXPECT_EQ(Placed(), (Positions{{100, 110}, {200, 150}}));
}

// Two points are aligned. A frame that loses one raises a modal box, and the timer clicks its
// Ignore button so the run cannot stall on it.
TEST_F(PointsControllerTest, AlignButtonAlignsEveryPointIntoItsOwnEntry) {
  Click(100, 110);
  Click(200, 150);
  // A frame that loses a point is let go rather than realigned by hand.
  QTimer ignore;
  QObject::connect(&ignore, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      if (auto* button = box->findChild<QAbstractButton*>("Ignore")) button->click();
  });
  ignore.start(100);
  Button("Alignbutton")->click();
  Session& s = window_->session();
  EXPECT_EQ(s.Progress.Status, ProgStatus::Aligned);
  EXPECT_TRUE(Button("Setlimitbutton")->isEnabled());
  EXPECT_TRUE(window_->points()->MultiPointAligned());
  EXPECT_FALSE(window_->points()->progressWindow()->isVisible());
  // Entries 1 and 2 hold each point's results. At least one frame must have a positive quality for
  // some point.
  bool graded = false;
  for (int f = 0; f < s.Source.FrameCount; ++f)
    for (int p = 1; p <= 2; ++p) graded = graded || s.Tables.Frames[f].Entries[p].Q > 0;
  EXPECT_TRUE(graded);
  // Entry 0 ends with point 1's results.
  for (int f = 0; f < s.Source.FrameCount; ++f)
    EXPECT_EQ(s.Tables.Frames[f].Entries[0].X, s.Tables.Frames[f].Entries[1].X);

  // The limit and the optimizer then work point by point.
  Button("Setlimitbutton")->click();
  // Setting the limit enables Optimize. After a multi-point alignment, the optimizer also finishes
  // with the progress window hidden.
  ASSERT_TRUE(Button("Optimizebutton")->isEnabled());
  Button("Optimizebutton")->click();
  EXPECT_EQ(s.Progress.Status, ProgStatus::Optimized);
  EXPECT_FALSE(window_->optimizer()->optimised().empty());
  EXPECT_FALSE(window_->points()->progressWindow()->isVisible());
}

}  // namespace
}  // namespace kalvinor
