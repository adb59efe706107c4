// SPDX-License-Identifier: GPL-3.0-or-later
// The dark and flat menu, the calibration switches and the sigma-clipped stack through the real
// window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include "app/calibration_controller.h"
#include "app/image_view.h"
#include "app/sigma_events_window.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "calibration_window_fixture.h"
#include "common/paths.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Builds a dark from the open series, checks that Raw and the dark switch exclude each other, then
// loads a flat of the wrong size and expects the stack to refuse it.
TEST_F(CalibrationWindowTest, TheMenuCreatesAndLoadsADarkAndTheSwitchesFollow) {
  auto* button = Find<QToolButton>("Flatdarkbutton");
  ASSERT_TRUE(button && button->menu());
  QStringList captions;
  for (QAction* item : button->menu()->actions()) captions << item->text();
  // The four entries come in this order: load and create for the dark, then load and create for
  // the flat.
  EXPECT_EQ(captions,
            (QStringList{"Загрузить темновой кадр", "Создать темновой кадр",
                         "Загрузить кадр \"светлого поля\"", "Создать кадр \"светлого поля\""}));
  EXPECT_EQ(button->toolTip(), "Загрузить темновой кадр или кадр \"светлого поля\"");
  auto* dark = Find<QCheckBox>("Usedarkframe");
  auto* raw = Find<QCheckBox>("Rawdark");
  // Usedarkframe stays disabled until a dark exists. It becomes enabled and checked only after
  // CreateMaster below.
  EXPECT_FALSE(dark->isEnabled()) << "nothing to switch on before a dark is loaded";
  // The bias spin shows only while the bias comes off.
  auto* bias = Find<QSpinBox>("Bias");
  EXPECT_TRUE(bias->isHidden());
  // Each Blurbox click toggles whether the bias spin is shown. The second click hides it again, so
  // the menu screenshot shows the default controls.
  Button("Blurbox")->click();
  EXPECT_FALSE(bias->isHidden());
  Button("Blurbox")->click();
  EXPECT_TRUE(bias->isHidden());
  // adjustSize lays out the menu, which is never opened here, so the screenshot gets its real
  // size.
  button->menu()->adjustSize();
  ASSERT_TRUE(Screenshot(button->menu(), "calibration_menu.png"));

  // The open series stands in for a dark series: its mean becomes the dark.
  ASSERT_TRUE(
      Ok(window_->calibration()->CreateMaster(CalibrationRole::Dark, dir_.File("dark.fit"))));
  EXPECT_TRUE(dark->isEnabled());
  EXPECT_TRUE(dark->isChecked());
  EXPECT_TRUE(raw->isEnabled());
  // Plane 1 of the dark is 320 columns wide; the flat made below is 100, so it cannot match.
  EXPECT_EQ(session().Calibration.dark[1].Columns(), 320);
  EXPECT_EQ(session().Calibration.darkFile.path, dir_.File("dark.fit"));
  // Creating the dark also sets the flag in the align stage's controls, not only in the checkbox.
  EXPECT_TRUE(window_->bench().align.Controls.Usedarkframe_Checked);

  // Raw moves the dark to the mosaic: the later stages leave it alone, and back.
  raw->click();
  EXPECT_FALSE(dark->isChecked());
  EXPECT_FALSE(window_->bench().stack.Usedarkframe_Checked);
  dark->click();
  EXPECT_FALSE(raw->isChecked());
  EXPECT_TRUE(window_->bench().stack.Usedarkframe_Checked);

  // A flat of another camera: loaded, but the stack refuses it with the size message.
  ColourPlanes small;
  for (T2dArrays& p : small) {
    p.Create(100, 80);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) p[x][y] = 1000;
  }
  ASSERT_TRUE(Ok(WriteMaster(dir_.File("flat.fit"), small, false, MasterFormat::Float)));
  window_->calibration()->LoadFile(CalibrationRole::Flat, dir_.File("flat.fit"),
                                   CalibrationFileType::Fits);
  // Loading a flat checks UseFlatfield by itself, so the stack below does try to use it.
  EXPECT_TRUE(Find<QCheckBox>("UseFlatfield")->isChecked());
  window_->TabpagesChange(kStackPage);
  // NextMessage answers the next message box with OK, so the modal raised by the stack click
  // cannot block the test. It also keeps the box's text.
  NextMessage message;
  message.Answer("OK");
  Button("Stackbutton")->click();
  EXPECT_EQ(message.text.toStdString(), " flatfield size does not match imagesize !!");
  // The refused stack leaves the status short of Stacked.
  EXPECT_NE(session().Progress.Status, ProgStatus::Stacked);
}

// Runs the sigma-clipped stack from the second tab with k = 2.5 and maxima rejected. It checks
// that both limits reach the stack's Sigma settings and that the plain Stack button's Statistical
// flag stays off.
TEST_F(CalibrationWindowTest, TheSigmaTabStacksTwiceWithItsLimits) {
  window_->TabpagesChange(kStackPage);
  ASSERT_EQ(window_->CurrentPage(), kStackPage);
  Find<QTabWidget>("glPageControl2")->setCurrentIndex(1);
  auto* start = Button("Statisticalstackbutton");
  ASSERT_TRUE(start->isEnabled());
  Find<QDoubleSpinBox>("Statisticspin")->setValue(2.5);
  Find<QCheckBox>("RejectMax")->setChecked(true);
  ASSERT_TRUE(Screenshot(window_.get(), "sigma_tab.png"));
  start->click();
  EXPECT_EQ(session().Progress.Status, ProgStatus::Stacked);
  EXPECT_DOUBLE_EQ(window_->bench().stack.Sigma.k, 2.5);
  EXPECT_TRUE(window_->bench().stack.Sigma.rejectMax);
  EXPECT_FALSE(window_->bench().stack.Statistical_Checked)
      << "the Stack button stays a plain stack";
  ASSERT_TRUE(Screenshot(window_.get(), "sigma_stacked.png"));
}

TEST_F(CalibrationWindowTest, TheEventWindowRecordsListsAndMarksTheEvents) {
  ::setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);  // the working event file goes here
  window_->TabpagesChange(kStackPage);
  Find<QTabWidget>("glPageControl2")->setCurrentIndex(1);
  Button("Recordingbutton")->click();
  SigmaEventsWindow* events = window_->calibration()->events();
  ASSERT_TRUE(events->isVisible());
  // 170 is chosen so the brightest noise peaks on the disc count as events.
  Find<QSpinBox>("Lowpixdetect")->setValue(170);  // the brightest noise peaks on the disc
  Find<QDoubleSpinBox>("Sigmaeventsigma")->setValue(2);
  Button("Start")->click();
  EXPECT_EQ(session().Progress.Status, ProgStatus::Stacked);
  EXPECT_TRUE(std::filesystem::exists(events->EventCopy())) << events->EventCopy();
  auto* frames = Find<QListWidget>("Sigmalist");
  ASSERT_GT(frames->count(), 0);
  ASSERT_EQ(frames->count(), static_cast<int>(events->events().size()));
  EXPECT_TRUE(frames->item(0)->text().startsWith(
      QString("Frame%1 Events").arg(events->events()[0].frame + 1)));
  frames->setCurrentRow(0);
  const FrameEvents& first = events->events()[0];
  // The event list holds one row per event of the selected frame, plus two more rows.
  EXPECT_EQ(Find<QListWidget>("Eventlist")->count(), static_cast<int>(first.events.size()) + 2);
  for (const SigmaEvent& e : first.events) {  // inside the box 10 pixels from the edges
    EXPECT_GT(e.x, 10);
    // With a 240-pixel height, the box keeping events 10 pixels from the edges means y < 230.
    EXPECT_LT(e.y, 240 - 10);
  }
  // The image may circle fewer events than the frame has. The label reports the circled count, not
  // the recorded one.
  const size_t marked = Find<ImageView>("Stackimage")->Marks().eventCircles.size();
  EXPECT_LE(marked, first.events.size());
  EXPECT_EQ(Find<QLabel>("CurrentEventnumber")->text(), QString("Events %1").arg(marked));
  ASSERT_TRUE(Screenshot(events, "sigma_events.png"));
  ASSERT_TRUE(Screenshot(window_.get(), "sigma_events_marked.png"));

  // The box travels through its file.
  Find<QComboBox>("INCLEXCLbox")->setCurrentIndex(1);
  ASSERT_TRUE(Ok(events->SaveBox(dir_.File("box.ksb"))));
  Find<QComboBox>("INCLEXCLbox")->setCurrentIndex(0);
  Find<QSpinBox>("SigmaEdge")->setValue(30);
  events->LoadBox(dir_.File("box.ksb"));
  EXPECT_EQ(Find<QComboBox>("INCLEXCLbox")->currentIndex(), 1);
  EXPECT_EQ(Find<QSpinBox>("Sigmaboxleft")->value(), 10);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kalvinor
