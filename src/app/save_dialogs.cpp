// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>

#include "app/image_info_window.h"
#include "app/pages.h"
#include "common/ui_port.h"
#include "output/output_naming.h"

namespace kalvinor {

namespace {

// The wavelet save dialog's five items, in the order their filter index counts them.
const char* const kWaveletSaveFilters[] = {"BMP (8BIT*RGB) (*.bmp)", "JPEG(8BIT*RGB) (*.JPG)",
                                           "FIT (16BIT) RGB separate (*.FIT)",
                                           "TIFF(16BIT *RGB) (*.TIF)", "PNG (16BIT*RGB) (*.PNG)"};

}  // namespace

// The first frame file name comes before the AVI name. An empty first name falls back to
// AviFileName, and with no open source the result is "".
std::string SourceFile(const Session& s) {
  if (!s.Source.SourceOpen) return {};
  if (!s.Source.FrameFileNames.empty() && !s.Source.FrameFileNames[0].empty())
    return s.Source.FrameFileNames[0];
  return s.Source.AviFileName;
}

std::optional<std::string> ImageSaveFolder(const WindowContext& context) {
  // parent_path() of "" is empty, which is what sends the search to the registry's SaveDir.
  // Without a registry the folder stays "" when passed to PrepareSaveDirectory.
  std::string source = std::filesystem::path(SourceFile(context.bench.session)).parent_path();
  // A picture from the clipboard has no folder: the last save's serves.
  if (source.empty())
    if (RegistryStore* registry = context.shell.registry())
      source = registry->Read("Files", "SaveDir", "");
  const WaveletsPage& page = context.pages.wavelets;
  std::string folder;
  // PrepareSaveDirectory fills folder from the base folder, the subfolder check and its name. When
  // it fails, the error is shown here and the caller gets nothing.
  const Status made = PrepareSaveDirectory(source, page.Savesubcontrol->isChecked(),
                                           page.Subdirname->text().toStdString(), folder);
  if (!made.ok()) {
    NewMessagedlg(context.ui, "File error", made.reason(), "", false, mbOK, MsgKind::Error);
    return std::nullopt;
  }
  return folder;
}

std::optional<SaveAnswer> AskImageSaveFile(const WindowContext& context,
                                           const ImageSaveDialog& spec) {
  const std::optional<std::string> folder = ImageSaveFolder(context);
  if (!folder) return std::nullopt;
  QFileDialog dialog(context.window, spec.caption);
  dialog.setObjectName(spec.name);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(spec.filters);
  dialog.setDefaultSuffix(spec.suffix);
  dialog.setDirectory(QString::fromStdString(*folder));
  // filterIndex is 1-based while the list is 0-based, so 1 selects item 0. An index out of range
  // makes value() return an empty string.
  dialog.selectNameFilter(spec.filters.value(spec.filterIndex - 1));
  dialog.selectFile(QString::fromStdString(context.pages.imageInfo->DefaultSaveName()));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The chosen filter is turned back into a 1-based index. A filter not found in the list gives 0,
  // and an empty selection gives an empty path.
  return SaveAnswer{dialog.selectedFiles().value(0),
                    static_cast<int>(spec.filters.indexOf(dialog.selectedNameFilter())) + 1};
}

std::optional<SaveAnswer> AskWaveletSaveFile(const WindowContext& context, const char* caption) {
  ImageSaveDialog dialog{"WaveletSave", caption, {}, "bmp"};
  for (const char* filter : kWaveletSaveFilters) dialog.filters << filter;
  if (RegistryStore* registry = context.shell.registry())
    dialog.filterIndex =
        std::max(1, DialogFilterIndex(FileDialog::WaveletSave,
                                      registry->Read("Files", "lastwaveletsavetype", "BMP")));
  return AskImageSaveFile(context, dialog);
}

}  // namespace kalvinor
