// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window under the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app_test_support.h"
#include "app/main_window.h"
#include "app/multialign_window.h"
#include "common/ini_file.h"
#include "common/parallel.h"
#include "common/paths.h"

namespace kalvinor {
namespace {

// Answers the next modal message box with the named button, remembering what it said.
struct MessageAnswerer {
  // Filled in by the timer callback just before the box is answered; left empty when no box was
  // open.
  QString title, text;
  QImage picture;
  void Arm(const char* button) {
    // The 50 ms timer fires inside the modal box's own event loop, so Arm must be called before
    // the action that opens the box. A failed ASSERT here returns only from the lambda, leaving
    // the box open.
    QTimer::singleShot(50, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      // The box is grabbed before clicking, while it is still on screen, for the screenshots the
      // tests save.
      picture = box->grab().toImage();
      // The answer button is found by object name, so the name passed to Arm must match a button
      // of the box.
      box->findChild<QAbstractButton*>(button)->click();
    });
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  // Each test starts from default settings, because the window reads and writes its settings
  // inside this folder.
  void SetUp() override { QDir(QString::fromStdString(ConfigDir())).removeRecursively(); }
};

TEST_F(MainWindowTest, GatedTabIsRefusedWithTheMessageAndTheAlignPageStays) {
  MainWindow window({});
  window.FormCreate();
  window.show();
  auto* tabs = window.findChild<QTabBar*>("Tabpages");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 6);
  EXPECT_EQ(tabs->tabText(1), "Коррекция");
  EXPECT_EQ(tabs->tabText(2), "Сложить");

  MessageAnswerer answer;
  answer.Arm("OK");
  // Tab 2 is gated on a fresh window: the click brings up the refusal box that the armed reply
  // answers.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  EXPECT_EQ(answer.title, "Не торопитесь! ");
  EXPECT_EQ(answer.text, "         Страница пока не доступна       ");
  // The refused click leaves the strip on the first page.
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(window.findChild<QWidget*>("AlignPage")->isVisible(), true);
  EXPECT_TRUE(answer.picture.save(QString::fromStdString(ScreenshotDir() + "/gated-message.png")));
  EXPECT_TRUE(window.grab().save(QString::fromStdString(ScreenshotDir() + "/align-page.png")));

  // About & Help is always open and shows the memory report.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(5).center());
  EXPECT_EQ(tabs->currentIndex(), 5);
  const QString memo = window.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
  EXPECT_TRUE(memo.startsWith("Current memory load: ")) << memo.toStdString();
  EXPECT_TRUE(window.grab().save(QString::fromStdString(ScreenshotDir() + "/about-page.png")));
}

TEST_F(MainWindowTest, SettingsChangedInTheWindowAreThereNextStart) {
  {
    MainWindow window({});
    window.FormCreate();
    window.findChild<QAbstractButton*>("Trackobject")->setChecked(false);
    window.findChild<QAbstractButton*>("Colourstack")->setChecked(true);
    window.findChild<QAbstractButton*>("Fittifstretch_2")->setChecked(true);
    window.findChild<QComboBox*>("QualityMethodCombo")->setCurrentIndex(1);
    // The thread count changes at once, for the next run.
    window.findChild<QSpinBox*>("Threads")->setValue(1);
    // The worker thread count follows the spin box at once, without waiting for settings to be
    // saved.
    EXPECT_EQ(WorkerThreads(), 1);
  }  // closing writes kalvinor.ini
  // The global count is reset so that the value found after reloading must come from the settings
  // file.
  SetWorkerThreads(0);
  IniFile ini(MainWindow::SettingsPath());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("Form", "Trackobject_Checked", ""), "False");
  EXPECT_EQ(ini.ReadString("Form", "Fittifstretch_ItemIndex", ""), "2");
  // The quality combo's index is stored under the CopyAlignmethods key, not under the combo's own
  // name.
  EXPECT_EQ(ini.ReadString("Form", "CopyAlignmethods_ItemIndex", ""), "1");
  EXPECT_EQ(ini.ReadString("Form", "Threads_Value", ""), "1");

  MainWindow again({});
  again.FormCreate();
  EXPECT_FALSE(again.findChild<QAbstractButton*>("Trackobject")->isChecked());
  EXPECT_TRUE(again.findChild<QAbstractButton*>("Colourstack")->isChecked());
  // LRGB is expected to be enabled once the colour stack option is restored as checked.
  EXPECT_TRUE(again.findChild<QAbstractButton*>("LRGB")->isEnabled());
  EXPECT_EQ(again.findChild<QComboBox*>("QualityMethodCombo")->currentIndex(), 1);
  EXPECT_EQ(again.findChild<QSpinBox*>("Threads")->value(), 1);
  EXPECT_EQ(WorkerThreads(), 1);
  SetWorkerThreads(0);
}

TEST_F(MainWindowTest, DeveloperModeOnlyByKeyAndAStoredIndexBeyondTheShortListIsClamped) {
  IniFile ini(MainWindow::SettingsPath());
  EnsureDir(ConfigDir());
  // Stores index 6 directly in the settings file, past the end of the five-item list shown outside
  // developer mode.
  ini.WriteString("Form", "CopyAlignmethods_ItemIndex", "6");
  ASSERT_EQ(ini.Save().reason(), "");
  MainWindow window({});
  window.FormCreate();
  auto* combo = window.findChild<QComboBox*>("QualityMethodCombo");
  EXPECT_EQ(combo->count(), 5);
  // The stored index 6 is clamped to 4, the last item of the five.
  EXPECT_EQ(combo->currentIndex(), 4);
  // Ctrl+Shift+A switches developer mode on; the same keys switch it off again below.
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(combo->count(), 7);
  EXPECT_EQ(combo->currentIndex(), 4);  // the combo keeps its item
  EXPECT_FALSE(window.findChild<QWidget*>("Developersmode")->isHidden());
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(combo->count(), 5);
}

TEST_F(MainWindowTest, CancelQuestionSetsTheFlagOnlyOnYes) {
  MainWindow window({});
  window.FormCreate();
  MessageAnswerer answer;
  answer.Arm("No");
  window.CancelButtonClick();
  EXPECT_EQ(answer.title, "    Отмена ...");
  EXPECT_EQ(answer.text, "Хотите отменить ?      ");
  // Answering No leaves the cancel flag unset; only Yes sets it.
  EXPECT_FALSE(window.session().Run.CancelRequested);
  answer.Arm("Yes");
  window.CancelButtonClick();
  EXPECT_TRUE(window.session().Run.CancelRequested);
}

TEST_F(MainWindowTest, ClosingWithAnUnsavedStackAsksAndCancelKeepsTheWindow) {
  MainWindow window({});
  window.FormCreate();
  window.show();
  // Raising the page limit to the final page makes the window treat the session as holding a stack
  // not yet saved, so closing asks first.
  window.session().Progress.PageLimit = kFinalPage;
  MessageAnswerer answer;
  answer.Arm("Cancel");
  // close() returns false when the exit question is cancelled, and the window stays shown.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(answer.title, "Выход            ");
  EXPECT_TRUE(window.isVisible());
  answer.Arm("No");
  // Answering No closes the window.
  EXPECT_TRUE(window.close());
}

TEST(Countdown, FormatsHoursMinutesSecondsAndStopsAtZero) {
  // 3723000 ms is 3723 s, that is 1 h, 2 min and 3 s; a negative time is shown as zero.
  EXPECT_EQ(CountdownText(3723000).toStdString(), "Time left: 01:02:03");
  EXPECT_EQ(CountdownText(-5000).toStdString(), "Time left: 00:00:00");
}

}  // namespace
}  // namespace kalvinor

#include <QSlider>

#include "app/image_view.h"
#include "app/source_controller.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

TEST_F(MainWindowTest, SixteenBitSeriesIsShownAndTheSliderAndNegativeWork) {
  TempDir dir;
  // Three 16-bit colour frames from an independent writer, each a different gradient.
  const char* gradients[] = {"red-blue", "lime-black", "white-navy"};
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir.File("frame" + std::to_string(i) + ".png");
    // The frames are made by ImageMagick's convert, not by the program, so reading them tests the
    // reader against another writer.
    ASSERT_EQ(RunCommand("convert -size 160x120 gradient:" + std::string(gradients[i]) +
                         " -depth 16 " + path),
              0);
    files << QString::fromStdString(path);
  }
  MainWindow window({});
  window.FormCreate();
  window.show();
  MessageAnswerer colour;
  // The armed reply answers the colour question the program asks when the frames look coloured.
  colour.Arm("Yes");  // the frames look coloured: work in colour
  ASSERT_TRUE(window.sources()->OpenFiles(files, false));
  EXPECT_EQ(colour.title, "Ахтунг!    ");
  EXPECT_TRUE(window.settings().Colourstack_Checked);
  Session& s = window.session();
  EXPECT_EQ(s.Source.FrameCount, 3);
  EXPECT_TRUE(s.Source.Has16BitFrame);
  EXPECT_EQ(window.windowTitle().toStdString(),
            "Kalvinor processing PNG: " + files[0].toStdString());
  EXPECT_EQ(window.findChild<QLabel*>("Panel3")->text(), "Frames : 3 Imagesize : 160x120");
  EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame (1): 1/3");

  auto* slider = window.findChild<QSlider*>("PreviewSlider");
  // Slider values count from 0, so value 1 shows the second frame, as the Frames label says.
  slider->setValue(1);
  EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame (2): 2/3");
  // Byte 1 of the first pixel in the top row is read before inverting, for comparing against its
  // inverse.
  const uint8_t greenTop = s.Frame.WorkingBitmap.Row(0)[1];
  EXPECT_GT(greenTop, 200);  // lime at the top of the second frame
  window.findChild<QAbstractButton*>("Negativeimage")->click();
  // The negative inverts each byte, so a top value of 230 would become 25.
  EXPECT_EQ(s.Frame.WorkingBitmap.Row(0)[1], 255 - greenTop);
  // Pregamma is expected to be disabled once the negative is on.
  EXPECT_FALSE(window.findChild<QAbstractButton*>("Pregamma")->isEnabled());
  EXPECT_TRUE(
      window.grab().save(QString::fromStdString(ScreenshotDir() + "/align-16bit-negative.png")));

  // Space excludes the shown frame; a second space takes it back.
  QTest::keyClick(slider, Qt::Key_Space);
  // Space on the slider marks the shown frame, index 1, as excluded in the frame table.
  EXPECT_TRUE(s.Tables.Frames[1].Ex);
  QTest::keyClick(slider, Qt::Key_Space);
  EXPECT_FALSE(s.Tables.Frames[1].Ex);
}

TEST_F(MainWindowTest, BrokenFrameIsReportedAndNothingIsOpened) {
  TempDir dir;
  // The file starts with a real PNG signature but has no valid data after it, so opening must fail
  // while reading.
  WriteBytes(dir.File("bad.png"), "\x89PNG\r\n\x1a\n truncated");
  MainWindow window({});
  window.FormCreate();
  MessageAnswerer answer;
  answer.Arm("OK");
  EXPECT_FALSE(window.sources()->OpenFiles({QString::fromStdString(dir.File("bad.png"))}, false));
  EXPECT_EQ(answer.title, "File error");
  EXPECT_FALSE(window.session().Source.SourceOpen);
  // After the failure no source is open and the preview stays hidden.
  EXPECT_TRUE(window.findChild<QWidget*>("PreviewImage")->isHidden());
}

}  // namespace
}  // namespace kalvinor

namespace kalvinor {
namespace {

// One source format to open, with the file to pick, the expected caption start, the screenshot
// name and the status panel text.
struct OpenCase {
  const char* format;
  const char* file;
  const char* captionPrefix;
  const char* shot;
  const char* facts;  // status panel 3
};

TEST_F(MainWindowTest, VideoAndSeriesSourcesShowFrameZeroWithCaptionAndFacts) {
  TempDir dir;
  const OpenCase cases[] = {
      {"avi", "sequence.avi", "Kalvinor processing AVI: ", "open-avi.png",
       "Frames : 6 Imagesize : 320x240  uncompressed 8-bit"},
      {"ser", "sequence.ser", "Kalvinor processing SER: ", "open-ser.png",
       "Frames : 6 Imagesize : 320x240"},
      {"png16", "frame_0000.png", "Kalvinor processing PNG: ", "open-png.png",
       "Frames : 6 Imagesize : 320x240"},
  };
  for (const OpenCase& c : cases) {
    const std::string out = dir.File(c.format);
    // KALVINOR_SAMPLE_MAKER writes a 6-frame, 320x240 sample of the given format into its own
    // folder under the temp directory.
    ASSERT_EQ(RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " " + c.format + " " + out +
                         " --frames 6 --size 320x240"),
              0);
    QStringList files;
    // A PNG series is opened as six separate frame files; AVI and SER are single files.
    if (std::string(c.format) == "png16") {
      for (int i = 0; i < 6; ++i)
        files << QString::fromStdString(out + "/frame_000" + std::to_string(i) + ".png");
    } else {
      files << QString::fromStdString(out + "/" + c.file);
    }
    MainWindow window({});
    window.FormCreate();
    window.show();
    ASSERT_TRUE(window.sources()->OpenFiles(files, false)) << c.format;
    const std::string first = files[0].toStdString();
    const std::string expected =
        std::string(c.captionPrefix) + first + (std::string(c.format) == "ser" ? " 0" : "");
    EXPECT_EQ(window.windowTitle().toStdString(), expected);
    EXPECT_EQ(window.findChild<QLabel*>("Panel3")->text().toStdString(), c.facts) << c.format;
    EXPECT_EQ(window.findChild<QLabel*>("Frames")->text(), "Frame (1): 1/6");
    const Bitmap24& shown = window.session().Frame.WorkingBitmap;
    ASSERT_EQ(shown.Width(), 320);
    // The disc of the sample scene is in the middle, the sky at the corner.
    EXPECT_GT(shown.Row(120)[160 * 3 + 1], shown.Row(2)[2 * 3 + 1] + 40) << c.format;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(ScreenshotDir() + "/" + c.shot)));
  }
}

}  // namespace
}  // namespace kalvinor

#include <QAction>
#include <QClipboard>

namespace kalvinor {
namespace {

TEST_F(MainWindowTest, ClipboardPictureBecomesASingleImage) {
  QImage picture(50, 40, QImage::Format_RGB888);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) picture.setPixelColor(x, y, QColor(x * 5, x * 5, x * 5));
  QApplication::clipboard()->setImage(picture);
  MainWindow window({});
  window.FormCreate();
  window.show();
  QAction* clip = window.findChild<QAction*>("ClipboardFront");
  ASSERT_NE(clip, nullptr);
  clip->trigger();
  const Session& s = window.session();
  ASSERT_TRUE(s.Source.SourceOpen);
  EXPECT_TRUE(s.Source.SingleImage);
  // A single picture is opened as two identical frames.
  EXPECT_EQ(s.Source.FrameCount, 2);  // one picture serves as two identical frames
  // It skips alignment: stacked and processed, it is shown on the Wavelets page.
  EXPECT_EQ(s.Progress.Step, WorkflowStep::WaveletsPageSeen);
  EXPECT_EQ(window.CurrentPage(), 3);  // the Wavelets page
  EXPECT_EQ(s.Wavelets.ProcessImage.Width(), 50);
  EXPECT_EQ(s.Geometry.ImageWidth, 50);
  // The align centre is half the 50-pixel width.
  EXPECT_EQ(s.Geometry.AlignCentreX, 25);
  // Row 10, column 30 must hold 30*5 = 150 from the ramp.
  EXPECT_EQ(s.Frame.WorkingBitmap.Row(10)[30 * 3 + 1], 150);
  // rfind with start position 0 checks that the file name begins with the cache folder.
  EXPECT_EQ(s.Source.FrameFileNames[0].rfind(CacheDir(), 0), 0u);  // kept in the cache folder
}

}  // namespace
}  // namespace kalvinor

#include <set>

#include "common/form_settings.h"

namespace kalvinor {
namespace {

// The settings binding finds each stored control by its key, so a control renamed on its page
// would silently stop being stored. Only these keys are stored without a control of their own.
TEST_F(MainWindowTest, EveryStoredControlKeyNamesAControlOfTheWindow) {
  // These stored keys have no control; the check below also fails if a control with one of these
  // names does exist.
  const std::set<std::string> withoutControl = {"CopyAlignmethods", "CopyConvolveMethod",
                                                "CopyResize", "ErrorReport"};
  MainWindow window({});
  for (const FormSettingKey& key : FormSettingKeys()) {
    // The control's name is the key up to its last underscore: Trackobject_Checked gives
    // Trackobject.
    const size_t underscore = key.key.rfind('_');
    // Keys tied to a window index, or without an underscore, hold window placement rather than
    // controls.
    if (key.window >= 0 || underscore == std::string::npos) continue;  // placement, not controls
    const std::string control = key.key.substr(0, underscore);
    const bool found = window.findChild<QWidget*>(QString::fromStdString(control)) != nullptr;
    EXPECT_EQ(found, !withoutControl.count(control)) << key.key;
  }
}

}  // namespace
}  // namespace kalvinor
