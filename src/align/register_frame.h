// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "align/align_state.h"

namespace kalvinor {

struct Session;
struct FormSettings;
class UiPort;

// The registered window handed to the quality estimator: the square of side `size` around the
// feature's position in this frame. On entry the workspace's real plane holds the window's
// alignment values minus `mean` (cells outside the frame hold -mean) and the imaginary plane
// is zero; the estimator may transform the planes.
struct RegisteredWindow {
  FFTWorkspace& fft;
  int frame = 0;
  int field = 0;  // InterlaceField at registration
  bool interlaced = false;
  float mean = 0;
  int left = 0, top = 0, size = 0;
  bool manual = false;  // the shift came from a click
};

// Where the frame quality estimators plug into the registration.
class QualityHook {
 public:
  virtual ~QualityHook() = default;
  // The estimator step, right after the difference window is measured.
  virtual void Estimate(Session& session, AlignState& state, const RegisteredWindow& window) = 0;
  // The quality update that writes Q, tracks the best frame and feeds the graph. Partly
  // off-screen windows have their Q cut to 1 % after this call.
  virtual void Update(Session& session, AlignState& state, const RegisteredWindow& window) = 0;
};

enum class RegisterStatus {
  Done,             // shift, grades and difference are stored
  Realign,          // the user pointed at the feature by hand: register the same frame again
  WaitingForClick,  // suspended; finish with ResumeRegisterFrame
  Cancelled,        // the user cancelled a manual-alignment wait; nothing stored, stop the run
  NotReady,         // no reference of the current box size, or no frame to register
};

struct RegisterOutcome {
  RegisterStatus status = RegisterStatus::Done;
  bool manual = false;  // the stored shift comes from a click
  bool excluded =
      false;  // the frame was deselected (Ignore, the ignore setting, a cancelled realign)
};

struct RegisterOptions {
  // False for the feature frame's own registration after a recompute: it never asks for a
  // click nor raises the misalignment prompt (its shift is zero by construction).
  bool interactive = true;
};

struct ClickPoint {
  int x = 0;
  int y = 0;
};

// Finds where the alignment feature lies in the frame now in the working bitmap and writes the
// result into the record of CurrentFrame. Never blocks: when a click is needed (manual
// alignment, or OK in the misalignment prompt) it sets state.WaitingForClick and returns
// WaitingForClick; the caller then shows the frame with a cross cursor and, on the user's
// click, calls ResumeRegisterFrame with the image position, or with null when the user cancels.
// A Realign result (directly or after a resume) asks the caller to register the frame again.
RegisterOutcome RegisterFrame(Session& session, FormSettings& settings, AlignState& state,
                              UiPort& ui, QualityHook* quality = nullptr,
                              const RegisterOptions& options = {});

RegisterOutcome ResumeRegisterFrame(Session& session, FormSettings& settings, AlignState& state,
                                    UiPort& ui, QualityHook* quality, const ClickPoint* click);

// Texts of the misalignment prompt and the off-screen notices.
inline constexpr const char* kMisalignTitle = "Alignment ";
inline constexpr const char* kMisalignText =
    " Cannot lock onto initial alignment feature. \n\r Press OK and realign manual on feature,\n\r"
    " or Press Ignore to deselect frame, \n\r  or Press All to deselect frames with warnings ";
inline constexpr const char* kNextSequenceText =
    " Next AVI sequence, please point-click at alignment feature";
inline constexpr const char* kUserInterruptText = "User interruption, please realign";
inline constexpr const char* kOffscreenText =
    " Your alignmentbox is partly off screen, image-quality estimation is disabled \r\n for such"
    " images.\r\n This message will appear only once !";
inline constexpr const char* kOffscreenGraphText1 = "!! ALIGNMENTBOX OFFSCREEN !!";
inline constexpr const char* kOffscreenGraphText2 = "!! ESTIMATOR DISABLED     !!";

}  // namespace kalvinor
