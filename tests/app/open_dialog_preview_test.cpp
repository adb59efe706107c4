// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog's preview pane through the real window: choosing a file in the dialog shows
// its first frame and its facts before anything is opened.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>

#include "app/open_dialog_preview.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

TEST(OpenDialogPreview, TheFileUnderTheCursorShowsItsFirstFrameAndFacts) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  ASSERT_TRUE(OpenLunarSeries(dir, 2, "--seed 1"));  // writes dir/lunar, 16-bit PNG
  const QString png = QString::fromStdString(dir.File("lunar/frame_0001.png"));
  std::ofstream(dir.File("lunar/notes.ser")) << "not a SER file";
  const QString bad = QString::fromStdString(dir.File("lunar/notes.ser"));

  MainWindow window{QStringList{}};
  window.FormCreate();
  window.show();
  QString shown, refused;
  bool pictured = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    auto* pane = dialog->findChild<OpenDialogPreview*>("Addbitmappreview");
    if (!pane) {
      dialog->reject();
      return;
    }
    dialog->setNameFilter("Png frame(s)(*.png)");
    dialog->selectFile(png);
    // The file under the cursor, as the dialog reports it.
    emit dialog->currentChanged(png);
    shown = pane->label()->text();
    pictured = !pane->picture()->pixmap().isNull();
    EXPECT_TRUE(Screenshot(dialog, "open_dialog_preview.png"));
    pane->Show(bad);
    refused = pane->label()->text();
    dialog->reject();
  });
  poll.start(20);
  window.findChild<QAction*>("Openbutton")->trigger();
  EXPECT_EQ(shown, "Image :320x240 16 bit");
  EXPECT_TRUE(pictured);
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_FALSE(window.session().Source.SourceOpen);  // nothing was opened
}

}  // namespace
}  // namespace kalvinor
