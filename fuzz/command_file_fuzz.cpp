// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/command_line.h"
#include "fuzz_file.h"

// The input is written out as a command file whose path is the one argument the start parser
// receives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::StartArguments start;
  (void)kalvinor::ParseStartArguments({kalvinor::fuzz::InputFile(data, size, "commands.kco")},
                                      start);
  return 0;
}
