// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include "app/window_context.h"

class QListWidget;
class QListWidgetItem;

namespace kalvinor {

struct AlignPage;

// The floating frame list: one checkable line per frame, checked while the frame takes part in
// alignment and stacking. Lines follow the preview order, so after ranking line j is the frame
// of rank j.
class FrameListWindow : public QWidget {
  Q_OBJECT
 public:
  explicit FrameListWindow(const WindowContext& context);

  // The file-handling halves of the save and load buttons, without their dialogs.
  bool SaveFramelistTo(const QString& path);
  bool LoadFramelistFrom(const QString& path);
  // Appends the frames a list names to a still-image source; true when the source reopened.
  bool AddFramelistFrom(const QString& path);

 signals:
  // A frame list is about to replace the session's source.
  void ReplacingSource();
  // The source was replaced (or lost when sorting found a file gone); `ok` when it opened.
  void SourceReplaced(bool ok);
  // The preview should show the frame at the slider as it is read.
  void PreviewRefreshNeeded();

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
  void AddframelistbuttonClick();
  // Closes a still-image source: no frame is left to align or stack.
  void EmptyframelistbuttonClick();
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

  const WindowContext context_;
  const AlignPage& page_;  // the preview slider, its label and sign, ShowFramelist
  Session& session_;       // in the window's workbench
  QListWidget* list_;
};

}  // namespace kalvinor
