// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "app/window_context.h"

namespace kalvinor {

// The file the source was opened from, which names the object of a save; "" without a source.
std::string SourceFile(const Session& s);

// The folder every image save dialog opens in: the source's folder, or its subfolder
// Subdirname while Savesubcontrol is checked, made with any missing parents. Nothing when the
// folder cannot be made (the user has been told why).
std::optional<std::string> ImageSaveFolder(const WindowContext& context);

// An image save dialog: its items in the order their filter index (1-based) counts them, and
// the item shown first.
struct ImageSaveDialog {
  const char* name;  // objectName
  QString caption;
  QStringList filters;
  QString suffix;
  int filterIndex = 1;
};

// The chosen file and filter item, or nothing when cancelled.
struct SaveAnswer {
  QString path;
  int filterIndex = 1;
};

// Opens in ImageSaveFolder() offering the image-information window's default name. The writer
// behind it asks about an existing file in its own words, so the dialog does not.
std::optional<SaveAnswer> AskImageSaveFile(const WindowContext& context,
                                           const ImageSaveDialog& dialog);

// The wavelet save dialog ("WaveletSave"), also the final save's: items 1 BMP, 2 JPEG, 3 FITS,
// 4 TIFF, 5 PNG, starting on the type saved last ("lastwaveletsavetype").
std::optional<SaveAnswer> AskWaveletSaveFile(const WindowContext& context, const char* caption);

}  // namespace kalvinor
