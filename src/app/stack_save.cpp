// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stack_save.h"

#include <QAbstractButton>
#include <QPushButton>

#include "app/pages.h"
#include "app/save_dialogs.h"
#include "common/ui_port.h"
#include "output/image_save.h"

namespace kalvinor {

namespace {

// The seven items of "SaveDialog1", in the order their filter index counts them.
const char* const kStackSaveFilters[] = {"BMP (*.BMP)",
                                         "JPEG (*.JPG)",
                                         "FIT (16-bit) (*.FIT)",
                                         "FIT (32-bit) (*.FIT)",
                                         "Special Kalvinor Fits (*.FITK)",
                                         "TIFF (*.tif)",
                                         "PNG (16 bit) (*.png)"};

}  // namespace

// Connects the Stack page's SaveButton, so every click goes through SaveButtonClick and the save
// dialog.
StackSave::StackSave(const WindowContext& context) : context_(context) {
  connect(context.pages.stack.SaveButton, &QAbstractButton::clicked, this,
          &StackSave::SaveButtonClick);
}

// Reads the stored type only once, while filterIndex_ is still 0; DialogFilterIndex maps the name
// under "LastStacksavetype" (or "BMP" when nothing is stored) to an item number. Any result below
// 1 is raised to 1, the first item. With no registry the index stays 1.
int StackSave::FilterIndex() {
  if (filterIndex_ == 0) {
    filterIndex_ = 1;
    if (RegistryStore* registry = context_.shell.registry())
      filterIndex_ =
          std::max(1, DialogFilterIndex(FileDialog::StackSave,
                                        registry->Read("Files", "LastStacksavetype", "BMP")));
  }
  return filterIndex_;
}

void StackSave::FinalSaved() {
  // Items 3, 4 and 5 are the two FIT entries and the FITK entry of kStackSaveFilters. Calling
  // FilterIndex first loads the stored type before the test, so a stored FITS choice is also sent
  // back to 1 (BMP).
  if (FilterIndex() >= 3 && FilterIndex() <= 5) filterIndex_ = 1;
}

// An empty stack returns false before anything changes, so the dialog keeps its previous item.
// Otherwise the chosen item is kept even when writing fails.
bool StackSave::SaveStackTo(const QString& path, int filterIndex) {
  Session& s = context_.bench.session;
  UiPort& ui = context_.ui;
  if (s.Stack.Stackimage.Empty()) return false;
  filterIndex_ = filterIndex;
  RegistryStore* registry = context_.shell.registry();
  SaveChoice choice;
  choice.path = path.toStdString();
  choice.filter = StackSaveFilter(filterIndex);
  const SaveOutcome outcome =
      SaveStackImage(s, ui, choice, context_.bench.settings.Colourstack_Checked,
                     context_.bench.stack.CalibrationMode);
  // The FITS writer has told the user already.
  if (!outcome.error.empty() && choice.filter.type != SaveType::FIT)
    NewMessagedlg(ui, "File error", outcome.error, "", false, mbOK, MsgKind::Error);
  // The folder is stored whenever the writer reports one. The type is stored only after a
  // successful write, so a failed FITS save does not become the next default.
  if (registry && !outcome.directory.empty()) {
    registry->Write("Files", "SaveDir", outcome.directory);
    if (outcome.saved)
      registry->Write("Files", "LastStacksavetype", SaveTypeName(choice.filter.type));
    ReportUnstoredSetting(ui, registry->Save());
  }
  // The caption is set back to the main window's title, which the save may have changed through
  // the UI port.
  ui.SetCaption(context_.window->windowTitle().toStdString());
  return outcome.saved;
}

void StackSave::SaveButtonClick() {
  // The dialog starts on FilterIndex(), with "bmp" as its default extension.
  ImageSaveDialog dialog{"SaveDialog1", "Сохранить", {}, "bmp", FilterIndex()};
  for (const char* filter : kStackSaveFilters) dialog.filters << filter;
  // A cancelled dialog gives no answer, and nothing is saved.
  if (const std::optional<SaveAnswer> answer = AskImageSaveFile(context_, dialog))
    SaveStackTo(answer->path, answer->filterIndex);
}

}  // namespace kalvinor
