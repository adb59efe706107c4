// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

struct Session;
class UiPort;

// Tabs of the page strip.
enum Page : int { kAlignPage = 0, kOptimizePage = 1, kStackPage = 2, kWaveletsPage = 3,
                  kFinalPage = 4, kAboutPage = 5 };

// Decides which page a click on tab `requested` shows, telling the user why when it refuses,
// and advances WorkflowStep for the Stack and Wavelets pages. Returns the page to show.
int GateTab(Session& session, UiPort& ui, int requested);

// The window caption naming the source; afterSave gives the form restored after a save.
std::string SourceCaption(const Session& session, const std::string& firstFilePath,
                          bool afterSave);

// Status panel 3 after opening a source.
std::string FramesStatusText(int frameCount, int width, int height);

}  // namespace kalvinor
