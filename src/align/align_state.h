// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "align/fft_workspace.h"
#include "common/bitmap24.h"

namespace kalvinor {

// Control values of the Align page that alignment reads but that are not stored in the
// settings file. Named as the controls.
struct AlignControls {
  double FFTFilterspin_Value = 10;  // FFT filter radius in frequency cells, 2..80
  bool ManualFFT_Checked = false;
  bool N4_Checked = false;
  double CentralHVS_Value = 4;
  bool Blurbox_Checked = false;
  double Bias_Value = 50;
  bool Usedarkframe_Checked = false;  // Rawdark is kept beside the dark, in Session::Calibration
  bool Manualalignbox_Checked = false;
  bool interlaced_Checked = false;
  bool Interlacehoriz_Checked = false;
  bool ShowFFTbox_Checked = false;
  bool ShowGraphbox_Checked = false;
};

// What the preview should draw after a registration: the feature marker and the window.
struct RegistrationMarks {
  bool valid = false;
  int featureX = 0, featureY = 0;  // where the feature was found in this frame
  bool featureCircle = false;      // radius-15 circle (spectrum quality methods)
  int windowLeft = 0, windowTop = 0, windowSize = 0;
  bool drawWindow = false;  // white square with a radius-5 circle at its centre
  bool offscreen = false;   // the graph shows the two off-screen notices
};

// A registration suspended until the user clicks the feature (or cancels).
struct PendingRegistration {
  enum class Wait { None, ManualAlign, Realign };
  Wait wait = Wait::None;
  float peak = 0;                // correlation peak E
  int peakX = 0, peakY = 0;      // its cell
  int offsetX = 0, offsetY = 0;  // search offset the box was read at
  bool searchOffscreen = false;
  bool manual = false;       // the shift comes from a click
  bool realign = false;      // the caller registers the frame once more
  bool newSequence = false;  // the first frame of the next AVI file
};

// State of the alignment feature, the reference spectrum and the registration between frames.
struct AlignState {
  AlignControls Controls;
  FFTWorkspace Fft;

  // Feature and box.
  int32_t AlignBoxLeft = 0, AlignBoxTop = 0;
  int32_t FeatureFrame = 0;
  bool FeatureChosen = false;
  bool FreeBoxMode = false;
  bool WaitingForClick = false;
  int32_t ManualClickX = 0, ManualClickY = 0;
  bool RecalcMode = false;
  int32_t SavedFeatureX = 0, SavedFeatureY = 0;  // restored when one-point alignment returns

  // Reference: box luminance, filtered spectrum (row-major, ReferenceSize² each) and the frame
  // it was taken from. ReferenceSize is 0 while no reference matches the current box size.
  std::vector<float> BoxPlane;
  std::vector<float> BoxRow;                  // one row of a frame's box as registration reads it
  std::vector<float> RefWindow, FrameWindow;  // the sub-pixel refinement's windows
  std::vector<float> RefSpectrumRe, RefSpectrumIm;
  int ReferenceSize = 0;
  Bitmap24 Image1;

  // Automatic settings and their manual flags.
  bool ManualFFTRadius = false, UserEditFFT = false;
  bool ManualQualityBand = false, UserEditQuality = false;

  // Registration between frames.
  double LastPeak = 0;
  int32_t TrackOffsetX = 0, TrackOffsetY = 0;
  int32_t PredictX = 0, PredictY = 0;
  int32_t PreviousShiftX = 0, PreviousShiftY = 0;  // last stored shift, for the prediction
  bool ManualAlignMode = false;
  bool NextAviSequence = false;
  bool UserInterrupt = false;
  bool ForceWarning = false;
  bool OffscreenWarned = false;
  float BestQuality = 0;
  int32_t BestQualityFrame = 0;
  // Optimizer passes since the align run started or a reference frame was made; while 0,
  // free-box registrations store the unmeasured difference.
  int32_t OptimizerPasses = 0;

  // A click realignment moves the next search of the same frame to the clicked feature.
  bool RealignPending = false;
  int32_t RealignFrame = 0;
  int32_t RealignOffsetX = 0, RealignOffsetY = 0;

  PendingRegistration Pending;
  RegistrationMarks Marks;
  Bitmap24 CorrelationPicture;  // filled while ShowFFTbox is checked
  // The box's spectrum profile (for the window's graph) is measured with each frame while this
  // holds; the window asks for it only for the frames it redraws.
  bool ProfileWanted = true;

  // The box outline following the mouse over the preview.
  bool OutlineShown = false;
  int OutlineLeft = 0, OutlineTop = 0, OutlineSize = 0;

  void ZeroTracking() { TrackOffsetX = TrackOffsetY = PredictX = PredictY = 0; }
};

}  // namespace kalvinor
