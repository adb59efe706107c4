// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/page_gating.h"

#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

int GateTab(Session& session, UiPort& ui, int requested) {
  // The About page is always allowed; any other page beyond PageLimit is clamped to PageLimit
  // after the notice.
  if (requested != kAboutPage && requested > session.PageLimit) {
    // Indexed by the requested page number; page 0 and numbers outside 1..4 get no padding.
    static const char* const kPadding[] = {"", "         ", "        ", "        ", "     "};
    const std::string name = requested >= 1 && requested <= 4 ? kPadding[requested] : "";
    ShowInformation(ui, "Не торопитесь! ", name + " Страница пока не доступна       ");
    requested = session.PageLimit;
  }
  // Runs after the clamp, so a page already clamped to Align or Optimize is still redirected to
  // Wavelets.
  if (session.SingleImage && (requested == kAlignPage || requested == kOptimizePage)) {
    ShowInformation(ui, "Illegal tabpage", "single image: alignment/optimizer page not available");
    requested = kWaveletsPage;
  }
  // WorkflowStep follows the page finally chosen, not the one clicked.
  if (requested == kStackPage) session.WorkflowStep = 6;
  if (requested == kWaveletsPage) session.WorkflowStep = 7;
  return requested;
}

std::string SourceCaption(const Session& session, const std::string& firstFilePath,
                          bool afterSave) {
  const std::string prefix = "Kalvinor processing ";
  switch (session.InputType) {
    case InputKind::AVI:
      return prefix + (session.HiBitAvi ? "HI-AVI: " : "AVI: ") +
             (afterSave ? session.AviFileName : firstFilePath);
    case InputKind::SER:
      // The SER form ignores afterSave and firstFilePath and always ends in " 0".
      return prefix + "SER: " + session.SerFileName + " 0";
    default:
      // A plural "s" is added after a save, e.g. "Kalvinor processing BMPs: " followed by the
      // path.
      return prefix + InputTypeName(session.InputType) + (afterSave ? "s: " : ": ") +
             firstFilePath;
  }
}

std::string FramesStatusText(int frameCount, int width, int height) {
  return "Frames : " + std::to_string(frameCount) + " Imagesize : " + std::to_string(width) +
         "x" + std::to_string(height);
}

}  // namespace kalvinor
