// SPDX-License-Identifier: GPL-3.0-or-later
// The exit question's save and the window's keys, driven through the real window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "app/main_window.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Answers every modal that opens while it lives: a message box with the button named for its
// title ("OK" when none is), a file dialog with `chosen` (or cancels it when that is empty).
// Keeps the titles seen, in order, and each message's text.
struct Modals {
  std::map<QString, const char*> buttons;
  QString chosen;
  QStringList titles;
  std::map<QString, QString> texts;
  QTimer poll;
  Modals() {
    QObject::connect(&poll, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        titles << box->windowTitle();
        texts[box->windowTitle()] = box->text();
        if (box->windowTitle() == "File error") Screenshot(box, "exit_save_failed.png");
        const auto it = buttons.find(box->windowTitle());
        box->findChild<QAbstractButton*>(it == buttons.end() ? "OK" : it->second)->click();
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        titles << dialog->windowTitle();
        if (chosen.isEmpty()) {
          dialog->reject();
          return;
        }
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it; QDialog shows it
      }
    });
    poll.start(20);
  }
};

// Four colour frames stacked and processed over the whole image, on the Wavelets page, with
// nothing saved yet.
class ExitAndKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    // A folder a save remembered belongs to an earlier test and is gone.
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenDispersedStack(dir_, files_);
    ASSERT_TRUE(window_);
    window_->findChild<QAbstractButton*>("DoAll")->click();
    ASSERT_FALSE(window_->session().Run.ResultSaved);
  }
  void TearDown() override {
    if (window_ && window_->isVisible()) {
      Modals modals;
      modals.buttons["Выход            "] = "No";
      window_->close();
    }
    // Nor may a later test meet the folders these saves remembered.
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }

  QStringList files_;
};

TEST_F(ExitAndKeysTest, YesOnExitSavesTheProcessedImageAndCloses) {
  Modals modals;
  modals.buttons["Выход            "] = "Yes";
  modals.chosen = QString::fromStdString(dir_.File("result"));
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(modals.titles, QStringList({"Выход            ", "Сохранить кадр"}));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("result.bmp")));
  EXPECT_TRUE(window_->session().Run.ResultSaved);
}

TEST_F(ExitAndKeysTest, AFailedSaveOnExitKeepsTheWindowOpenAndSaysWhy) {
  WriteBytes(dir_.File("blocker"), "a file where the folder would be");
  Modals modals;
  modals.buttons["Выход            "] = "Yes";
  modals.chosen = QString::fromStdString(dir_.File("blocker/result"));
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(modals.titles, QStringList({"Выход            ", "Сохранить кадр", "File error"}));
  EXPECT_FALSE(modals.texts["File error"].isEmpty());
  EXPECT_FALSE(window_->session().Run.ResultSaved);
  // A dialog closed without a name saves nothing either.
  modals.chosen.clear();
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(ExitAndKeysTest, EachShortcutDoesWhatItsButtonDoes) {
  const struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool running;        // a run is going on
    const char* opened;  // the title of the modal the key opens, or empty
    int page;            // the page shown afterwards
    bool cancelled;      // the run was asked to stop
  } cases[] = {
      {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, false, "Открыть     ", kWaveletsPage, false},
      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, false, "Сохранить кадр", kWaveletsPage, false},
      {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false,
       "Сохранить проект", kWaveletsPage, false},
      {"F1", Qt::Key_F1, Qt::NoModifier, false, "", kAboutPage, false},
      {"Esc idle", Qt::Key_Escape, Qt::NoModifier, false, "", kWaveletsPage, false},
      {"Esc running", Qt::Key_Escape, Qt::NoModifier, true, "    Отмена ...", kWaveletsPage, true},
  };
  Session& session = window_->session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys reach only the active window, and a closed dialog hands the activation back late.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);
    session.Run.StackingActive = c.running;
    session.Run.CancelRequested = false;
    Modals modals;
    modals.buttons["    Отмена ..."] = "Yes";
    QTest::keyClick(window_.get(), c.key, c.modifiers);
    // The last modal the key opened (a project save warns first while Projectmessages is on).
    EXPECT_EQ(modals.titles.isEmpty() ? QString() : modals.titles.back(), QString(c.opened));
    EXPECT_EQ(window_->CurrentPage(), c.page);
    EXPECT_EQ(session.Run.CancelRequested, c.cancelled);
    session.Run.StackingActive = false;
  }
}

}  // namespace
}  // namespace kalvinor
