// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kalvinor {

class UiPort;

// What the work on the open source has reached; projects store it as "progstatus" 0..4.
enum class ProgStatus : uint8_t { Nothing, FeatureChosen, Aligned, Optimized, Stacked };

// Where the user stands in the steps of the window, which decides what a click or a slider
// means (a preview click chooses the feature only before FeatureSet, the preview counts the
// stack while FeatureSet, the Stack button needs LimitSet).
enum class WorkflowStep : uint8_t {
  None,
  SourceOpened,
  BoxChosen,
  MakingReference,  // the feature is being turned into a reference
  FeatureSet,
  LimitSet,  // aligned and limited: ready to stack
  StackPageSeen,
  WaveletsPageSeen,
};

// Tabs of the page strip.
enum Page : int {
  kAlignPage = 0,
  kOptimizePage = 1,
  kStackPage = 2,
  kWaveletsPage = 3,
  kFinalPage = 4,
  kAboutPage = 5
};

// How far the user has come and which pages that opens. Every rule that reads it lives here.
struct WorkProgress {
  ProgStatus Status = ProgStatus::Nothing;
  WorkflowStep Step = WorkflowStep::None;
  int PageLimit = kAlignPage;  // highest page tab that may be opened (kAboutPage opens all)

  void Reset() { *this = WorkProgress{}; }
  // Moves the step forward, never back.
  void AdvanceTo(WorkflowStep step) {
    if (Step < step) Step = step;
  }
  // Opens the pages up to page, never closing one.
  void OpenPagesTo(int page) {
    if (PageLimit < page) PageLimit = page;
  }
  // Aligned and limited: the Stack button may run.
  bool ReadyToStack() const {
    return Status >= ProgStatus::Aligned && Step >= WorkflowStep::LimitSet;
  }
};

// Decides which page a click on tab `requested` shows, telling the user why when it refuses,
// and advances the step for the Stack and Wavelets pages. Returns the page to show.
int GateTab(WorkProgress& progress, bool singleImage, UiPort& ui, int requested);

}  // namespace kalvinor
