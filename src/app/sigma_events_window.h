// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "app/window_context.h"
#include "calibrate/sigma_events.h"
#include "common/status.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kalvinor {

class CalibrationController;
class StackController;

// "Sigma event recording": a sigma-clipped stack that records the bright values it rejects (a
// flash, a meteor), the frames with events and their events, circled on the frame they came from,
// which the Stack page's StackSlider moves to.
class SigmaEventsWindow : public QDialog {
  Q_OBJECT
 public:
  SigmaEventsWindow(const WindowContext& context, CalibrationController& calibration,
                    StackController& stacker);

  // Recordingbutton: the box reset from SigmaEdge, the window in front.
  void Open();
  // The copy of the latest recording kept for this source: its file name + ".KEL" beside the
  // working event file.
  std::string EventCopy() const;
  Status SaveBox(const std::string& path);
  void LoadBox(const std::string& path);
  const std::vector<FrameEvents>& events() const { return events_; }
  // EventFrame: the frame the stack view was last moved to, -1 before any.
  int eventFrame() const { return eventFrame_; }

 public slots:
  // Start: two passes with Sigmaeventsigma as the factor, recording; the copy is made (an
  // existing one is kept) and the events are listed.
  void StartClick();
  // Load events: the working event file into Sigmalist.
  void LoadEventsClick();
  void SigmalistClick();
  // The selected frame in the stack view (StackSlider at its rank) with its events above
  // Sigmaeventsigma circled.
  void ShowframeClick();
  // NextFrame / PreviousFrame: the frame one index on or back, with its events when it has any.
  void StepFrame(int step);
  void SigmaEdgechange();
  // SigmaboxtopChange: the box in the stack view.
  void ShowBox();

 private:
  EventBox BoxFromSpins() const;
  const FrameEvents* Selected() const;
  // StackSlider to eventFrame_'s rank among the ranks of the latest stack (0 when it is not
  // there), then `events` circled where they lie in that frame (none for null).
  void ShowEventFrame(const FrameEvents* events);

  const WindowContext context_;
  CalibrationController& calibration_;
  StackController& stacker_;
  std::vector<FrameEvents> events_;
  int eventFrame_ = -1;
  QDoubleSpinBox* Sigmaeventsigma_;
  QSpinBox *Lowpixdetect_, *SigmaEdge_, *Sigmaboxtop_, *Sigmaboxleft_, *Sigmaboxright_,
      *Sigmaboxbottom_;
  QComboBox* INCLEXCLbox_;
  QListWidget *Sigmalist_, *Eventlist_;
  QCheckBox* AutoFrame_;
  QPushButton* LoaDevent_;
  QLabel* CurrentEventnumber_;
};

}  // namespace kalvinor
