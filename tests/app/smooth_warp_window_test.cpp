// SPDX-License-Identifier: GPL-3.0-or-later
// The whole multi-point path through the real window on frames with local distortion: points
// clicked, aligned, limited, optimised (which measures every point), stacked in the smooth
// warp, with the per-point graph open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QSlider>
#include <QTest>

#include <cmath>

#include "app_test_support.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/points_controller.h"
#include "app/stack_controller.h"
#include "app/stack_graph.h"
#include "common/paths.h"
#include "common/source_caption.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

TEST(SmoothWarpWindow, PointsAlignOptimiseAndStackThroughTheField) {
  // Settings an earlier test stored (a colour choice) would ask questions nobody answers here.
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  ASSERT_EQ(
      RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " seeing png16 " + dir.File("seeing") +
                 " --scene lunar --size 320x240 --frames 16 --bits 12 --seed 5 --distortion 1.0"),
      0);
  QStringList files;
  for (int n = 0; n < 16; ++n)
    files << QString::fromStdString(
        dir.File("seeing/frame_00" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".png"));
  auto window = std::make_unique<MainWindow>(QStringList{});
  window->FormCreate();
  window->show();
  const auto button = [&](const char* name) { return window->findChild<QAbstractButton*>(name); };
  button("FFTsizeGroup_1")->click();  // a 64 box
  ASSERT_TRUE(window->sources()->OpenFiles(files, false));
  button("Alignmethod_1")->click();
  auto* preview = window->findChild<ImageView*>("PreviewImage");
  for (const QPoint& at : {QPoint(100, 85), QPoint(160, 85), QPoint(220, 85), QPoint(100, 155),
                           QPoint(160, 155), QPoint(220, 155)}) {
    const QPoint c = preview->ToWidget(at);
    QTest::mouseMove(preview, c);
    QTest::mouseClick(preview, Qt::LeftButton, {}, c);
  }
  AlignPointSet& points = window->bench().points;
  ASSERT_EQ(points.Count(), 6);
  if (button("Misalignwarning")->isChecked()) button("Misalignwarning")->click();
  button("Alignbutton")->click();
  ASSERT_TRUE(window->points()->MultiPointAligned());
  auto* slider = window->findChild<QSlider*>("PreviewSlider");
  slider->setValue(slider->maximum() / 2);  // each point keeps half the frames
  button("Setlimitbutton")->click();
  button("Optimizebutton")->click();
  Session& s = window->session();
  ASSERT_EQ(s.Progress.Status, ProgStatus::Optimized);

  // Optimising measured every point to a fraction of a pixel and gave it its own cut.
  const StackOptions& options = window->stackOptions();
  EXPECT_EQ(options.Multistackmode_ItemIndex, kSmoothWarp);
  EXPECT_TRUE(options.PointQualityCutOn);
  int fractional = 0;
  for (int f = 0; f < s.Source.FrameCount; ++f)
    for (int p = 1; p <= points.Count(); ++p) fractional += s.Tables.Frames[f].Entries[p].XF != 0;
  EXPECT_GT(fractional, s.Source.FrameCount);
  for (int p = 1; p <= points.Count(); ++p) {
    EXPECT_TRUE(points.Point(p).PointEnabled) << p;
    // About half the frames, each point its own.
    EXPECT_GE(options.Points[p].StackSize, 4) << p;
    EXPECT_LE(options.Points[p].StackSize, 10) << p;
  }

  window->TabpagesChange(kStackPage);
  button("Stackbutton")->click();
  ASSERT_EQ(s.Progress.Status, ProgStatus::Stacked);
  EXPECT_TRUE(options.MultiPointMode);
  button("Alignmentpoints")->click();  // the points' zones over the stack
  button("Showstackgraph")->click();   // with the per-point graph
  EXPECT_TRUE(Screenshot(window.get(), "stack-page-smooth-warp.png"));
  EXPECT_TRUE(Screenshot(window->stacker()->graph()->Window(), "stack-graph-smooth-warp.png"));
}

}  // namespace
}  // namespace kalvinor
