// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor::cli {

// Each returns the process exit status and prints a one-line reason on failure.
int Info(const std::vector<std::string>& files);
int Frame(const std::vector<std::string>& args);
int Align(const std::vector<std::string>& args);
int Stack(const std::vector<std::string>& args);
int Run(const std::vector<std::string>& args);
int MasterDark(const std::vector<std::string>& args);
int MasterFlat(const std::vector<std::string>& args);
int ExportAvi(const std::vector<std::string>& args);

}  // namespace kalvinor::cli
