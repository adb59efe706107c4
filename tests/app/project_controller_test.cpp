// SPDX-License-Identifier: GPL-3.0-or-later
// Project files through the window: saved from one window, loaded into a fresh one, and given
// to the program as its only argument.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QDir>
#include <QTabBar>
#include <QTest>
#include <QSlider>
#include <QTimer>

#include <cstring>
#include <filesystem>

#include "app/image_view.h"
#include "app/main_window.h"
#include "app/project_controller.h"
#include "app/source_controller.h"
#include "chain/processing_chain.h"
#include "app_test_support.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// A SER sequence aligned and limited in one window.
class ProjectControllerTest : public WindowTest {
 protected:
  // Ten frames at 192x160 are aligned around the frame centre (96,80). This gives a session with
  // alignment results and ranks to save.
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenAlignedWindow(
        dir_, "--frames 10 --size 192x160 --blur-max 1.5 --noise 6 --seed 9", QPoint(96, 80));
    ASSERT_TRUE(window_);
  }

  // Builds a window the same way as the tested one but with no arguments, so a loaded project is
  // the only thing that fills its session.
  static std::unique_ptr<MainWindow> FreshWindow() {
    auto window = std::make_unique<MainWindow>(QStringList{});
    window->FormCreate();
    window->show();
    return window;
  }
};

TEST_F(ProjectControllerTest, SavedProjectLoadsIntoAFreshWindowWithItsFramesAndPages) {
  Session& saved = window_->session();
  // Frame 3 is excluded before saving, so the loop below checks that the exclusion flag survives
  // the round trip.
  saved.Tables.Frames[3].Ex = true;
  window_->ShowPage(kOptimizePage);
  const std::string path = dir_.File("session.ksp");
  ASSERT_TRUE(window_->projects()->SaveProjectTo(QString::fromStdString(path)));
  ASSERT_TRUE(std::filesystem::exists(path));

  auto fresh = FreshWindow();
  ASSERT_TRUE(fresh->projects()->LoadProjectFrom(QString::fromStdString(path)));
  const Session& loaded = fresh->session();
  ASSERT_EQ(loaded.Source.FrameCount, saved.Source.FrameCount);
  EXPECT_EQ(loaded.Progress.Status, saved.Progress.Status);
  EXPECT_EQ(loaded.Progress.PageLimit, saved.Progress.PageLimit);
  for (int f = 0; f < saved.Source.FrameCount; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(loaded.Tables.Frames[f].Entries[0].X, saved.Tables.Frames[f].Entries[0].X);
    EXPECT_EQ(loaded.Tables.Frames[f].Entries[0].Y, saved.Tables.Frames[f].Entries[0].Y);
    EXPECT_FLOAT_EQ(loaded.Tables.Frames[f].Entries[0].Q, saved.Tables.Frames[f].Entries[0].Q);
    EXPECT_EQ(loaded.Tables.Frames[f].Ex, saved.Tables.Frames[f].Ex);
    EXPECT_EQ(loaded.Tables.Ranks[f].Frame, saved.Tables.Ranks[f].Frame);
  }
  // The loaded window returns to the saved page, but no further than the page limit that the
  // loaded progress allows.
  EXPECT_EQ(fresh->CurrentPage(), std::min<int>(kOptimizePage, loaded.Progress.PageLimit));
  EXPECT_TRUE(fresh->findChild<QWidget*>("Optimizebutton")->isEnabled());
}

TEST_F(ProjectControllerTest, StackedProjectReopensProcessedOnTheWaveletsPage) {
  // The stack-and-process chain runs over the window's parts and must complete, leaving a
  // processed image to compare after reloading.
  ChainParts parts = window_->parts();
  ASSERT_EQ(StackAndProcess(parts), ChainStatus::Completed);
  window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);
  ASSERT_EQ(window_->CurrentPage(), kWaveletsPage);
  // Layer 1 set to 35 must come back on the slider and show as 3.5 on its button, a tenth of the
  // slider value.
  window_->findChild<QSlider*>("Layer1slider")->setValue(35);
  const std::string path = dir_.File("stacked.ksp");
  ASSERT_TRUE(window_->projects()->SaveProjectTo(QString::fromStdString(path)));

  auto fresh = FreshWindow();
  ASSERT_TRUE(fresh->projects()->LoadProjectFrom(QString::fromStdString(path)));
  EXPECT_EQ(fresh->session().Progress.Status, ProgStatus::Stacked);
  EXPECT_EQ(fresh->session().Progress.PageLimit, kAboutPage);
  EXPECT_EQ(fresh->CurrentPage(), kWaveletsPage);
  // Widths are compared first because the byte comparison below uses the original image's stride
  // times height for both buffers.
  EXPECT_EQ(fresh->session().Wavelets.ProcessImage.Width(),
            window_->session().Wavelets.ProcessImage.Width());
  EXPECT_TRUE(fresh->findChild<QAbstractButton*>("savebmp2button")->isEnabled());
  EXPECT_EQ(fresh->findChild<QSlider*>("Layer1slider")->value(), 35);
  EXPECT_EQ(fresh->findChild<QAbstractButton*>("layer1button")->text(), "3.5");
  // The page shows what the project's weights make of the restacked frames.
  EXPECT_EQ(std::memcmp(fresh->session().Wavelets.ProcessImage.Data(),
                        window_->session().Wavelets.ProcessImage.Data(),
                        window_->session().Wavelets.ProcessImage.Stride() *
                            window_->session().Wavelets.ProcessImage.Height()),
            0);
}

TEST_F(ProjectControllerTest, AProjectAsTheOnlyArgumentIsLoadedAtStart) {
  const std::string path = dir_.File("start.ksp");
  ASSERT_TRUE(window_->projects()->SaveProjectTo(QString::fromStdString(path)));
  // The program runs as a separate offscreen process with its configuration under the test's
  // directory, so its settings stay apart from the tests' own. Its screenshot goes to the shots
  // folder.
  QDir().mkpath("/tmp/kalvinor-shots");
  std::string output;
  const int status = RunCommand(
      "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + dir_.File("config") + " " + KALVINOR_APP +
          " --screenshot /tmp/kalvinor-shots/project_start.png " + path + " 2>&1",
      &output);
  EXPECT_EQ(status, 0) << output;
  // A successful start prints the loaded path. The captured output, stderr included, is shown when
  // either check fails.
  EXPECT_NE(output.find("kalvinor: loaded " + path), std::string::npos) << output;
}

TEST_F(ProjectControllerTest, ADamagedProjectIsRefusedAndTheSessionStays) {
  const std::string path = dir_.File("damaged.ksp");
  // The file names a 999999-frame BMP sequence with no frames behind it. The refusal box that
  // follows is closed by the one-shot timer 50 ms later.
  WriteBytes(path, "[Input]\nfiletype=BMP\nsequencelength=999999\n");
  const int frames = window_->session().Source.FrameCount;
  QTimer::singleShot(50, [] {
    if (QWidget* box = QApplication::activeModalWidget())
      box->findChild<QAbstractButton*>("OK")->click();
  });
  EXPECT_FALSE(window_->projects()->LoadProjectFrom(QString::fromStdString(path)));
  // The refused load must leave the aligned session as it was.
  EXPECT_EQ(window_->session().Source.FrameCount, frames);
}

// The project-messages option starts checked, and each project action shows the warning. Ticking
// the box in the warning unchecks the option, so only later messages such as the refusal still
// appear.
TEST(ProjectWarning, EveryProjectButtonWarnsFirstUntilTheUserDeclinesIt) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  auto* warn = window.findChild<QAbstractButton*>("Projectmessages");
  ASSERT_NE(warn, nullptr);
  EXPECT_TRUE(warn->isChecked());
  // Answers each message in turn, keeping its title and text; `tick` ticks the box first.
  QStringList seen;
  // When true, the poll ticks the warning's check box before closing it with OK.
  bool tick = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen << box->windowTitle() + "|" + box->text();
    if (box->checkBox()) {
      // The message routine sets the box's text off by two blanks.
      EXPECT_EQ(box->checkBox()->text(), QString("Не показывать больше          ") + "  ");
      box->checkBox()->setChecked(tick);
      Screenshot(box, "project_warning.png");
    }
    box->findChild<QAbstractButton*>("OK")->click();
  });
  poll.start(20);
  const QString warning =
      "Ахтунг!|Некоторые функции проектов в этой версии еще не доведены до ума, сообщите нам о "
      "неполадках   ";
  const QString refusal = "Ошибка!   |Проект не может быть сохранен                    ";
  QAction* save = window.findChild<QAction*>("Projectsave");
  // Nothing is aligned, so the save is refused after the warning.
  save->trigger();
  EXPECT_EQ(seen, QStringList({warning, refusal}));
  // The unticked box leaves the option checked, so both messages appeared.
  EXPECT_TRUE(warn->isChecked());
  seen.clear();
  // Ticking the box during Save as turns the option off, and the next save then shows only the
  // refusal.
  tick = true;
  window.findChild<QAction*>("ProjectSaveas")->trigger();
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen[0], warning);
  EXPECT_FALSE(warn->isChecked());
  seen.clear();
  save->trigger();
  EXPECT_EQ(seen, QStringList({refusal}));
}

}  // namespace
}  // namespace kalvinor
