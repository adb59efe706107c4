// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QTimer;

namespace kalvinor {

struct Pages;
struct Session;

// The step-by-step guide ("Hints after startup"), opened by the Wizard button: a small window
// beside the work listing the first steps, the hint of the step chosen, and a frame drawn
// round the control the work needs next (the open button, the preview, Align, Limit, then
// Optimize && stack), which follows the work while the guide is open.
class GuideWindow : public QWidget {
  Q_OBJECT
 public:
  GuideWindow(QWidget* window, const Pages& pages, const Session& session);

  // The control the work needs next (null when the guide has nothing more to point at).
  QWidget* NextControl() const;
  // The frame round that control, a child of the main window.
  QWidget* marker() const { return marker_; }
  QListWidget* topics() const { return topics_; }
  QLabel* hint() const { return hint_; }
  // Puts the frame round the next control, or hides it (the guide looks twice a second).
  void Follow();

 protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowTopic(int row);

  QWidget* window_;
  const Pages& pages_;
  const Session& session_;
  QListWidget* topics_;
  QLabel* hint_;
  QWidget* marker_;
  QTimer* follow_;
};

}  // namespace kalvinor
