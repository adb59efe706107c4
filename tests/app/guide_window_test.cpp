// SPDX-License-Identifier: GPL-3.0-or-later
// The window's helpers around the work: the step-by-step guide, the second cancel button, the
// message sound and the video decoders listed on the About page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "app/guide_window.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Each test gets a new main window, built after the config folder is removed, so no stored setting
// carries over.
class GuideWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = std::make_unique<MainWindow>(QStringList{});
    window_->FormCreate();
    window_->show();
  }

  // The guide's frame lies round `control`.
  void ExpectMarked(QWidget* control, const char* step) {
    // Follow is called first so the guide catches up with the current state. The marker's
    // geometry, in window coordinates, must enclose the control's rectangle mapped from its
    // origin.
    GuideWindow* guide = window_->guide();
    guide->Follow();
    ASSERT_EQ(guide->NextControl(), control) << step;
    ASSERT_TRUE(guide->marker()->isVisible()) << step;
    const QRect area(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
    EXPECT_TRUE(guide->marker()->geometry().contains(area)) << step;
  }
};

TEST_F(GuideWindowTest, TheGuidePointsAtTheNextControlAsTheWorkMovesOn) {
  // Frames to open, made by a window of their own.
  ASSERT_TRUE(OpenLunarSeries(dir_, 8, "--seed 2"));
  QAction* wizard = Find<QAction>("Wizard");
  ASSERT_TRUE(wizard->isEnabled());
  wizard->trigger();
  GuideWindow* guide = window_->guide();
  ASSERT_TRUE(guide->isVisible());
  EXPECT_EQ(guide->windowTitle(), "Hints after startup");
  EXPECT_EQ(guide->topics()->count(), 3);
  // The first step marks the Open button, reached through the speed bar's widget for that action.
  ExpectMarked(Find<QToolBar>("SpeedBar")->widgetForAction(Find<QAction>("Openbutton")), "open");

  Find<QAbstractButton>("FFTsizeGroup_1")->click();  // a 64 box
  QStringList files;
  for (int n = 0; n < 8; ++n)
    files << QString::fromStdString(dir_.File("lunar/frame_000" + std::to_string(n) + ".png"));
  // Opening the frames moves the guide to the preview, at topic row 0.
  ASSERT_TRUE(window_->sources()->OpenFiles(files, false));
  auto* preview = Find<ImageView>("PreviewImage");
  ExpectMarked(preview, "feature");
  EXPECT_EQ(guide->topics()->currentRow(), 0);
  EXPECT_TRUE(guide->hint()->text().contains("Start moving your mouse over the image"));
  EXPECT_TRUE(Screenshot(guide, "guide_window.png"));

  // Image point (160,120) is mapped to widget coordinates. The move and then the click there take
  // the guide to the align step.
  const QPoint centre = preview->ToWidget(QPoint(160, 120));
  QTest::mouseMove(preview, centre);
  QTest::mouseClick(preview, Qt::LeftButton, {}, centre);
  ExpectMarked(Find<QAbstractButton>("Alignbutton"), "align");
  EXPECT_EQ(guide->topics()->currentRow(), 1);
  EXPECT_TRUE(guide->hint()->text().contains("Then press the Alignbutton. "));
  EXPECT_TRUE(Screenshot(window_.get(), "guide_marks_align_button.png"));

  // A finished align sets Aligned and moves the guide on to the limit button, at topic row 2.
  Find<QAbstractButton>("Alignbutton")->click();
  ASSERT_EQ(window_->session().Progress.Status, ProgStatus::Aligned);
  ExpectMarked(Find<QAbstractButton>("Setlimitbutton"), "limit");
  EXPECT_EQ(guide->topics()->currentRow(), 2);
  EXPECT_TRUE(guide->hint()->text().isEmpty());  // the third step has no hint

  // The limit button switches to the Optimize page, and the marker follows to Optimize and stack.
  Find<QAbstractButton>("Setlimitbutton")->click();
  ASSERT_EQ(window_->CurrentPage(), kOptimizePage);
  ExpectMarked(Find<QAbstractButton>("Optimizeandstackbutton"), "optimize and stack");
  EXPECT_FALSE(wizard->isEnabled());  // the guide is opened from the Align page only

  guide->hide();
  // Hiding the guide hides its marker as well.
  EXPECT_FALSE(guide->marker()->isVisible());
}

TEST_F(GuideWindowTest, TheSecondCancelButtonAsksAsTheSpeedBarsDoes) {
  auto* cancel2 = Find<QPushButton>("Cancel2button");
  // Each round uses a fresh NextMessage. CancelRequested is false after No and true after Yes.
  for (const char* answer : {"No", "Yes"}) {
    NextMessage question;
    question.Answer(answer);
    cancel2->click();
    EXPECT_EQ(question.title, "    Отмена ...");
    EXPECT_EQ(question.text, "Хотите отменить ?      ");
    EXPECT_EQ(window_->session().Run.CancelRequested, std::string(answer) == "Yes") << answer;
  }
}

TEST_F(GuideWindowTest, MessagesSoundOnlyWhenTheUserAsks) {
  int sounds = 0;
  // A counting player replaces the real sound, so the test counts each play.
  window_->ui().SetSoundPlayer([&] { ++sounds; });
  auto* sound = Find<QAbstractButton>("Messagesound");
  EXPECT_FALSE(sound->isChecked());
  // At this stage the switch to the Stack page is refused with a message. The lambda answers it
  // with OK and checks its title.
  const auto refusedPage = [this] {
    NextMessage refusal;  // "Не торопитесь! "
    refusal.Answer("OK");
    window_->TabpagesChange(kStackPage);
    EXPECT_EQ(refusal.title, "Не торопитесь! ");
  };
  refusedPage();
  EXPECT_EQ(sounds, 0);
  // Turning the box on makes the next refusal sound once, and turning it off again keeps the third
  // refusal silent.
  sound->click();
  refusedPage();
  EXPECT_EQ(sounds, 1);
  sound->click();
  refusedPage();
  EXPECT_EQ(sounds, 1);
}

TEST_F(GuideWindowTest, TheAboutPageListsTheVideoDecoders) {
  window_->TabpagesChange(kAboutPage);
  const QString text = Find<QPlainTextEdit>("Memo1")->toPlainText();
  EXPECT_TRUE(text.contains("\nVideo decoders:\n"));
  // On failure the first 400 characters of the page are printed to show what was listed.
  EXPECT_TRUE(text.contains("\nrawvideo  ")) << text.left(400).toStdString();
}

}  // namespace
}  // namespace kalvinor
