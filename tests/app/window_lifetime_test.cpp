// SPDX-License-Identifier: GPL-3.0-or-later
// Work that is suspended waits for the user with the event loop running: an alignment run for a
// click on the preview, the reference for Continue. Closing the window or opening another source
// then must end that work cleanly: nothing it holds may outlive the workbench it refers to (the
// suite is meant to be run under AddressSanitizer as well).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <vector>

#include "app_test_support.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "optimize/align_points.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Answers every modal message with the named button until it is destroyed.
class MessageAnswers {
 public:
  explicit MessageAnswers(const char* button) {
    QObject::connect(&poll_, &QTimer::timeout, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box) box->findChild<QAbstractButton*>(button)->click();
    });
    poll_.start(20);
  }

 private:
  QTimer poll_;
};

enum class Points { One, Several };

class WindowLifetime : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    std::filesystem::remove(TemporaryPointsFile());
  }

  void ClickPreview(QPoint at) {
    auto* preview = Find<ImageView>("PreviewImage");
    const QPoint c = preview->ToWidget(at);
    QTest::mouseMove(preview, c);
    QTest::mouseClick(preview, Qt::LeftButton, {}, c);
  }

  // A sample SER of `frames` frames, made in dir_/name.
  QString MakeSer(const std::string& name, int frames, int seed) {
    const std::string out = dir_.File(name);
    EXPECT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " ser " + out + " --frames " +
                         std::to_string(frames) + " --size 320x240 --seed " + std::to_string(seed)),
              0);
    return QString::fromStdString(out + "/sequence.ser");
  }

  // The window with a SER open and the feature (or two points) chosen in a 64 box.
  void OpenWithFeature(Points points) {
    window_ = std::make_unique<MainWindow>(QStringList{});
    window_->FormCreate();
    window_->show();
    Button("FFTsizeGroup_1")->click();
    ASSERT_TRUE(window_->sources()->OpenFiles({MakeSer("first", 12, 4)}, false));
    if (points == Points::Several) Button("Alignmethod_1")->click();
    const std::vector<QPoint> at = points == Points::Several
                                       ? std::vector<QPoint>{{120, 110}, {200, 130}}
                                       : std::vector<QPoint>{{160, 120}};
    for (const QPoint& p : at) ClickPreview(p);
  }

  // The Align button's run in manual alignment: it stops on the first frame for a click.
  void StartRunThatWaitsForAClick(Points points) {
    OpenWithFeature(points);
    Button("Manualalignbox")->click();
    ASSERT_TRUE(Button("Manualalignbox")->isChecked());
    MessageAnswers ok("OK");  // the instruction to point at the feature
    Button("Alignbutton")->click();
    ASSERT_TRUE(window_->session().Run.AligningActive);
    ASSERT_TRUE(window_->bench().align.WaitingForClick);
  }

  // Aligned, limited and made into a reference that waits for Continue.
  void StartReferenceThatWaitsForContinue() {
    OpenWithFeature(Points::One);
    if (Button("Misalignwarning")->isChecked()) Button("Misalignwarning")->click();
    Button("Alignbutton")->click();
    ASSERT_EQ(window_->session().Progress.Status, ProgStatus::Aligned);
    Button("Setlimitbutton")->click();
    Button("CreateRefMessage")->setChecked(false);  // no question before the wait
    Button("Histostretch")->setChecked(true);       // the reference stacks without it meanwhile
    Find<QSpinBox>("Refframes")->setValue(4);
    Button("Referbutton")->click();
    ASSERT_FALSE(Button("Continuebutton")->isHidden());
  }

  // The window closes (unsaved work is left unsaved) and goes; its settings are on disk.
  void CloseAndDestroy() {
    {
      MessageAnswers no("No");
      window_->close();
      EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->isVisible(); }, 5000));
    }
    window_.reset();
    IniFile ini(MainWindow::SettingsPath());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("Form", "FFTsizeGroup_ItemIndex", ""), "1");
  }

  // Another source opened from the dialog replaces the first one, and it can be aligned.
  void OpenSecondSourceAndAlignIt() {
    ASSERT_TRUE(window_->sources()->OpenFiles({MakeSer("second", 8, 9)}, false));
    const Session& s = window_->session();
    EXPECT_FALSE(s.Run.Busy());
    EXPECT_FALSE(window_->bench().align.WaitingForClick);
    EXPECT_TRUE(Button("Continuebutton")->isHidden());
    EXPECT_EQ(s.Source.FrameCount, 8);
    EXPECT_EQ(s.Progress.PageLimit, kAlignPage);

    if (!Button("Alignmethod_0")->isChecked()) Button("Alignmethod_0")->click();
    if (Button("Manualalignbox")->isChecked()) Button("Manualalignbox")->click();
    if (Button("Misalignwarning")->isChecked()) Button("Misalignwarning")->click();
    ClickPreview({160, 120});
    Button("Alignbutton")->click();
    EXPECT_EQ(s.Progress.Status, ProgStatus::Aligned);
    EXPECT_TRUE(s.Tables.RankedView);
    EXPECT_FALSE(s.Run.Busy());
  }
};

class WindowLifetimeTest : public WindowLifetime, public ::testing::WithParamInterface<Points> {};

TEST_P(WindowLifetimeTest, ClosingWhileTheAlignRunWaitsForAClick) {
  StartRunThatWaitsForAClick(GetParam());
  CloseAndDestroy();
}

TEST_P(WindowLifetimeTest, OpeningAnotherSourceWhileTheAlignRunWaitsForAClick) {
  StartRunThatWaitsForAClick(GetParam());
  OpenSecondSourceAndAlignIt();
}

INSTANTIATE_TEST_SUITE_P(Points, WindowLifetimeTest,
                         ::testing::Values(Points::One, Points::Several), [](const auto& info) {
                           return info.param == Points::One ? "OnePoint" : "SeveralPoints";
                         });

TEST_F(WindowLifetime, ClosingWhileTheReferenceWaitsForContinue) {
  StartReferenceThatWaitsForContinue();
  CloseAndDestroy();
  IniFile ini(MainWindow::SettingsPath());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("Form", "Histostretch_Checked", ""), "True");
}

TEST_F(WindowLifetime, OpeningAnotherSourceWhileTheReferenceWaitsForContinue) {
  StartReferenceThatWaitsForContinue();
  OpenSecondSourceAndAlignIt();
  // The reference's stand-in settings went with its wait: the user's are shown again.
  EXPECT_TRUE(Button("Histostretch")->isChecked());
  EXPECT_FALSE(window_->bench().optimizerState.ReferenceMade);
}

}  // namespace
}  // namespace kalvinor
