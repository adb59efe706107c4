// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

struct OpenSource;

// The window caption naming the source; afterSave gives the form restored after a save.
std::string SourceCaption(const OpenSource& source, const std::string& firstFilePath,
                          bool afterSave);

// Status panel 3 after opening a source.
std::string FramesStatusText(int frameCount, int width, int height);

}  // namespace kalvinor
