// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/final_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "app/final_overview.h"
#include "app/hls_window.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/save_dialogs.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "common/work_progress.h"
#include "output/image_save.h"

namespace kalvinor {

FinalController::FinalController(const WindowContext& context)
    : context_(context),
      page_(context.pages.final),
      hls_(std::make_unique<HlsWindow>(context.window)) {
  // RxSpinEdit4 is the one place the angle is stored: AngleFromList and PickCentre set this box,
  // so their changes arrive here too and rebuild the picture.
  connect(page_.RxSpinEdit4, &QDoubleSpinBox::valueChanged, this, [this](double angle) {
    adjust_.Angle = angle;
    UpdateFinalBitmap();
  });
  connect(page_.ComboBox2, &QComboBox::activated, this, &FinalController::AngleFromList);
  connect(page_.RxSpeedButton1, &QAbstractButton::clicked, this, &FinalController::PickCentre);
  // Both boxes share one handler that rereads both states, so toggling either one carries the
  // other's current state into adjust_.
  for (QCheckBox* flip : {page_.FlipX, page_.FlipY})
    connect(flip, &QAbstractButton::toggled, this, [this] {
      adjust_.FlipX = page_.FlipX->isChecked();
      adjust_.FlipY = page_.FlipY->isChecked();
      UpdateFinalBitmap();
    });
  // All three sliders go to one handler, which rereads all of their values each time.
  for (QSlider* slider : {page_.HueSlider, page_.SaturationSlider, page_.Lightnessslider})
    connect(slider, &QSlider::valueChanged, this, &FinalController::SlidersChanged);
  connect(page_.resethslbutton, &QAbstractButton::clicked, this, &FinalController::ResetColour);
  hls_->AttachButton(page_.AdvancedHLS);
  // The hue histogram is only counted while the window shows it.
  connect(hls_.get(), &ToolWindow::Opened, this, &FinalController::UpdateFinalBitmap);
  connect(hls_.get(), &HlsWindow::CurvesEdited, this, &FinalController::CurvesEdited);
  // Both the scroll position and the scroll range feed the overview. The range changes when
  // UpdateFinalBitmap resizes RotateImage to a picture of another size, so the outline follows
  // that as well as scrolling.
  for (QScrollBar* bar :
       {page_.EventScrollBox1->horizontalScrollBar(), page_.EventScrollBox1->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, &FinalController::RefreshOverview);
    connect(bar, &QScrollBar::rangeChanged, this, &FinalController::RefreshOverview);
  }
  // Turning Cropping off only hides the band. haveCrop_ and the corners are kept, so turning it
  // back on shows the same crop again.
  connect(page_.Cropping, &QAbstractButton::toggled, this, &FinalController::ShowCrop);
  connect(page_.RotateImage, &ImageView::ImageClicked, this, &FinalController::Pressed);
  connect(page_.RotateImage, &ImageView::ImageMouseMoved, this, &FinalController::Moved);
  connect(page_.RotateImage, &ImageView::ImageReleased, this, &FinalController::Released);
  connect(page_.savefinalbutton, &QAbstractButton::clicked, this, &FinalController::SaveClick);
  connect(page_.clipboardbutton, &QAbstractButton::clicked, this, &FinalController::ClipboardClick);
}

// Defined here rather than in the header because HlsWindow is only forward-declared there, and
// std::unique_ptr needs the complete type to destroy it.
FinalController::~FinalController() = default;

// The page index is ignored; the shell's current page decides whether the picture is rebuilt.
void FinalController::PageEntered(int) {
  if (context_.shell.CurrentPage() == kFinalPage) UpdateFinalBitmap();
}

// Leaves the page untouched until a processed image and its high-bit raster both exist. Otherwise
// it cuts source_ from the render, builds final_ from source_ and adjust_, and puts final_ on the
// view, the crop band and the overview.
void FinalController::UpdateFinalBitmap() {
  const WaveletBuffers& w = context_.bench.session.Wavelets;
  if (w.ProcessImage.Empty() || !w.HiBitImage.Allocated()) return;
  // The render's raster may be allocated larger than the picture the page shows.
  CropImage(w.HiBitImage, {0, 0, w.ProcessImage.Width(), w.ProcessImage.Height()}, source_);
  // Passing a null histogram makes MakeFinalImage skip the hue count while the curves window is
  // hidden.
  const bool counting = hls_->isVisible();
  MakeFinalImage(source_, adjust_, final_, counting ? &hueCounts_ : nullptr);
  if (counting) hls_->ShowHistogram(hueCounts_);
  page_.RotateImage->SetBitmap(&final_.view);
  // RotateImage is sized to the picture at one to one. Because of that, the scroll bars' values
  // are picture pixel offsets, and RefreshOverview relies on this.
  page_.RotateImage->resize(final_.Width(), final_.Height());
  page_.savefinalbutton->setEnabled(true);
  ShowCrop();
  RefreshOverview();
}

// The visible rectangle is in picture pixels. For example, scroll values 300,200 with a 640x480
// viewport give (300,200,640,480); the overview clips this to the picture itself.
void FinalController::RefreshOverview() {
  const QScrollArea* box = page_.EventScrollBox1;
  const QRect visible(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value(),
                      box->viewport()->width(), box->viewport()->height());
  // With no picture built yet, a null pointer makes the overview paint only its background.
  page_.Overview->Show(final_.Width() > 0 ? &final_.view : nullptr, visible);
}

void FinalController::CurvesEdited() {
  adjust_.Tables = hls_->Tables();
  UpdateFinalBitmap();
}

// CropBetween turns the two drawn corners and the picture's size into one rectangle. Released
// relies on it putting the corners in order whichever way the drag went.
CropRect FinalController::SavedArea() const {
  if (!page_.Cropping->isChecked() || !haveCrop_) return {0, 0, final_.Width(), final_.Height()};
  return CropBetween(from_.x(), from_.y(), to_.x(), to_.y(), final_.Width(), final_.Height());
}

// List item n means n times 15 degrees, so item 3 gives 45. The spin box's valueChanged then
// stores the angle and rebuilds the picture.
void FinalController::AngleFromList(int item) {
  page_.RxSpinEdit4->setValue(15.0 * item);
}

// Sets the angle to 0 first, so the click that follows lands on an unturned picture. It then arms
// pickingCentre_: the next left press stores the centre, and its release rebuilds the picture.
void FinalController::PickCentre() {
  page_.RxSpinEdit4->setValue(0);
  NewMessagedlg(context_.ui, "Изменение центра вращения ", "Клик в точке задаст центр вращения    ",
                "", false, mbOK, MsgKind::Information);
  pickingCentre_ = true;
}

void FinalController::SlidersChanged() {
  adjust_.Hue = page_.HueSlider->value();
  adjust_.Saturation = page_.SaturationSlider->value();
  adjust_.Lightness = page_.Lightnessslider->value();
  page_.Huelabel->setText("Hue :" + QString::number(adjust_.Hue));
  page_.Saturationlabel->setText("Saturation :" + QString::number(adjust_.Saturation));
  page_.Lightnesslabel->setText("Lightness :" + QString::number(adjust_.Lightness));
  UpdateFinalBitmap();
}

// Signals are blocked so that zeroing the three sliders does not rebuild the picture three times;
// a single rebuild happens at the end. The tables and the curves window are cleared together so
// that the two agree.
void FinalController::ResetColour() {
  for (QSlider* slider : {page_.HueSlider, page_.SaturationSlider, page_.Lightnessslider}) {
    const QSignalBlocker quiet(slider);
    slider->setValue(0);
  }
  adjust_.Hue = adjust_.Saturation = adjust_.Lightness = 0;
  adjust_.Tables = {};
  hls_->ResetCurves();
  page_.Huelabel->setText("Hue        :0");
  page_.Saturationlabel->setText("Saturation :0");
  page_.Lightnesslabel->setText("Lightness  :0");
  UpdateFinalBitmap();
}

void FinalController::Pressed(int x, int y, Qt::MouseButton button) {
  // A right click counts only while the curves window is open. It adds a curve point at the hue
  // this pixel is read by, and it never starts a crop.
  if (button == Qt::RightButton && hls_->isVisible()) {
    // A point of the hue curve at the hue the tables read this pixel by.
    if (const std::optional<double> hue = ShownHue(source_, adjust_, x, y);
        hue && hls_->InsertHuePoint(*hue))
      CurvesEdited();
    return;
  }
  // Nothing can be picked or cropped before a picture has been built.
  if (button != Qt::LeftButton || final_.Width() == 0) return;
  // While picking, the centre is stored but the picture is not rebuilt; the rebuild waits for the
  // release.
  if (pickingCentre_) {
    adjust_.CentreSet = true;
    adjust_.CentreX = x;
    adjust_.CentreY = y;
    return;
  }
  // A press starts a new crop at a single point. Cropping is ticked with its signal blocked, so
  // ShowCrop runs once, here.
  dragging_ = haveCrop_ = true;
  from_ = to_ = QPoint(x, y);
  const QSignalBlocker quiet(page_.Cropping);
  page_.Cropping->setChecked(true);
  ShowCrop();
}

void FinalController::Moved(int x, int y) {
  // The hue mark follows the cursor whether or not a crop is being dragged.
  if (hls_->isVisible()) hls_->MarkHue(ShownHue(source_, adjust_, x, y));
  if (!dragging_) {
    page_.Croppedarea->setText(QString("%1,%2").arg(x).arg(y));
    return;
  }
  to_ = QPoint(x, y);
  // Shows the start corner and the size of the drag. For example, from (10,20) to (50,5) shows
  // "x:10,y:20 w:40 h:15".
  page_.Croppedarea->setText(QString("x:%1,y:%2 w:%3 h:%4")
                                 .arg(from_.x())
                                 .arg(from_.y())
                                 .arg(std::abs(x - from_.x()))
                                 .arg(std::abs(y - from_.y())));
  ShowCrop();
}

void FinalController::Released(int x, int y, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  // A release while picking ends picking and rebuilds the picture, so the new centre takes effect.
  if (pickingCentre_) {
    pickingCentre_ = false;
    UpdateFinalBitmap();
    return;
  }
  if (!dragging_) return;
  dragging_ = false;
  to_ = QPoint(x, y);
  // Stored with the corners in order, whichever way it was dragged.
  const CropRect r = SavedArea();
  // to_ becomes the last pixel inside the rectangle. For example, r = (10,5), 41 wide and 16 high,
  // gives from_ (10,5) and to_ (50,20).
  from_ = QPoint(r.x, r.y);
  to_ = QPoint(r.x + r.width - 1, r.y + r.height - 1);
  ShowCrop();
}

void FinalController::ShowCrop() {
  // Empty marks clear the band whenever Cropping is off or nothing has been drawn.
  ImageMarks marks;
  if (page_.Cropping->isChecked() && haveCrop_) {
    const CropRect r = SavedArea();
    marks.rubberBand = QRect(r.x, r.y, r.width, r.height);
  }
  page_.RotateImage->SetMarks(marks);
}

// Rebuilds the picture first, so the file matches the current controls. Returns false when there
// is no picture. Otherwise it saves the SavedArea part and reports whether the file was written.
bool FinalController::SaveFinalTo(const QString& path, int filterIndex) {
  UpdateFinalBitmap();
  if (final_.Width() == 0) return false;
  TTIFFBitMap cut;
  CropImage(final_, SavedArea(), cut);
  SaveChoice choice;
  choice.path = path.toStdString();
  choice.filter = WaveletSaveFilter(filterIndex);
  Session& s = context_.bench.session;
  const SaveOutcome outcome = SaveFinalImage(s, context_.ui, choice, cut.view, cut,
                                             context_.bench.waveletControls.Colourstack);
  // For the FIT filter, no error box is shown from here.
  if (!outcome.error.empty() && choice.filter.type != SaveType::FIT)
    NewMessagedlg(context_.ui, "File error", outcome.error, "", false, mbOK, MsgKind::Error);
  if (outcome.saved)
    if (RegistryStore* registry = context_.shell.registry()) {
      registry->Write("Files", "SaveDir", outcome.directory);
      ReportUnstoredSetting(context_.ui, registry->Save());
    }
  if (outcome.saved) emit Saved();
  return outcome.saved;
}

void FinalController::SaveClick() {
  // A cancelled dialog returns nothing and nothing is saved.
  if (const std::optional<SaveAnswer> answer = AskWaveletSaveFile(context_, "Сохранить кадр"))
    SaveFinalTo(answer->path, answer->filterIndex);
}

void FinalController::ClipboardClick() {
  // Unlike a save, this does not rebuild the picture: it copies the picture as last built, cropped
  // the same way as a save.
  if (final_.Width() == 0) return;
  TTIFFBitMap cut;
  CropImage(final_, SavedArea(), cut);
  // This QImage wraps cut's bytes without copying them, so copy() is needed before cut is
  // destroyed at the end of the method.
  const QImage picture(cut.view.Data(), cut.view.Width(), cut.view.Height(), cut.view.Stride(),
                       QImage::Format_BGR888);
  QApplication::clipboard()->setImage(picture.copy());
}

}  // namespace kalvinor
