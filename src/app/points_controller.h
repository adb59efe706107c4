// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

#include "optimize/align_points.h"
#include "optimize/multi_point_run.h"

namespace kalvinor {

class MainWindow;
class MultiAlignProgressWindow;
class MultialignWindow;

// Multi-point alignment on the Align page: the Alignmethod choice, placing points by clicks on
// the preview or by suggestion, the points window with its file buttons, the points (and
// their zones) drawn over the preview, the Align button's run once per point with its click
// waits, and afterwards which points the stack takes and their zones over the stack.
class PointsController : public QObject {
  Q_OBJECT
 public:
  explicit PointsController(MainWindow* window);
  ~PointsController() override;

  AlignPointSet& points() { return points_; }
  MultialignWindow* pointsWindow() const { return window2_; }
  MultiAlignProgressWindow* progressWindow() const { return progress_; }
  // "Неск. точек" is chosen: the Align button aligns per point.
  bool MultiPointActive() const;
  // The last multi-point run finished with several points, so they are optimised one by one.
  bool MultiPointAligned() const;
  // Hooks that show a multi-point run in the progress window.
  MultiPointHooks ProgressHooks();

  // Takes a preview click that belongs to multi-point work: the click a suspended run waits
  // for, or a right click that removes the point under it. False leaves it to feature choice.
  bool PreviewClick(int x, int y, Qt::MouseButton button);
  // Ends a click wait of the run when the user cancelled; true when there was one.
  bool CancelWait();
  // After the limit step: with "Множественный", each point keeps its own frames.
  void AfterLimit();

  // The file side of SavePoints and Loadpoints (the buttons ask for the name first).
  bool SavePointsTo(const QString& path);
  bool LoadPointsFrom(const QString& path);
  // With Alignmentpoints checked and two enabled points or more, their zones over the stack.
  void DrawStackZones();

 signals:
  // A point was enabled or disabled for the stack.
  void PointsEnabledChanged();

 public slots:
  void AlignmethodClick(int item);
  // A feature was chosen on the preview: while placing, it becomes the next point.
  void FeatureAccepted();
  // The Align button in multi-point mode (and StartAlign): ends placing and aligns per point.
  void AlignbuttonClick();
  void EstimatebestalignClick();
  void ClearAlignmentpointsClick();
  void SavePointsClick();
  void LoadpointsClick();
  void stringgrid1delrow();
  void StringGrid1Click();
  void ResetalignpointsClick();
  void AlignmentzonesClick();
  void AlignmentpointsClick();
  void AlignmentpointlistClick();
  void ShowPointsWindow();

 private:
  void Multialignsetup();
  void LeaveMultiPoint();
  void PointsChanged();
  void DrawPoints();
  void SelectBoxOfFirstPoint();
  void ShowProgress(const PointProgress& progress);
  void AfterRun(MultiPointStatus status);
  QString DefaultFileName() const;

  MainWindow* window_;
  AlignPointSet& points_;  // in the window's workbench
  MultialignWindow* window2_;
  MultiAlignProgressWindow* progress_;
  std::unique_ptr<MultiPointRun> run_;
  bool active_ = false;   // "Неск. точек" chosen
  bool placing_ = false;  // clicks on the preview add points
  bool aligned_ = false;  // the points were aligned since they last changed
  QString savedName_;     // the save dialog's last file name
  QElapsedTimer redrawClock_;
};

}  // namespace kalvinor
