// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "app/tool_window.h"
#include "app/window_context.h"
#include "common/tiff_bitmap.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QScrollArea;

namespace kalvinor {

class FinalController;
class ImageView;

// The resize window ("Интерполированное изображение"): the picture of the page it was opened
// from (the Final page's 16-bit picture, or the Wavelets page's processed image as shown) resized
// by one of seven factors with one of four kernels, shown in a scroll area and saved as BMP or
// JPEG. `Resizebutton` on the Wavelets page shows it while down; `Shrink` on the Final
// page shows or hides it. The factor is kept in the settings (`CopyResize`), the kernel is not.
class Shrinkview : public ToolWindow {
  Q_OBJECT
 public:
  Shrinkview(const WindowContext& context, const FinalController& finalPage);

  const TTIFFBitMap& Resized() const { return resized_; }
  // Writes the resized picture as `SaveDialog4`'s filter item (1 BMP, 2 JPEG) asks.
  bool SaveResizedTo(const QString& path, int filterIndex);

 public slots:
  void ShrinkClick();
  // The refresh: the picture resized again by the chosen factor and kernel.
  void RadioGroup2Click();
  void ShrinktooriginalClick();
  void SaveShrinkClick();
  // A wavelet render: the picture follows it while the window is shown.
  void WaveletsRendered();

 private:
  enum class Source { Wavelets, Final };
  void Opening();
  // The picture of the page shown, or of the page last resized from on any other page.
  TTIFFBitMap SourcePicture();

  const WindowContext context_;
  const FinalController& final_;
  QButtonGroup* RadioGroup2;
  QButtonGroup* ResizeFilters;
  QGroupBox* filtersBox_;
  QLabel* Imagesize;
  QScrollArea* ScrollBox4;
  ImageView* ShrinkImage;
  TTIFFBitMap resized_;
  Source source_ = Source::Wavelets;
};

}  // namespace kalvinor
