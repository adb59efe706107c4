// SPDX-License-Identifier: GPL-3.0-or-later
// The Stack page's save, the image-information window and the save folder through the real
// window: what each image save dialog offers, where it opens, and what is remembered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include <filesystem>

#include "app/final_controller.h"
#include "app/image_info_window.h"
#include "app/stack_controller.h"
#include "app/stack_save.h"
#include "app/wavelets_controller.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "output/output_naming.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// What a file dialog showed when it opened.
struct DialogSeen {
  QString name, directory, filter, offered;
};

// Reads the next modal file dialog, then accepts it with `path` on the item `filter` (as it
// stands when empty), or cancels it when `path` is empty.
struct InspectNextFileDialog {
  QTimer poll;
  DialogSeen seen;
  void Run(const QString& path = {}, const QString& filter = {}) {
    QObject::connect(&poll, &QTimer::timeout, [this, path, filter] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      seen = {dialog->objectName(), dialog->directory().absolutePath(),
              dialog->selectedNameFilter(), name ? name->text() : QString()};
      if (path.isEmpty()) {
        static_cast<QDialog*>(dialog)->reject();
        return;
      }
      if (!filter.isEmpty()) dialog->selectNameFilter(filter);
      name->setText(path);
      static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(20);
  }
};

// Four colour frames stacked from the Stack page's button and rendered as a whole; the
// source folder is the test's folder.
class ImageSavesTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenDispersedStack(dir_, files_);
    ASSERT_TRUE(window_);
    Tabs()->setCurrentIndex(kStackPage);
    Button("Stackbutton")->click();
    ASSERT_FALSE(session().Stack.Stackimage.Empty());
    Tabs()->setCurrentIndex(kWaveletsPage);
    Button("DoAll")->click();  // so no save asks to finish the image first
  }
  void TearDown() override {
    window_.reset();
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  }
  QTabBar* Tabs() { return Find<QTabBar>("Tabpages"); }
  ImageInfoWindow* Info() { return window_->findChild<ImageInfoWindow*>("Imageinfowindow"); }
  QString Memo() { return Info()->Memo3->toPlainText(); }
  // Clicks a save button and returns what its dialog showed; the dialog is cancelled.
  DialogSeen Offered(int page, const char* button) {
    Tabs()->setCurrentIndex(page);
    InspectNextFileDialog inspect;
    inspect.Run();
    Button(button)->click();
    return inspect.seen;
  }

  QStringList files_;
};

TEST_F(ImageSavesTest, StackSaveStartsOnTheStoredTypeAndKeepsTheChosenItem) {
  window_->registry()->Write("Files", "LastStacksavetype", "TIF");
  Tabs()->setCurrentIndex(kStackPage);
  ASSERT_TRUE(Button("SaveButton")->isEnabled());
  InspectNextFileDialog inspect;
  inspect.Run(QString::fromStdString(dir_.File("stack")), "FIT (32-bit) (*.FIT)");
  Button("SaveButton")->click();
  EXPECT_EQ(inspect.seen.name, "SaveDialog1");
  EXPECT_EQ(inspect.seen.filter, "TIFF (*.tif)");
  EXPECT_EQ(inspect.seen.directory.toStdString(), dir_.Path());
  EXPECT_EQ(inspect.seen.offered, "frame_0000");
  // A colour stack: one 32-bit file per channel.
  for (const char* channel : {"R", "G", "B"}) {
    const std::string file = dir_.File(std::string("stack_") + channel + ".fit");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(ReadBytes(file).substr(80, 30), "BITPIX  =                   32");
  }
  EXPECT_EQ(window_->registry()->Read("Files", "LastStacksavetype", ""), "FIT");
  EXPECT_EQ(window_->registry()->Read("Files", "SaveDir", ""), dir_.Path());
  EXPECT_TRUE(session().Run.ResultSaved);

  // The next save starts on the item chosen, until a final save sends a FITS item back to BMP.
  EXPECT_EQ(Offered(kStackPage, "SaveButton").filter, "FIT (32-bit) (*.FIT)");
  Tabs()->setCurrentIndex(kFinalPage);
  ASSERT_TRUE(window_->finalPage()->SaveFinalTo(QString::fromStdString(dir_.File("final")), 4));
  EXPECT_EQ(Offered(kStackPage, "SaveButton").filter, "BMP (*.BMP)");
  // A TIFF item stays.
  ASSERT_TRUE(window_->stacker()->save()->SaveStackTo(QString::fromStdString(dir_.File("s")), 6));
  ASSERT_TRUE(window_->finalPage()->SaveFinalTo(QString::fromStdString(dir_.File("final2")), 4));
  EXPECT_EQ(Offered(kStackPage, "SaveButton").filter, "TIFF (*.tif)");
}

TEST_F(ImageSavesTest, InformationWindowNamesTheWorkAndEverySaveDialogOffersIt) {
  const std::string dateTime = SourceDateTimeText(files_[0].toStdString());
  ASSERT_FALSE(dateTime.empty());
  Button("ImageInfobutton")->click();
  ASSERT_TRUE(Info()->isVisible());
  EXPECT_EQ(Info()->Objectnameedit->text(), "frame_0000");
  EXPECT_EQ(Info()->Datetimeedit->text().toStdString(), dateTime);
  const std::string base = "frame_0000_" + dateTime;
  EXPECT_EQ(Memo().toStdString(), base);

  // Each box adds its part at once; a render brings the values up to date.
  Info()->ShowWaveletscheme->setChecked(true);
  Info()->Showwaveletvalues->setChecked(true);
  EXPECT_EQ(Memo().toStdString(), base + "_WSL1_0_WV10_10_10_10_10_10");
  Info()->Showcontrastbrightness->setChecked(true);
  Info()->Showgamma->setChecked(true);
  auto* layer2 = Find<QSlider>("Layer2slider");
  layer2->setValue(40);
  layer2->setSliderDown(true);
  layer2->setSliderDown(false);
  EXPECT_EQ(Memo().toStdString(), base + "_WSL1_0_WV10_40_10_10_10_10_CB100_0_GA100");
  Info()->Objectnameedit->setText("moon/south");
  EXPECT_EQ(Memo().toStdString(),
            "moon_south_" + dateTime + "_WSL1_0_WV10_40_10_10_10_10_CB100_0_GA100");
  EXPECT_TRUE(Screenshot(Info(), "image_info_window.png"));

  // Without ActiveImageinfo the dialogs offer the source's name, with it the name built here.
  const struct {
    int page;
    const char* button;
    const char* dialog;
  } saves[] = {{kStackPage, "SaveButton", "SaveDialog1"},
               {kWaveletsPage, "savebmp2button", "WaveletSave"},
               {kFinalPage, "savefinalbutton", "WaveletSave"}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.button);
    const DialogSeen seen = Offered(save.page, save.button);
    EXPECT_EQ(seen.name, save.dialog);
    EXPECT_EQ(seen.offered, "frame_0000");
    EXPECT_EQ(seen.directory.toStdString(), dir_.Path());
  }
  Info()->ActiveImageinfo->setChecked(true);
  auto* subfolder = Find<QCheckBox>("Savesubcontrol");
  auto* subdir = Find<QLineEdit>("Subdirname");
  EXPECT_FALSE(subdir->isEnabled());
  subfolder->setChecked(true);
  EXPECT_TRUE(subdir->isEnabled());
  EXPECT_EQ(subdir->text(), "processed");
  subdir->setText("out/deep");
  for (const auto& save : saves) {
    SCOPED_TRACE(save.button);
    const DialogSeen seen = Offered(save.page, save.button);
    EXPECT_EQ(seen.offered, Memo());
    EXPECT_EQ(seen.directory.toStdString(), dir_.File("out/deep"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("out/deep")));
  // A folder outside the source's is refused, and no dialog opens.
  subdir->setText("../elsewhere");
  NextMessage refusal;
  refusal.Answer("OK");
  Tabs()->setCurrentIndex(kWaveletsPage);
  Button("savebmp2button")->click();
  EXPECT_EQ(refusal.text.toStdString(),
            "the save folder name \"../elsewhere\" must name a folder inside " + dir_.Path());
  EXPECT_EQ(refusal.title, "File error");
}

TEST_F(ImageSavesTest, StampedWaveletSaveCarriesTheInformationUnderTheImage) {
  Info()->StampImage->setChecked(true);
  const std::string file = dir_.File("stamped.bmp");
  ASSERT_TRUE(window_->wavelets()->SaveProcessedImageTo(QString::fromStdString(file), 1));
  const QImage saved(QString::fromStdString(file));
  const Bitmap24& shown = session().Wavelets.ProcessImage;
  ASSERT_EQ(saved.width(), shown.Width());
  ASSERT_EQ(saved.height(), shown.Height() + kStampRows);
  // Text in the band of the first line, black below the last.
  int bright = 0;
  for (int y = shown.Height() + 5; y < shown.Height() + 20; ++y)
    for (int x = 5; x < 120; ++x) bright += qGray(saved.pixel(x, y)) > 128;
  EXPECT_GT(bright, 20);
  EXPECT_EQ(qGray(saved.pixel(shown.Width() - 1, saved.height() - 1)), 0);
  EXPECT_TRUE(Screenshot(window_.get(), "stamped_save_page.png"));
}

TEST_F(ImageSavesTest, SaveFolderChoiceIsRememberedForTheNextStart) {
  Find<QCheckBox>("Savesubcontrol")->setChecked(true);
  Find<QLineEdit>("Subdirname")->setText("results");
  window_.reset();  // writes the settings
  window_ = std::make_unique<MainWindow>(QStringList{});
  window_->FormCreate();
  EXPECT_TRUE(Find<QCheckBox>("Savesubcontrol")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("Subdirname")->text(), "results");
  EXPECT_TRUE(Find<QLineEdit>("Subdirname")->isEnabled());
  EXPECT_FALSE(Button("SaveButton")->isEnabled());  // no stack yet
}

}  // namespace
}  // namespace kalvinor
