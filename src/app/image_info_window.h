// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "app/tool_window.h"
#include "output/output_naming.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace kalvinor {

struct Workbench;

// "Информация о изображении": the object name and date/time of the source, the parts of the
// work that go into the descriptive output name, the name itself (Memo3), the stamp under a
// wavelet save and whether the name is offered by every image save dialog (ActiveImageinfo).
// The name is rebuilt on every change here and, once the window has been opened, after every
// render.
class ImageInfoWindow : public ToolWindow {
  Q_OBJECT
 public:
  ImageInfoWindow(QWidget* mainWindow, const Workbench& bench);

  // The fields of the window and the values of the work they name.
  ImageInfo Values() const;
  // The file name every image save dialog offers: the output name while ActiveImageinfo is
  // checked, else the source's name without its extension.
  std::string DefaultSaveName() const;
  bool Stamped() const;

  QLineEdit *Objectnameedit, *Datetimeedit;
  QCheckBox *Showstacksize, *ShowWaveletscheme, *Showwaveletvalues, *Showcontrastbrightness,
      *Showgamma, *StampImage, *ActiveImageinfo;
  QPlainTextEdit* Memo3;

 public slots:
  // Rebuilds the output name into Memo3.
  void ShowWaveletschemeClick();
  // A render finished: the name follows once the window has been opened.
  void Rendered();
  // A source was opened: its file names the object and dates it.
  void SourceOpened();

 private:
  const Workbench& bench_;
  bool opened_ = false;
};

}  // namespace kalvinor
