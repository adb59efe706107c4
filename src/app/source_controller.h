// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

#include "app/window_context.h"

class QLabel;

namespace kalvinor {

struct AlignPage;
struct FrameRecord;

// Colours the sign beside the preview slider for a frame's state (taken, left out, dropped).
void ShowFrameSign(QLabel* sign, const FrameRecord& record);

// The Align page's source handling: opening (dialog, drop), the preview slider and jump box,
// the space-bar exclusion, negative and display gamma, fitting the preview to the page, and the
// debayer controls that decide how the frames are read.
class SourceController : public QObject {
  Q_OBJECT
 public:
  explicit SourceController(const WindowContext& context);

  // Opens the files as one source (in the order given) and shows frame 0.
  bool OpenFiles(const QStringList& files, bool dropped);
  // The refresh after any open (files or a frame list): controls, page, slider and frame 0.
  bool ShowOpenedSource(bool ok);
  // Colours the sign beside the slider for the frame's state.
  void SetFrameSign(int frame);

 signals:
  // A new source is about to replace the session's (also from a frame list).
  void ReplacingSource();
  // An open finished (a failed one leaves no source): frame count and names may have changed.
  void SourceOpened();
  // The source is one still image, which has nothing to align: it is stacked and processed.
  void SingleImageOpened();

 public slots:
  void SelectFileButtonClick();
  // Takes the clipboard's picture as a single still image.
  void ClipboardFrontClick();
  void PreviewSliderChange();
  void SlidersetChange(int value);
  void PregammaClick();
  void NegativeimageClick();
  void PreviewFullClick();
  void AVIDEBAYClick();
  void debayergroupClick(int item);
  void RawdarkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSourceControls(bool open);
  // Hands Avidebay and debayergroup to the open source and reads the shown frame again.
  void ApplyDebayer();
  // Avidebay, debayergroup and Colourstack as the settings hold them.
  void ShowDebayerControls();

  const WindowContext context_;
  const AlignPage& page_;
  Session& session_;
  FormSettings& settings_;
  bool showing_ = false;
};

}  // namespace kalvinor
