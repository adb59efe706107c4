// SPDX-License-Identifier: GPL-3.0-or-later
// The window's create run of a flat with a dark in use, and the sigma event browser's frame
// stepping and marks, through the real window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>

#include "app/calibration_controller.h"
#include "app/sigma_events_window.h"
#include "app_test_support.h"
#include "calibration_window_fixture.h"
#include "calibrate/sigma_events.h"
#include "stack/master_run.h"
#include "support/scripted_ui.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

constexpr int kW = 320, kH = 240;

using CalibrationRunsWindowTest = CalibrationWindowTest;

// The sensor's dark: 6 grey steps, a hot pixel at (100, 80).
float DarkAt(int x, int y) {
  return 257.f * (6 + (x == 100 && y == 80 ? 150 : 0));
}

TEST_F(CalibrationRunsWindowTest, AFlatCreatedFromTheMenuLosesTheDarkInUse) {
  ColourPlanes dark;
  for (T2dArrays& p : dark) {
    p.Create(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p[x][y] = DarkAt(x, y);
  }
  ASSERT_TRUE(Ok(WriteMaster(dir_.File("dark.fit"), dark, false, MasterFormat::Float)));
  window_->calibration()->LoadFile(CalibrationRole::Dark, dir_.File("dark.fit"),
                                   CalibrationFileType::Fits);
  ASSERT_TRUE(Find<QCheckBox>("Usedarkframe")->isChecked());

  // The open series stands in for a flat series.
  auto* button = Find<QToolButton>("Flatdarkbutton");
  ASSERT_TRUE(button && button->menu());
  QAction* create = button->menu()->actions().value(3);
  ASSERT_TRUE(create);
  ASSERT_EQ(create->text(), "Создать кадр \"светлого поля\"");
  NextFileDialog dialog;
  dialog.Choose(QString::fromStdString(dir_.File("flat.fit")));
  create->trigger();
  EXPECT_TRUE(Find<QCheckBox>("UseFlatfield")->isChecked());
  EXPECT_EQ(session().Calibration.flatFile.path, dir_.File("flat.fit"));

  // The file holds the series' mean less the dark, pixel by pixel.
  ScriptedUi ui;
  ColourPlanes mean, written;
  ASSERT_TRUE(
      Ok(MakeMasterFrame(session(), ui, CalibrationRole::Flat, std::nullopt, nullptr, mean)));
  ASSERT_TRUE(LoadCalibrationFile(dir_.File("flat.fit"), CalibrationFileType::Fits,
                                  CalibrationRole::Dark, written)
                  .Usable());
  for (const auto& [x, y] : {std::pair{100, 80}, std::pair{0, 0}, std::pair{160, 120}})
    EXPECT_NEAR(written[1][x][y], mean[1][x][y] - DarkAt(x, y), 0.01) << x << "," << y;
}

TEST_F(CalibrationRunsWindowTest, TheEventBrowserShowsEachFrameWithItsEventsCircled) {
  ::setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);  // the working event file goes here
  window_->TabpagesChange(kStackPage);
  Find<QTabWidget>("glPageControl2")->setCurrentIndex(1);
  Button("Recordingbutton")->click();
  SigmaEventsWindow* browser = window_->calibration()->events();
  ASSERT_TRUE(browser->isVisible());
  Find<QSpinBox>("Lowpixdetect")->setValue(170);  // the brightest noise peaks on the disc
  Find<QDoubleSpinBox>("Sigmaeventsigma")->setValue(2);
  Button("Start")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  const std::vector<FrameEvents>& events = browser->events();
  ASSERT_GE(events.size(), 2u);
  auto* slider = Find<QSlider>("StackSlider");
  auto* view = Find<ImageView>("Stackimage");
  const int lastRank = window_->bench().stack.StackSlider_Tag;
  // Where the browser must put StackSlider for a frame: its rank in the latest stack, else 0.
  const auto rankOf = [&](int frame) {
    for (int r = 0; r <= lastRank; ++r)
      if (session().Tables.Ranks[r].Frame == frame) return r;
    return 0;
  };
  // The circles the browser must draw for a frame: its events above 2 sigma, where they lie in
  // the frame.
  const auto circles = [&](const FrameEvents& f) {
    const AlignEntry& e = session().Tables.Frames[f.frame].Entries[0];
    std::vector<QPoint> at;
    for (const SigmaEvent& event : f.events)
      if (SigmaHundredths(event) > 200)
        at.push_back(QPoint(event.x + e.X - session().Stack.ShiftMaxX,
                            event.y + e.Y - session().Stack.ShiftMaxY));
    return at;
  };

  // A line of the list: StackSlider moves to that frame, the view shows it with its events.
  auto* frames = Find<QListWidget>("Sigmalist");
  const int row = static_cast<int>(events.size()) - 1;
  frames->setCurrentRow(row);
  const FrameEvents& chosen = events[row];
  EXPECT_EQ(browser->eventFrame(), chosen.frame);
  EXPECT_EQ(slider->value(), rankOf(chosen.frame));
  EXPECT_EQ(session().Run.CurrentFrame, chosen.frame) << "the view reads the frame at the slider";
  EXPECT_EQ(view->Marks().eventCircles, circles(chosen));
  EXPECT_EQ(Find<QLabel>("CurrentEventnumber")->text(),
            QString("Events %1").arg(circles(chosen).size()));
  EXPECT_FALSE(view->Marks().eventBox.isEmpty()) << "the box shows with the window";
  ASSERT_TRUE(Screenshot(window_.get(), "sigma_event_frame.png"));
  ASSERT_TRUE(Screenshot(browser, "sigma_event_browser.png"));

  // < and > step by frame index, the list and the circles following the frame shown.
  for (const int step : {-1, 1, 1}) {
    const int expected = browser->eventFrame() + step;
    Button(step < 0 ? "PreviousFrame" : "NextFrame")->click();
    if (expected >= session().Source.FrameCount) {
      EXPECT_EQ(browser->eventFrame(), expected - 1) << "not beyond the last frame";
      continue;
    }
    ASSERT_EQ(browser->eventFrame(), expected);
    EXPECT_EQ(slider->value(), rankOf(expected));
    const FrameEvents* own = nullptr;
    for (const FrameEvents& f : events)
      if (f.frame == expected) own = &f;
    EXPECT_EQ(view->Marks().eventCircles, own ? circles(*own) : std::vector<QPoint>{}) << expected;
    EXPECT_EQ(frames->currentRow(), own ? static_cast<int>(own - events.data()) : -1);
  }
  // Never before the first frame.
  while (browser->eventFrame() > 0) Button("PreviousFrame")->click();
  Button("PreviousFrame")->click();
  EXPECT_EQ(browser->eventFrame(), 0);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kalvinor
