// SPDX-License-Identifier: GPL-3.0-or-later
// The Optimize page through the real window: a SER sequence aligned and limited from the Align
// page, then refined by the Optimize button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChart>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>

#include "app_test_support.h"
#include "app/align_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/optimize_controller.h"
#include "app/registration_graphs.h"
#include "app/source_controller.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Frames of the sample sequence drift by a few pixels; entry 0 holds that drift once aligned.
class OptimizeControllerTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenAlignedWindow(
        dir_, "--frames 12 --size 192x160 --blur-max 1.5 --noise 12 --seed 3", QPoint(96, 80));
    ASSERT_TRUE(window_);
    for (int f = 0; f < session().Source.FrameCount; ++f) {
      const AlignEntry& e = session().Tables.Frames[f].Entries[0];
      registered_.emplace_back(e.RegX, e.RegY);
    }
    ASSERT_TRUE(Button("Optimizebutton")->isEnabled());
  }

  QLineSeries* DifferenceSeries() {
    for (QAbstractSeries* series : window_->aligner()->graphs()->FramesChart()->series())
      if (series->name() == "Difference") return static_cast<QLineSeries*>(series);
    return nullptr;
  }

  std::vector<std::pair<int, int>> registered_;  // entry 0 after the align run
};

TEST_F(OptimizeControllerTest, OptimizeButtonBringsDisplacedShiftsBackAndGraphsEachFrame) {
  // Two frames whose registration is put off by a few pixels, with no difference measured
  // there: the optimizer searches from the registration's shift and must find its way back.
  RankingState& ranking = window_->aligner()->ranking();
  ASSERT_GE(ranking.SliderMaximum, 3);
  const int moved[2] = {session().Tables.Ranks[1].Frame, session().Tables.Ranks[2].Frame};
  for (int f : moved) {
    session().Tables.Frames[f].Entries[0].RegX += 3;
    session().Tables.Frames[f].Entries[0].RegY -= 2;
    session().Tables.Frames[f].RegD = 10000000;
  }
  Button("ShowMovementwindow")->click();
  Button("Optimizebutton")->click();

  for (int f : moved) {
    const AlignEntry& e = session().Tables.Frames[f].Entries[0];
    EXPECT_LE(std::abs(e.X - registered_[f].first), 1) << "frame " << f;
    EXPECT_LE(std::abs(e.Y - registered_[f].second), 1) << "frame " << f;
  }
  EXPECT_EQ(session().Progress.Status, ProgStatus::Optimized);
  EXPECT_TRUE(Button("Optimizebutton")->isEnabled());  // the page is usable again

  // Every frame of the limited set that passes the quality ratio was optimised once, and the
  // difference graph has exactly one point for each.
  int passing = 0;
  const float best = session().Tables.Ranks[0].Value;
  for (int r = 0; r <= ranking.SliderMaximum; ++r)
    if (!session().Tables.Frames[session().Tables.Ranks[r].Frame].Ex &&
        session().Tables.Ranks[r].Value / (best + 0.000001f) >= ranking.LimitQualityRatio)
      ++passing;
  const auto& optimised = window_->optimizer()->optimised();
  EXPECT_EQ(static_cast<int>(optimised.size()), passing);
  ASSERT_NE(DifferenceSeries(), nullptr);
  EXPECT_EQ(DifferenceSeries()->count(), passing);
  for (const auto& [frame, point] : optimised)
    EXPECT_EQ(point.d, session().Tables.Frames[frame].Entries[0].D) << frame;

  const QString caption = window_->aligner()->graphs()->FramesWindow()->windowTitle();
  EXPECT_EQ(caption.toStdString(), window_->optimizer()->state().DifferenceCaption);
  // An unmeasured difference among the frames makes the run a restart.
  EXPECT_EQ(caption, " Restarting optimizer ");
  EXPECT_TRUE(window_->findChild<QLabel*>("Panel3")->text().startsWith("Optimizer(n="));
  EXPECT_TRUE(window_->findChild<QLabel*>("Xsumlabel")->text().startsWith("x sum:"));
  EXPECT_EQ(static_cast<int>(window_->optimizer()->state().Movements.size()), passing);

  EXPECT_TRUE(Screenshot(window_.get(), "optimize-page.png"));
  EXPECT_TRUE(
      Screenshot(window_->aligner()->graphs()->FramesWindow(), "optimize-difference-graph.png"));
  EXPECT_TRUE(Screenshot(window_->optimizer()->movementWindow(), "optimize-movements.png"));
}

TEST_F(OptimizeControllerTest, SearchAreaIsWrittenToTheRegistryAsItChanges) {
  auto* area = window_->findChild<QSpinBox*>("SearchArea");
  struct Case {
    int set, shown;  // the spin box holds what is out of range
  } cases[] = {{5, 5}, {10, 10}, {14, 10}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    area->setValue(c.set);
    EXPECT_EQ(area->value(), c.shown);
    IniFile registry(MainWindow::RegistryPath());
    registry.Load();
    EXPECT_EQ(registry.ReadString("Settings", "SearchArea", ""), std::to_string(c.shown));
  }
}

}  // namespace
}  // namespace kalvinor
