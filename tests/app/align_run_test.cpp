// SPDX-License-Identifier: GPL-3.0-or-later
// The Align and Limit buttons on a SER source, through the real window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QTabBar>
#include <QTest>

#include "app_test_support.h"
#include "app/align_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/registration_graphs.h"
#include "app/source_controller.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

TEST(AlignRun, SerIsAlignedRankedAndLimitedFromTheButtons) {
  // Removing the config folder starts the window from first-start settings, so a box size or
  // window choice stored by an earlier run cannot change the outcome.
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  // The sample maker writes a 16-frame 192x160 SER into dir/ser; the test stops here if it fails,
  // since every later step needs that source.
  ASSERT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " ser " + dir.File("ser") +
                       " --frames 16 --size 192x160 --blur-max 2.5"),
            0);
  MainWindow window({});
  window.FormCreate();
  window.show();
  window.findChild<QAbstractButton*>("FFTsizeGroup_2")->click();  // a 128 box
  ASSERT_TRUE(
      window.sources()->OpenFiles({QString::fromStdString(dir.File("ser/sequence.ser"))}, false));
  auto* preview = window.findChild<ImageView*>("PreviewImage");
  // Point (96, 80) is the centre of the 192x160 frame in image coordinates, mapped to the preview
  // widget's coordinates before the click.
  const QPoint centre = preview->ToWidget(QPoint(96, 80));
  QTest::mouseMove(preview, centre);
  QTest::mouseClick(preview, Qt::LeftButton, {}, centre);
  Session& s = window.session();
  ASSERT_EQ(s.Progress.Status, ProgStatus::FeatureChosen);
  window.findChild<QAbstractButton*>("ShowGraphbox")->setChecked(true);

  auto* align = window.findChild<QAbstractButton*>("Alignbutton");
  ASSERT_TRUE(align->isEnabled());
  align->click();
  EXPECT_EQ(s.Progress.Status, ProgStatus::Aligned);
  EXPECT_TRUE(s.Tables.RankedView);
  // The ranks must run from highest value to lowest: each of the 15 neighbouring pairs is
  // compared, and a failure prints its r.
  for (int r = 1; r < 16; ++r) EXPECT_GE(s.Tables.Ranks[r - 1].Value, s.Tables.Ranks[r].Value) << r;
  // The sharpest frame of the sequence (frame 0, no blur) ranks first.
  EXPECT_EQ(s.Tables.Ranks[0].Frame, 0);
  auto* limit = window.findChild<QAbstractButton*>("Setlimitbutton");
  ASSERT_TRUE(limit->isEnabled());
  EXPECT_TRUE(Screenshot(&window, "align-run-ranked.png"));
  // The quality graph is grabbed only when a widget named Registration2 exists; if it is absent,
  // the test does not fail.
  if (QWidget* graph = window.findChild<QWidget*>("Registration2")) {
    EXPECT_TRUE(Screenshot(graph, "align-run-quality-graph.png"));
  }

  // Setting the limit makes the stack page the furthest page allowed, moves the step to LimitSet
  // and shows the Optimize tab.
  limit->click();
  EXPECT_EQ(s.Progress.PageLimit, kStackPage);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::LimitSet);
  EXPECT_EQ(window.findChild<QTabBar*>("Tabpages")->currentIndex(), kOptimizePage);
}

}  // namespace
}  // namespace kalvinor
