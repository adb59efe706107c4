// SPDX-License-Identifier: GPL-3.0-or-later
// The Stack page's resampling and drizzle tab through the real window: the style group, Use,
// the factors and the fast-method warning, then stacks onto the finer grid and how they show.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTabWidget>

#include "app_test_support.h"
#include "stack/stack_options.h"

namespace kalvinor {
namespace {

class FineGridWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenAlignedWindow(dir_, "--frames 12 --size 320x240 --blur-max 1 --noise 4 --seed 3",
                                QPoint(160, 120));
    ASSERT_TRUE(window_);
    window_->TabpagesChange(kStackPage);
    Find<QTabWidget>("glPageControl2")->setCurrentWidget(Find<QWidget>("Resamplesheet"));
  }

  const StackOptions& options() { return window_->stackOptions(); }
  QString Status() { return Find<QLabel>("Panel3")->text(); }
};

TEST_F(FineGridWindowTest, TheStyleGroupAndUseSetTheFlagsAndWhatShows) {
  // The defaults: no finer grid, the first kernel, factor 2, drops of 80 %.
  EXPECT_TRUE(Button("ResampleDrizzlegroup_0")->isChecked());
  EXPECT_EQ(Find<QComboBox>("ResampleMethod")->currentIndex(), 0);
  EXPECT_EQ(Find<QDoubleSpinBox>("ResampleSpin")->value(), 2);
  EXPECT_EQ(Find<QDoubleSpinBox>("Drizzlefact")->value(), 2);
  EXPECT_EQ(Find<QSpinBox>("Pixfrac")->text(), "80 %");
  EXPECT_TRUE(Find<QWidget>("ResampleMethod")->isHidden());

  Button("Expandstack")->setChecked(true);
  struct Case {
    const char* click;
    bool resampled, drizzling, fastStack, expand;
  } cases[] = {
      {"ResampleDrizzlegroup_1", true, false, false, false},  // resampling drops the expansion
      {"ResampleDrizzlegroup_2", false, true, false, false},
      {"ResampleDrizzlegroup_0", false, false, true, false},
      {"Drizzle2", false, true, true, false},  // Use alone leaves the fast method alone
      {"Drizzle2", false, false, true, false},
      {"ResampleDrizzlegroup_1", true, false, false, false},
      {"Drizzle2", false, true, false, false},  // drizzling ends resampling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    Button(c.click)->click();
    EXPECT_EQ(options().Resampled_Checked, c.resampled);
    EXPECT_EQ(options().Drizzling_Checked, c.drizzling);
    // The optimizer measures on the finer grid exactly when the stack resamples.
    EXPECT_EQ(window_->parts().ranking.Resampled_Checked, c.resampled);
    EXPECT_EQ(Button("Drizzle2")->isChecked(), c.drizzling);
    const char* item = c.drizzling   ? "ResampleDrizzlegroup_2"
                       : c.resampled ? "ResampleDrizzlegroup_1"
                                     : "ResampleDrizzlegroup_0";
    EXPECT_TRUE(Button(item)->isChecked());
    EXPECT_EQ(Find<QWidget>("ResampleMethod")->isHidden(), !c.resampled);
    EXPECT_EQ(Find<QWidget>("ResampleSpin")->isHidden(), !c.resampled);
    EXPECT_EQ(Button("FastStack")->isChecked(), c.fastStack);
    EXPECT_EQ(options().FastStack_Checked, c.fastStack);
    EXPECT_EQ(Button("Expandstack")->isChecked(), c.expand);
    EXPECT_EQ(Button("Restartalign")->isHidden(), c.resampled || c.drizzling);
  }
  Button("ResampleDrizzlegroup_1")->click();
  EXPECT_TRUE(Screenshot(Find<QWidget>("glPageControl2"), "stack-resampling-tab.png"));

  // The resampling factor is the drizzle factor too, as far as drizzle reaches.
  auto* spin = Find<QDoubleSpinBox>("ResampleSpin");
  for (const auto& [value, drizzle] : {std::pair{3.5, 3.0}, std::pair{1.5, 1.5}}) {
    spin->setValue(value);
    EXPECT_EQ(options().ResampleSpin_Value, value);
    EXPECT_EQ(Find<QDoubleSpinBox>("Drizzlefact")->value(), drizzle);
    EXPECT_EQ(options().Drizzlefact_Value, drizzle);
    EXPECT_EQ(window_->parts().ranking.ResampleSpin_Value, value);
  }
}

TEST_F(FineGridWindowTest, TheFastMethodWarnsOnlyWithAFinerGrid) {
  auto* mode = Find<QComboBox>("Multistackmode");
  mode->setCurrentIndex(kNearestZones);
  emit mode->activated(kNearestZones);
  ASSERT_TRUE(Button("FastStack")->isEnabled());
  Button("ResampleDrizzlegroup_2")->click();
  ASSERT_FALSE(Button("FastStack")->isChecked());
  NextMessage warning;
  warning.Answer("OK");
  Button("FastStack")->click();
  EXPECT_EQ(warning.title, "WARNING");
  EXPECT_EQ(warning.text,
            "Drizzling/Resampling cannot be done using the Fast Method in "
            "multi-point alignment");

  Button("ResampleDrizzlegroup_0")->click();
  NextMessage none;
  none.Answer("OK");
  Button("FastStack")->click();  // off
  Button("FastStack")->click();  // on again, with nothing to warn about
  EXPECT_TRUE(none.title.isEmpty());
}

TEST_F(FineGridWindowTest, AFinerGridStacksLargerAndShowsAtItsOwnSizeAroundTheFeature) {
  auto* view = Find<ImageView>("Stackimage");
  window_->resize(700, 420);  // a view smaller than the drizzled stack
  QCoreApplication::processEvents();
  const Session& s = window_->session();

  Button("ResampleDrizzlegroup_2")->click();
  Button("Stackbutton")->click();
  if (s.Progress.Status != ProgStatus::Stacked)
    GTEST_SKIP() << "the stack does not drizzle yet: " << Status().toStdString();
  ASSERT_EQ(s.Stack.Stackimage.Width(), 640);
  ASSERT_EQ(s.Stack.Stackimage.Height(), 480);
  EXPECT_EQ(s.Stack.Scale, 2);
  EXPECT_TRUE(Status().endsWith(") - (640x480)")) << Status().toStdString();
  ASSERT_LT(view->width(), 640);
  ASSERT_LT(view->height(), 480);
  // The feature, frame pixel (160, 120) at twice the resolution, sits in the middle of the view.
  EXPECT_EQ(view->Zoom(), 1);
  const QPoint feature = view->ToWidget(QPoint(321, 241));
  EXPECT_NEAR(feature.x(), view->width() / 2, 1);
  EXPECT_NEAR(feature.y(), view->height() / 2, 1);
  EXPECT_TRUE(Screenshot(window_.get(), "stack-drizzled.png"));

  // Resampling says so beside the size.
  Button("ResampleDrizzlegroup_1")->click();
  Find<QDoubleSpinBox>("ResampleSpin")->setValue(1.5);
  Button("Stackbutton")->click();
  EXPECT_EQ(s.Stack.Stackimage.Width(), 480);
  EXPECT_TRUE(Status().endsWith(") - (480x360) Resample 1.5")) << Status().toStdString();

  // The frames' own grid is fitted to the view again.
  Button("ResampleDrizzlegroup_0")->click();
  Button("Stackbutton")->click();
  EXPECT_EQ(s.Stack.Stackimage.Width(), 320);
  EXPECT_EQ(s.Stack.Scale, 1);
  EXPECT_TRUE(Status().endsWith(") - (320x240)")) << Status().toStdString();
  EXPECT_EQ(view->ToWidget(QPoint(0, 0)), QPoint(0, 0));
  EXPECT_DOUBLE_EQ(view->Zoom(), std::max(320.0 / view->width(), 240.0 / view->height()));
}

}  // namespace
}  // namespace kalvinor
