// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

// $XDG_CONFIG_HOME/kalvinor (default ~/.config/kalvinor): settings, user schemes, languages.
std::string ConfigDir();
// $XDG_CACHE_HOME/kalvinor (default ~/.cache/kalvinor): temporary and scratch files.
std::string CacheDir();
// $XDG_DATA_HOME/kalvinor (default ~/.local/share/kalvinor): user-installed data and plug-ins.
std::string DataDir();
// Creates the folder (and parents) when missing; false when it cannot.
bool EnsureDir(const std::string& dir);

}  // namespace kalvinor
