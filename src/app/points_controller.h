// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>
#include <vector>

#include "app/window_context.h"
#include "optimize/align_points.h"
#include "optimize/multi_point_run.h"

namespace kalvinor {

class MultiAlignProgressWindow;
class MultialignWindow;

// Multi-point alignment on the Align page: the Alignmethod choice, placing points by clicks on
// the preview or by suggestion, the points window with its file buttons, the points (and
// their zones) drawn over the preview, the Align button's run once per point with its click
// waits, and afterwards which points the stack takes and their zones over the stack.
class PointsController : public QObject {
  Q_OBJECT
 public:
  explicit PointsController(const WindowContext& context);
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
  bool TakePreviewClick(int x, int y, Qt::MouseButton button);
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
  // A frame's registration (frame) should be shown on the preview and in the graphs.
  void RegistrationToShow(int frame);
  // The preview should show the frame at the slider as it is read.
  void PreviewRefreshNeeded();
  // A point's alignment starts: the zoom window shows its area as it was when the run began
  // (a null picture: the run is over).
  void PointZoom(const QPixmap& zoom, const QString& caption);

 public slots:
  // A run that waits for a click ends as cancelled (another source, or the window closes).
  void EndSuspendedRun();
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
  void RefreshPointViews();
  void DrawPoints();
  void SelectBoxOfFirstPoint();
  void ShowProgress(const PointProgress& progress);
  void AfterRun(MultiPointStatus status);
  QString DefaultFileName() const;

  const WindowContext context_;
  Session& session_;  // in the window's workbench, like the points
  AlignPointSet& points_;
  MultialignWindow* window2_;
  MultiAlignProgressWindow* progress_;
  std::unique_ptr<MultiPointRun> run_;
  bool active_ = false;   // "Неск. точек" chosen
  bool placing_ = false;  // clicks on the preview add points
  bool aligned_ = false;  // the points were aligned since they last changed
  QString savedName_;     // the save dialog's last file name
  QElapsedTimer redrawClock_;
  std::vector<QPixmap> zooms_;  // each point's area when the run began
};

}  // namespace kalvinor
