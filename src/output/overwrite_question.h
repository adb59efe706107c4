// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

class UiPort;

inline constexpr const char* kOverwriteTitle = "Ахтунг !!! ";

// True when path may be written: it does not exist yet, ask is false (unattended runs), or
// the user answered Yes to text under title.
bool ConfirmOverwrite(UiPort& ui, const std::string& path, const std::string& text, bool ask,
                      const std::string& title = kOverwriteTitle);

}  // namespace kalvinor
