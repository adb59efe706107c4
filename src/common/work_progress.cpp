// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/work_progress.h"

#include "common/ui_port.h"

namespace kalvinor {

int GateTab(WorkProgress& progress, bool singleImage, UiPort& ui, int requested) {
  // The About tab always passes. Any other tab beyond PageLimit is replaced by PageLimit after a
  // notice; for example, PageLimit kOptimizePage and a click on kWaveletsPage show kOptimizePage.
  if (requested != kAboutPage && requested > progress.PageLimit) {
    static const char* const kPadding[] = {"", "         ", "        ", "        ", "     "};
    // Padding exists only for pages 1..4, and the range test keeps the index inside kPadding.
    const std::string name = requested >= 1 && requested <= 4 ? kPadding[requested] : "";
    ShowInformation(ui, "Не торопитесь! ", name + " Страница пока не доступна       ");
    requested = progress.PageLimit;
  }
  // This runs after the limit check, so even a lowered request is sent on to kWaveletsPage.
  if (singleImage && (requested == kAlignPage || requested == kOptimizePage)) {
    ShowInformation(ui, "Illegal tabpage", "single image: alignment/optimizer page not available");
    requested = kWaveletsPage;
  }
  // Plain assignment, not AdvanceTo, so going back to Stack after Wavelets sets the step back to
  // StackPageSeen.
  if (requested == kStackPage) progress.Step = WorkflowStep::StackPageSeen;
  if (requested == kWaveletsPage) progress.Step = WorkflowStep::WaveletsPageSeen;
  return requested;
}

}  // namespace kalvinor
