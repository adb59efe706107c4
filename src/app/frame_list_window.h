// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSlider;

namespace kalvinor {

class MainWindow;

// The floating frame list: one checkable line per frame, checked while the frame takes part in
// alignment and stacking. Lines follow the preview order, so after ranking line j is the frame
// of rank j.
class FrameListWindow : public QWidget {
  Q_OBJECT
 public:
  explicit FrameListWindow(MainWindow* window);

  // The file-handling halves of the save and load buttons, without their dialogs.
  bool SaveFramelistTo(const QString& path);
  bool LoadFramelistFrom(const QString& path);

 public slots:
  void ShowFramelistClick(bool on);
  void SelectFramesChecklistClick(QListWidgetItem* item);
  void SelectFramesChecklistClickCheck(QListWidgetItem* item);
  void SelectFramesChecklistDblClick();
  void SetallbuttonClick();
  void SetnoneframelistbuttonClick();
  void SortFramelistbuttonClick();
  void SaveFramelistbuttonClick();
  void LoadframelistbuttonClick();
  // Rebuilds the lines from the session (after an open, a sort or a ranking).
  void Refill();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Item checks follow the frames' Ex flags without firing the check handler.
  void SyncChecks();
  // Recounts the included frames and shows the label and sign for the shown frame.
  void ShowCheckState();
  int LastPosition() const;

  MainWindow* window_;
  QListWidget* list_;
  QSlider* slider_;
  QLabel* frames_;
  QAbstractButton* showBox_;
};

}  // namespace kalvinor
