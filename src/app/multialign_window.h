// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QListWidget;
class QProgressBar;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kalvinor {

struct AlignPointSet;

// The alignment-point window: the grid of points with the buttons that suggest, clear, save
// and load them, the multi-point options, the list that enables points for the stack and
// the zone views. It only shows; PointsController acts.
class MultialignWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MultialignWindow(QWidget* parent);

  // Grid rows, list lines and the count label from the points; the selected row stays where
  // it can.
  void ShowPoints(const AlignPointSet& points);
  // The point the grid has selected (1-based), or 0.
  int SelectedPoint() const;

  QTableWidget* grid() const { return grid_; }
  QSpinBox* maxDist() const { return maxDist_; }
  QButtonGroup* multiAlign() const { return multiAlign_; }
  QAbstractButton* fullOptim() const { return fullOptim_; }
  QAbstractButton* suggest() const { return suggest_; }
  QAbstractButton* clear() const { return clear_; }
  QAbstractButton* save() const { return save_; }
  QAbstractButton* load() const { return load_; }
  QAbstractButton* start() const { return start_; }
  QListWidget* pointList() const { return pointList_; }
  QAbstractButton* reset() const { return reset_; }
  QAbstractButton* zones() const { return zones_; }
  QAbstractButton* stackZones() const { return stackZones_; }

 signals:
  void DeletePressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* grid_;
  QSpinBox* maxDist_;
  QButtonGroup* multiAlign_;
  QAbstractButton *fullOptim_, *suggest_, *clear_, *save_, *load_, *start_;
  QListWidget* pointList_;
  QAbstractButton *reset_, *zones_, *stackZones_;
  QLabel* count_;
};

// The progress window of multi-point alignment and optimizing, with the time left counting
// down between the runs' own estimates.
class MultiAlignProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MultiAlignProgressWindow(QWidget* parent);
  void Show(const QString& caption, int done, int total);
  // Shows the time left in "Multialigntimer" and counts it down (0 stops the count).
  void SetCountdown(long remainingMs);

 private:
  void Tick();

  QLabel* caption_;
  QProgressBar* bar_;
  QLabel* countdown_;
  QTimer* timer1_;
  long remainingMs_ = 0;
};

// "Time left: hh:mm:ss" of the multi-point countdown.
QString CountdownText(long remainingMs);

}  // namespace kalvinor
