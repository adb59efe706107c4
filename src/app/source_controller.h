// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace kalvinor {

class ImageView;
class MainWindow;

// The Align page's source handling: opening (dialog, drop), the preview slider and jump box,
// the space-bar exclusion, negative and display gamma, fitting the preview to the page, and the
// debayer controls that decide how the frames are read.
class SourceController : public QObject {
  Q_OBJECT
 public:
  explicit SourceController(MainWindow* window);

  // Opens the files as one source (in the order given) and shows frame 0.
  bool OpenFiles(const QStringList& files, bool dropped);
  // The refresh after any open (files or a frame list): controls, page, slider and frame 0.
  bool ShowOpenedSource(bool ok);
  // Colours the sign beside the slider for the frame's state.
  void SetFrameSign(int frame);

 signals:
  // An open finished (a failed one leaves no source): frame count and names may have changed.
  void SourceOpened();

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

  MainWindow* window_;
  ImageView* preview_;
  QSlider* slider_;
  QSpinBox* sliderset_;
  QLabel* frames_;
  QLabel* sign_;
  QAbstractButton* negative_;
  QAbstractButton* pregamma_;
  QDoubleSpinBox* previewGamma_;
  QAbstractButton* holdPreGamma_;
  QAbstractButton* previewFull_;
  QAbstractButton* avidebay_;
  QButtonGroup* debayerGroup_;
  QAbstractButton* rawdark_;
  QAbstractButton* colourstack_;
  bool showing_ = false;
};

}  // namespace kalvinor
