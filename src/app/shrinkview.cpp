// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shrinkview.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/final_controller.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/save_dialogs.h"
#include "app/widgets.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "final/final_geometry.h"
#include "output/image_save.h"

namespace kalvinor {

namespace {

// Index of "100%" in the factor list built in the constructor, where 0 is "10%".
// ShrinktooriginalClick checks this item to show the picture unscaled, so this index must follow
// that list's order.
constexpr int kOriginalItem = 4;  // "100%"

}  // namespace

// Builds a column of controls on the left and a scroll area for the picture on the right. Both
// radio groups and the page buttons are wired to the refresh and open handlers.
Shrinkview::Shrinkview(const WindowContext& context, const FinalController& finalPage)
    : ToolWindow(context.window, "Shrinkview", "Интерполированное изображение"),
      context_(context),
      final_(finalPage) {
  auto* layout = new QHBoxLayout(this);
  auto* controls = new QVBoxLayout;
  // Button ids are taken as item positions. RadioGroup2Click indexes kResizeFactors with
  // checkedId, so this list and kResizeFactors must stay in the same order.
  RadioGroup2 = AddRadioGroup(controls, "RadioGroup2", "Коэффициент",
                              {"10%", "25%", "50%", "75%", "100%", "150%", "200%"}, 2);
  // "50%" is checked only until the window opens, when Opening replaces it with the factor stored
  // in the settings.
  RadioGroup2->button(2)->setChecked(true);
  ResizeFilters = AddRadioGroup(controls, "ResizeFilters", "Filters",
                                {"Bell", "B-Spline", "Lanczos", "Mitchell"}, 2);
  // "B-Spline" is the starting kernel. The kernel choice is never written to the settings, so
  // nothing restores another one.
  ResizeFilters->button(1)->setChecked(true);
  // The cast assumes AddRadioGroup parents the QButtonGroup to its QGroupBox. RadioGroup2Click
  // retitles that box through this pointer.
  filtersBox_ = static_cast<QGroupBox*>(ResizeFilters->parent());
  QPushButton* original = AddButton(controls, "Shrinktooriginal", "Оригинал");
  QPushButton* save = AddButton(controls, "Saveshrink", "Сохранить\nкадр");
  Imagesize = new QLabel("Image");
  Imagesize->setObjectName("Imagesize");
  controls->addWidget(Imagesize);
  controls->addStretch();
  layout->addLayout(controls);
  ShrinkImage = new ImageView;
  ShrinkImage->setObjectName("ShrinkImage");
  ScrollBox4 = new QScrollArea;
  ScrollBox4->setObjectName("ScrollBox4");
  ScrollBox4->setWidget(ShrinkImage);
  // Stretch factor 1 gives the scroll area all the width the controls column does not take.
  layout->addWidget(ScrollBox4, 1);

  // Both groups feed the same refresh, so a change of factor or kernel resizes the source picture
  // again from scratch.
  connect(RadioGroup2, &QButtonGroup::idClicked, this, &Shrinkview::RadioGroup2Click);
  connect(ResizeFilters, &QButtonGroup::idClicked, this, &Shrinkview::RadioGroup2Click);
  connect(original, &QAbstractButton::clicked, this, &Shrinkview::ShrinktooriginalClick);
  connect(save, &QAbstractButton::clicked, this, &Shrinkview::SaveShrinkClick);
  connect(this, &ToolWindow::Opened, this, &Shrinkview::Opening);
  connect(context.pages.final.Shrink, &QAbstractButton::clicked, this, &Shrinkview::ShrinkClick);
  AttachButton(context.pages.wavelets.Resizebutton);
}

// Shown or hidden as the Wavelets page's button would be, so that button says whether the
// window is open.
void Shrinkview::ShrinkClick() {
  context_.pages.wavelets.Resizebutton->setChecked(!isVisible());
}

void Shrinkview::Opening() {
  // A stale or edited setting cannot index past the list: with seven factors, a stored 9 becomes 6
  // ("200%") and -1 becomes 0 ("10%").
  const int item = std::clamp(context_.bench.settings.CopyResize_ItemIndex, 0,
                              static_cast<int>(kResizeFactors.size()) - 1);
  // setChecked does not emit idClicked, so the refresh has to be called by hand after it.
  RadioGroup2->button(item)->setChecked(true);
  RadioGroup2Click();
}

void Shrinkview::WaveletsRendered() {
  // A hidden window skips the resize work; Opening refreshes it when it is shown again.
  if (isVisible()) RadioGroup2Click();
}

void Shrinkview::ShrinktooriginalClick() {
  RadioGroup2->button(kOriginalItem)->setChecked(true);
  RadioGroup2Click();
}

TTIFFBitMap Shrinkview::SourcePicture() {
  // source_ changes only on the Final or Wavelets page. On any other page the last value stays,
  // and before either page has been seen it is Wavelets.
  const int page = context_.shell.CurrentPage();
  if (page == kFinalPage) source_ = Source::Final;
  if (page == kWaveletsPage) source_ = Source::Wavelets;
  if (source_ == Source::Final) return final_.FinalImage();
  // The processed image as the page shows it: the render's 16-bit samples keep the stack's
  // scale, not the display stretch of the preview.
  const Bitmap24& preview = context_.bench.session.Wavelets.ProcessImage;
  TTIFFBitMap picture;
  // With no processed image, the returned picture is left empty.
  if (preview.Empty()) return picture;
  picture.Allocate(preview.Width(), preview.Height());
  for (int y = 0; y < preview.Height(); ++y) {
    const uint8_t* bgr = preview.Row(y);
    uint16_t* rgb = picture.Row(y);
    // Preview rows are BGR bytes: channel c takes byte 2 - c, so a pixel B=10, G=20, R=30 becomes
    // RGB 30, 20, 10, each times kHiBitPerByte.
    for (int x = 0; x < preview.Width(); ++x, bgr += 3, rgb += 3)
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint16_t>(bgr[2 - c] * kHiBitPerByte);
  }
  return picture;
}

void Shrinkview::RadioGroup2Click() {
  // checkedId is -1 when no button is checked, which falls back to item 0. The index is stored so
  // the next Opening brings it back.
  const int item = std::max(0, RadioGroup2->checkedId());
  context_.bench.settings.CopyResize_ItemIndex = item;
  const ResampleFilter& kernel =
      ResampleFilters()[FilterForMethodItem(std::max(0, ResizeFilters->checkedId()))];
  // The size follows the picture resized, whichever page it comes from.
  if (const Status resized = ResizeImage(SourcePicture(), kResizeFactors[item], kernel, resized_);
      !resized.ok()) {
    // On failure the picture is emptied, so the view and the label show 0x0 rather than the
    // previous result.
    resized_ = TTIFFBitMap();
    NewMessagedlg(context_.ui, "Kalvinor", resized.reason(), "", false, mbOK, MsgKind::Error);
  }
  const int width = resized_.Width(), height = resized_.Height();
  const QSize screen = this->screen()->geometry().size();
  // The window size comes from ResizeWindowSize, given the picture size and the size of the screen
  // the window is on.
  const WindowSize size = ResizeWindowSize(width, height, screen.width(), screen.height());
  resize(size.width, size.height);
  // A fixed size equal to the picture lets the scroll area add scroll bars when the picture is
  // larger than the window.
  ShrinkImage->setFixedSize(width, height);
  // The view keeps a pointer into resized_, which is a member and is replaced in place on every
  // refresh.
  ShrinkImage->SetBitmap(&resized_.view);
  Imagesize->setText(QString("Imagesize: %1x%2").arg(width).arg(height));
  filtersBox_->setTitle(" Filters ");
  ResizeFilters->checkedButton()->setFocus();
}

bool Shrinkview::SaveResizedTo(const QString& path, int filterIndex) {
  // A width of 0 means nothing has been resized yet, or the last resize failed, so there is
  // nothing to save.
  if (resized_.Width() == 0) return false;
  UiPort& ui = context_.ui;
  SaveChoice choice;
  choice.path = path.toStdString();
  choice.filter = ResizeSaveFilter(filterIndex);
  // Remembered once the dialog is accepted, whether or not the file is then replaced.
  if (RegistryStore* registry = context_.shell.registry()) {
    registry->Write("Files", "SaveDir", std::filesystem::path(choice.path).parent_path().string());
    registry->Write("Files", "LastResizetype", SaveTypeName(choice.filter.type));
    // A failed registry save is reported, but it does not stop the image from being written.
    ReportUnstoredSetting(ui, registry->Save());
  }
  const SaveOutcome outcome = SaveResizedImage(context_.bench.session, ui, choice, resized_.view,
                                               context_.bench.waveletControls.Colourstack);
  // The error is shown here, and the result is still outcome.saved, so callers only learn whether
  // a file was written.
  if (!outcome.error.empty())
    NewMessagedlg(ui, "File error", outcome.error, "", false, mbOK, MsgKind::Error);
  return outcome.saved;
}

void Shrinkview::SaveShrinkClick() {
  ImageSaveDialog dialog{
      "SaveDialog4", "Сохранить кадр", {"Bitmap (*.bmp)", "Jpeg (*.jpg)"}, "bmp"};
  // The stored type is mapped to a dialog item and clamped to 1 or 2, so the preselected filter is
  // always BMP or JPEG. "BMP" is used when nothing is stored.
  if (RegistryStore* registry = context_.shell.registry())
    dialog.filterIndex = std::clamp(
        DialogFilterIndex(FileDialog::Resize, registry->Read("Files", "LastResizetype", "BMP")), 1,
        2);
  // A cancelled dialog gives no answer and nothing is saved. The save's result is not used here
  // because SaveResizedTo reports its own errors.
  if (const std::optional<SaveAnswer> answer = AskImageSaveFile(context_, dialog))
    SaveResizedTo(answer->path, answer->filterIndex);
}

}  // namespace kalvinor
