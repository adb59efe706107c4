// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the frame list window over a real four-frame series under the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "app_test_support.h"
#include "app/frame_list_window.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Answers every modal message box that comes up while it lives with No (the colour question).
class DeclineMessages {
 public:
  // Polls every 20 ms instead of answering once, because the box comes up inside a modal event
  // loop started by the call made while this object lives. The timer runs only while the object is
  // in scope.
  DeclineMessages() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      // When no message box is the active modal widget, the cast yields null and that tick does
      // nothing.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        if (auto* no = box->findChild<QAbstractButton*>("No")) no->click();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Runs the external sample maker to write four 64x48 png8 frames into a "series" folder, then
// lists them. A failing command is only recorded by EXPECT, so the caller's size check is what
// stops the test on an empty list.
QStringList MakeSeries(const TempDir& dir) {
  const std::string out = dir.File("series");
  EXPECT_EQ(
      RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " png8 " + out + " --frames 4 --size 64x48"),
      0);
  QStringList files;
  // Sorting by name puts the frame_* files in frame order. Later checks rely on this when they
  // compare row i, FrameFileNames[i] and files[i].
  for (const QFileInfo& f :
       QDir(QString::fromStdString(out)).entryInfoList({"frame_*.png"}, QDir::Files, QDir::Name))
    files << f.absoluteFilePath();
  return files;
}

TEST(FrameListWindow, ChecksClicksSetAllNoneSaveAndLoadFollowTheFrames) {
  // Removing the config folder first keeps settings stored by an earlier run, such as the window
  // position, out of this test.
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  const QStringList files = MakeSeries(dir);
  ASSERT_EQ(files.size(), 4);
  MainWindow window({});
  window.FormCreate();
  window.show();
  {
    DeclineMessages decline;
    // The scoped DeclineMessages answers any question raised while opening. Its destruction right
    // after means later steps get no automatic answers.
    ASSERT_TRUE(window.sources()->OpenFiles(files, false));
  }
  Session& s = window.session();

  auto* box = window.findChild<QAbstractButton*>("ShowFramelist");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Список кадров");
  // Set before the list is shown, because showing the list is the step that turns Dropped into Ex.
  s.Tables.Frames[3].Dropped = true;  // as an align run marks a lost frame
  box->click();
  auto* list = window.findChild<QListWidget*>("SelectFramesChecklist");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(window.frameList()->isVisible());
  EXPECT_EQ(window.frameList()->windowTitle(), "Список кадров");
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), QFileInfo(files[0]).fileName());
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_TRUE(s.Tables.Frames[3].Ex);  // showing the list excludes dropped frames
  EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);

  // Changing the check state alone updates the frame table. With frames 1 and 3 out, 2 of the 4
  // frames remain included.
  list->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(s.Tables.Frames[1].Ex);
  EXPECT_EQ(s.Tables.IncludedCount, 2);
  list->item(3)->setCheckState(Qt::Checked);  // a dropped frame stays out
  EXPECT_TRUE(s.Tables.Frames[3].Ex);
  EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);

  auto* slider = window.findChild<QSlider*>("PreviewSlider");
  const QRect row2 = list->visualItemRect(list->item(2));
  // A real click on the centre of row 2 moves the 0-based slider to 2. The label shows that
  // position 1-based, as 3/4.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
  EXPECT_EQ(slider->value(), 2);
  EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame (3): 3/4");
  // Moving the slider updates the list's current row as well.
  slider->setValue(0);
  EXPECT_EQ(list->currentRow(), 0);  // the highlighted line follows the preview

  // The saved list names exactly the checked frames, in frame order.
  const std::string saved = dir.File("chosen.kfl");
  // Frames 0 and 2 are checked at this point, because 1 was unchecked by hand and 3 is dropped.
  // The file must hold exactly those two names, each ending in a newline.
  ASSERT_TRUE(window.frameList()->SaveFramelistTo(QString::fromStdString(saved)));
  std::string text;
  ASSERT_TRUE(Ok(ReadWholeFile(saved, text, 1 << 16)));
  EXPECT_EQ(text, s.Source.FrameFileNames[0] + "\n" + s.Source.FrameFileNames[2] + "\n");

  // Set none excludes all four frames, and the label loses its selected part.
  window.findChild<QAbstractButton*>("Setnoneframelistbutton")->click();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.Tables.Frames[i].Ex) << i;
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame : 1/4");
  // Set all includes frames 0 to 2 again, and frame 3 stays excluded because Dropped is still set.
  window.findChild<QAbstractButton*>("Setallbutton")->click();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.Tables.Frames[i].Ex) << i;
  EXPECT_TRUE(s.Tables.Frames[3].Ex);  // still dropped
  EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame : 1/4 ( selected = 4) ");

  EXPECT_TRUE(Screenshot(window.frameList(), "frame-list.png"));

  // Loading the saved list opens a two-frame source and the list follows it.
  {
    DeclineMessages decline;
    // Loading the list replaces the four-frame source with the two files it names. The slider's
    // maximum falls to 1 and row 1 shows files[2].
    ASSERT_TRUE(window.frameList()->LoadFramelistFrom(QString::fromStdString(saved)));
  }
  EXPECT_EQ(s.Source.FrameCount, 2);
  EXPECT_EQ(slider->maximum(), 1);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QFileInfo(files[2]).fileName());

  window.frameList()->close();
  // Closing the window unchecks the ShowFramelist toggle that opened it.
  EXPECT_FALSE(box->isChecked());
}

TEST(FrameListWindow, SortingStillFramesReordersNamesAndTheFramesTheyShow) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  const QStringList files = MakeSeries(dir);
  ASSERT_EQ(files.size(), 4);
  // Distinct names in an order a case-sensitive sort would get wrong.
  const QStringList renamed = {dir.File("series/b.png").c_str(), dir.File("series/A.png").c_str(),
                               dir.File("series/d.png").c_str(), dir.File("series/C.png").c_str()};
  // Each frame keeps its pixels under the new name: b.png holds the first frame and A.png the
  // second.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(QFile::rename(files[i], renamed[i]));
  // A list keeps its order, so the source opens unsorted: b, A, d, C.
  const std::string listPath = dir.File("order.kfl");
  ASSERT_TRUE(Ok(WriteFileAtomically(listPath, renamed.join("\n").toStdString() + "\n")));

  MainWindow window({});
  window.FormCreate();
  window.show();
  {
    DeclineMessages decline;
    ASSERT_TRUE(window.frameList()->LoadFramelistFrom(QString::fromStdString(listPath)));
  }
  Session& s = window.session();
  window.findChild<QAbstractButton*>("ShowFramelist")->click();
  auto* list = window.findChild<QListWidget*>("SelectFramesChecklist");
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), "b.png");
  // Position 1 is excluded before the sort. After the sort every row is checked and no frame is
  // excluded.
  s.Tables.Frames[1].Ex = true;

  // Before the sort position 0 shows b.png and position 1 shows A.png; the frames differ.
  auto* slider = window.findChild<QSlider*>("PreviewSlider");
  // Compares the Width()*3 pixel bytes of each row, iterating by a's height. The size test decides
  // the result only when every row compared matches.
  const auto sameRows = [](const Bitmap24& a, const Bitmap24& b) {
    for (int y = 0; y < a.Height(); ++y)
      if (std::memcmp(a.Row(y), b.Row(y), a.Width() * 3) != 0) return false;
    return a.Width() == b.Width() && a.Height() == b.Height();
  };
  // Copied while the slider is at position 0, which shows b.png.
  const Bitmap24 frameB = s.Frame.WorkingBitmap;
  slider->setValue(1);
  const Bitmap24 frameA = s.Frame.WorkingBitmap;
  ASSERT_FALSE(sameRows(frameA, frameB));
  // Leaves the slider away from 0, so the check after the sort shows that sorting moves it back to
  // 0.
  slider->setValue(2);

  window.findChild<QAbstractButton*>("SortFramelistbutton")->click();
  const char* sorted[] = {"A.png", "b.png", "C.png", "d.png"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->item(i)->text(), sorted[i]);
    EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    EXPECT_FALSE(s.Tables.Frames[i].Ex);
  }
  EXPECT_EQ(slider->value(), 0);
  EXPECT_TRUE(sameRows(s.Frame.WorkingBitmap, frameA));  // position 0 now reads A.png
}

TEST(FrameListWindow, AddAppendsAListClearClosesTheSourceAndTheWindowKeepsItsPlace) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  TempDir dir;
  const QStringList files = MakeSeries(dir);
  ASSERT_EQ(files.size(), 4);
  const std::string more = dir.File("more.kfl");
  // The list names frames 2 and 3, which must end up after the two frames opened next.
  ASSERT_TRUE(Ok(WriteFileAtomically(more, (files[2] + "\n" + files[3] + "\n").toStdString())));
  MainWindow window({});
  window.FormCreate();
  window.show();
  {
    DeclineMessages decline;
    // Only files 0 and 1 are opened.
    ASSERT_TRUE(window.sources()->OpenFiles(files.mid(0, 2), false));
  }
  Session& s = window.session();
  window.findChild<QAbstractButton*>("ShowFramelist")->click();
  auto* list = window.findChild<QListWidget*>("SelectFramesChecklist");
  // Unchecking row 1 sets a tick pattern that the added frames must leave as it is.
  list->item(1)->setCheckState(Qt::Unchecked);

  // "Добавить": the list's frames follow the open ones, which keep their ticks.
  auto* add = window.findChild<QAbstractButton*>("Addframelistbutton");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Добавить");
  {
    DeclineMessages decline;
    NextFileDialog chooser;
    // Primes the chooser with the list's path for the file dialog that the Add click opens.
    chooser.Choose(QString::fromStdString(more));
    add->click();
  }
  ASSERT_EQ(s.Source.FrameCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Source.FrameFileNames[i], files[i].toStdString()) << i;
  ASSERT_EQ(list->count(), 4);
  const Qt::CheckState ticks[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Checked};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->item(i)->checkState(), ticks[i]) << i;
  // Three of the four frames are included: 0, 2 and 3.
  EXPECT_EQ(s.Tables.IncludedCount, 3);
  EXPECT_EQ(window.findChild<QSlider*>("PreviewSlider")->maximum(), 3);
  EXPECT_TRUE(Screenshot(window.frameList(), "frame-list-add-clear.png"));

  // The window opens again where it was left.
  window.frameList()->move(140, 110);
  // Processing events lets the move take effect before close, so the stored position is the new
  // one.
  QCoreApplication::processEvents();
  window.frameList()->close();
  window.findChild<QAbstractButton*>("ShowFramelist")->click();
  EXPECT_EQ(window.frameList()->pos(), QPoint(140, 110));
  EXPECT_EQ(window.settings().ToolWindows[0].Left, 140);  // "SelectFrameswindow_Left"

  // "Очистить лист": no frame is left, so nothing can be aligned.
  auto* clear = window.findChild<QAbstractButton*>("Emptyframelistbutton");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), "Очистить лист");
  // Clearing closes the source itself. The list is left empty and the Align button is disabled.
  clear->click();
  EXPECT_FALSE(s.Source.SourceOpen);
  EXPECT_EQ(s.Source.FrameCount, 0);
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(window.findChild<QAbstractButton*>("Alignbutton")->isEnabled());
}

}  // namespace
}  // namespace kalvinor
