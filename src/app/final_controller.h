// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

#include "app/window_context.h"
#include "final/final_geometry.h"
#include "final/final_image.h"

namespace kalvinor {

struct FinalPage;
class HlsWindow;

// The Final page: the processed image turned, colour-adjusted and flipped (MakeFinalImage),
// the crop drawn on it, and the final save and clipboard copy of the (cropped) picture.
class FinalController : public QObject {
  Q_OBJECT
 public:
  explicit FinalController(const WindowContext& context);
  ~FinalController() override;

  // The page's picture is rebuilt whenever the page is shown, so it follows the latest render.
  void PageEntered(int page);
  void UpdateFinalBitmap();
  // Writes the picture (cropped when Cropping is on) as the filter item (1..5) asks.
  bool SaveFinalTo(const QString& path, int filterIndex);

  const TTIFFBitMap& FinalImage() const { return final_; }
  // The part the save and the clipboard take: the crop when Cropping is on, else all.
  CropRect SavedArea() const;

 signals:
  // A final save wrote its file.
  void Saved();

 private:
  void AngleFromList(int item);
  void PickCentre();
  void SlidersChanged();
  void ResetColour();
  void CurvesEdited();
  void RefreshOverview();
  void Pressed(int x, int y, Qt::MouseButton button);
  void Moved(int x, int y);
  void Released(int x, int y, Qt::MouseButton button);
  void ShowCrop();
  void SaveClick();
  void ClipboardClick();

  const WindowContext context_;
  const FinalPage& page_;
  std::unique_ptr<HlsWindow> hls_;
  FinalAdjustments adjust_;
  TTIFFBitMap source_;  // the render the picture was made from
  TTIFFBitMap final_;
  HueHistogram hueCounts_{};
  bool pickingCentre_ = false;
  bool dragging_ = false;
  QPoint from_, to_;  // the crop's corners as drawn
  bool haveCrop_ = false;
};

}  // namespace kalvinor
