// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace kalvinor {

// Runs kalvinor-cli with `args` (a shell command line); its stdout and stderr go to `output`.
inline int RunCli(const std::string& args, std::string* output = nullptr) {
  return RunCommand(std::string(KALVINOR_CLI) + " " + args, output);
}

}  // namespace kalvinor
