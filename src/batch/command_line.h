// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "batch/unattended_run.h"
#include "common/status.h"

namespace kalvinor {

inline constexpr int kArgumentSlots = 50;

// What the program was started with.
struct StartArguments {
  enum class Kind {
    Window,       // no arguments: just the window
    Project,      // a single ".ksp" or ".kfl": loaded, nothing runs
    Sequence,     // a source and switches (or a command file): the unattended sequence
    OpenSources,  // files without switches: opened in the window
  };
  Kind kind = Kind::Window;
  std::string project;  // the ".ksp" or ".kfl"
  std::vector<std::string> files;
  UnattendedPlan plan;     // for Sequence
  bool exitAtEnd = false;  // "-EX": no window at all
};

// Classifies the arguments (a ".kco" command file is read into the slots here: line 1 the
// source, the rest switches, at most 49 lines). Empty on success, else a one-line reason:
// an unknown switch, a value that is not a whole number, a missing command file.
Status ParseStartArguments(const std::vector<std::string>& args, StartArguments& start);

// The switches of slots 1.. applied to a plan for the source in slot 0 (see --help).
Status ParseSwitches(const std::vector<std::string>& slots, StartArguments& start);

// Where "-WS" looks for a scheme named without a folder: the user's scheme folder, then the
// installed one.
std::string SchemePathFor(const std::string& name);

// The switches, for --help.
extern const char* const kSwitchHelp;

}  // namespace kalvinor
