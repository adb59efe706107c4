// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/command_line.h"
#include "fuzz_file.h"

// The arguments are the input's lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view text = kalvinor::fuzz::AsText(data, size);
  while (!text.empty()) {
    // With no newline left, find gives npos and the min takes the rest of the text as the last
    // argument.
    const size_t end = std::min(text.find('\n'), text.size());
    args.emplace_back(text.substr(0, end));
    // This skips the newline as well. A final newline adds no empty argument, but an empty line
    // between two lines does.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  kalvinor::StartArguments start;
  (void)kalvinor::ParseStartArguments(args, start);
  return 0;
}
