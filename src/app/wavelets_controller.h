// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <Qt>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/window_context.h"
#include "common/bitmap24.h"
#include "common/status.h"

class QSlider;

namespace kalvinor {

struct WaveletControls;
struct WaveletsPage;
class WaveletStage;
class ClipboardCompare;
class FilterWindow;
class GammaWindow;
class HistoRGBWindow;
class HistoWindow;
class TonemapWindow;
class WaveZoom;
struct ImageMarks;

// The Wavelets page: the six layer sliders with their boxes and weight buttons, the scheme and
// spacing, contrast and brightness, Process / Do all / Reset, the processed image with its
// processing area (a click moves the area), scheme files, the save of the processed image, the
// tool windows and the developers' clipboard comparison. The widgets are the user's view of
// the workbench's WaveletControls: handlers copy them in before any work.
class WaveletsController : public QObject {
  Q_OBJECT
 public:
  explicit WaveletsController(const WindowContext& context);
  ~WaveletsController() override;

  // Widgets into the workbench's WaveletControls, and back.
  void ReadControls();
  void ShowControls();
  // Shows ProcessImage (which the stage rewrote) with the processing area and the captions.
  void ShowProcessed();
  // The marks over the processed image: the processing area, the alignment points (with
  // Showalignpoints) and the RGB shift area.
  void ShowMarks();
  // A single still image: its two-frame source is stacked, processed and shown on this page.
  bool StackSingleImage();

  // The work behind the dialogs; each returns true when it did its work.
  bool SaveSchemeTo(const QString& path);
  bool LoadSchemeFrom(const QString& path);
  // Saves the processed image as the wavelet save dialog's filter item (1..5) asks.
  bool SaveProcessedImageTo(const QString& path, int filterIndex);
  // Runs an operation of the wavelet stage for a tool window: the page's controls read first,
  // a failure reported, the result shown. Nothing runs before there is a stack.
  void RunStage(const std::function<Status()>& operation);

  HistoWindow* histoWindow() const { return histo_.get(); }
  GammaWindow* gammaWindow() const { return gamma_.get(); }
  TonemapWindow* tonemapWindow() const { return tonemap_.get(); }
  HistoRGBWindow* rgbWindow() const { return rgb_.get(); }
  FilterWindow* filterWindow() const { return filter_.get(); }
  WaveZoom* zoomWindow() const { return zoom_.get(); }

 signals:
  // The stage rendered (or the page showed its image): the tool windows' charts follow.
  void Rendered();

 public slots:
  void ProcessButtonClick();
  void DoAllClick();
  void ResetButtonClick();
  // A layer slider moved: the layers are recombined (the stage's Layer1sliderChange), and
  // rendered unless a drag is still going on.
  void LayerSliderMoved();
  // A slider let go, or the contrast or brightness changed: the image is rendered again.
  void RenderLayers();
  void LayercheckboxClick();
  void WaveletschemeClick();
  void LevelStepChange();
  void ConvolvemethodClick(int index);
  void saveschembuttonClick();
  void loadschemebuttonClick();
  void SaveBMP2buttonClick();
  void PageEntered(int page);
  // ContrastSlider or BrightnessSlider moved: a drag renders with auto-processing only, a key
  // or a click at once.
  void ContrastSliderChange();
  void ContrastlevelChange(int level);
  void BrightnesslevelChange(int level);
  void ContrastresetClick();
  // The filter window built a kernel: the method shows it, and the page processes again.
  void KernelChanged();
  // A source is about to be opened: the page and its tools start again (unless held).
  void ResetForNewSource();

 protected:
  // Left and right arrows move ContrastSlider and BrightnessSlider by 10, with Ctrl by 1.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ProcessImageMouseDown(int x, int y, Qt::MouseButton button);
  void ProcessImageMouseUp(int x, int y, Qt::MouseButton button);
  void ProcessImageMouseMove(int x, int y);
  void LayerButtonPressed(int layer);
  void LayerButtonReleased();
  void Layer1sliderDblClick(QSlider* slider);
  void AddPointMarks(ImageMarks& marks) const;
  void ShowCaptions();
  void ConnectToolWindows();
  bool HasStack() const;
  // Reports a stage failure; true when there was none.
  bool Report(const Status& status);
  Bitmap24 OutputBitmap();

  const WindowContext context_;
  const WaveletsPage& page_;
  Session& session_;  // in the window's workbench, like the two below
  WaveletStage& stage_;
  WaveletControls& controls_;
  Bitmap24 backup_;  // the preview while a layer map is shown
  std::unique_ptr<HistoWindow> histo_;
  std::unique_ptr<GammaWindow> gamma_;
  std::unique_ptr<TonemapWindow> tonemap_;
  std::unique_ptr<HistoRGBWindow> rgb_;
  std::unique_ptr<FilterWindow> filter_;
  std::unique_ptr<ClipboardCompare> clipboard_;
  std::unique_ptr<WaveZoom> zoom_;
  Qt::KeyboardModifiers pointerModifiers_{};  // held during the last move over the image
  bool showing_ = false;                      // widgets being set from the controls: no handlers
  bool areaPressed_ = false;   // a press on the image moved the area; its release processes
  bool remindSpacing_ = true;  // the spacing reminder until the user declines it
};

}  // namespace kalvinor
