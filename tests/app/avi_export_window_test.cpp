// SPDX-License-Identifier: GPL-3.0-or-later
// The Stack page's AVI tab through the real window: both videos go where the dialog chose.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/avi_export_controller.h"
#include "app_test_support.h"
#include "stack/stack_selection.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"
#include "support/written_avi.h"

namespace kalvinor {
namespace {

// The frames of a video, and its frame size.
struct VideoFacts {
  int frames = -1, width = 0, height = 0;
};

VideoFacts ReadFacts(const std::string& path) {
  AviFileHandle file;
  AviLayout layout;
  if (!OpenWrittenAvi(path, file, layout)) return {};
  return {static_cast<int>(layout.frames.size()), layout.video.width, layout.video.height};
}

std::vector<bool> Exclusions(const Session& s) {
  std::vector<bool> ex;
  for (const FrameRecord& r : s.Tables.Frames) ex.push_back(r.Ex);
  return ex;
}

class AviExportWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ =
        OpenAlignedWindow(dir_, "--frames 12 --size 320x240 --noise 4 --seed 5", QPoint(160, 120));
    ASSERT_TRUE(window_);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_.File("videos"))));
  }
};

TEST_F(AviExportWindowTest, BothVideosAreWrittenInTheChosenFolder) {
  Session& s = window_->session();
  window_->TabpagesChange(kStackPage);
  auto* tabs = Find<QTabWidget>("glPageControl2");
  tabs->setCurrentWidget(Find<QWidget>("AVIsheet"));
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "    Сохранить AVI    ");
  ASSERT_TRUE(Button("RegisterAVI")->isEnabled());
  ASSERT_TRUE(Button("Integrated")->isEnabled());
  EXPECT_EQ(Find<QSpinBox>("Integratestep")->value(), 5);
  EXPECT_TRUE(Screenshot(window_.get(), "avi_export_tab.png"));

  // The registered video of the largest common area: every ranked frame that is included.
  s.Tables.Frames[s.Tables.Ranks[3].Frame].Ex = true;
  const StackOptions& options = window_->bench().stack;
  const int ranked = static_cast<int>(BuildStackList(s, options.StackSlider_MaxValue, 1000).size());
  Find<QComboBox>("Registeravichoice")->setCurrentIndex(kMaximumArea);
  const std::string registered = dir_.File("videos/registered.avi");
  NextFileDialog dialog;
  dialog.Choose(QString::fromStdString(registered));
  Button("RegisterAVI")->click();
  const VideoFacts facts = ReadFacts(registered);
  EXPECT_EQ(facts.frames, ranked);
  EXPECT_GT(facts.width, 200);
  EXPECT_LE(facts.width, 320);
  EXPECT_EQ(window_->registry()->Read("Files", "SaveDir", ""), dir_.File("videos"));
  EXPECT_TRUE(Button("Stackbutton")->isEnabled());  // the run lock let go

  // The integrated video stacks the latest stack's frames three at a time.
  Button("Stackbutton")->click();
  ASSERT_EQ(s.Progress.Status, ProgStatus::Stacked);
  const std::vector<bool> before = Exclusions(s);
  const int kept = static_cast<int>(BuildStackList(s, options.StackSlider_Tag, 1000).size());
  const bool partial = options.StackSlider_Tag < s.Source.FrameCount - 1;
  Find<QComboBox>("MethodIntegratedAVI")->setCurrentIndex(kFrameGroups);
  Find<QSpinBox>("Integratestep")->setValue(3);
  const std::string integrated = dir_.File("videos/integrated.avi");
  NextMessage warning;  // when the stack list holds fewer than all frames
  if (partial) warning.Answer("OK");
  NextFileDialog second;
  second.Choose(QString::fromStdString(integrated));
  Button("Integrated")->click();
  if (partial) EXPECT_EQ(warning.title, "Saving AVI warning");
  const VideoFacts groups = ReadFacts(integrated);
  EXPECT_EQ(groups.frames, (kept + 2) / 3);
  EXPECT_EQ(groups.width, 320);
  EXPECT_EQ(groups.height, 240);
  EXPECT_EQ(Exclusions(s), before);
}

}  // namespace
}  // namespace kalvinor
