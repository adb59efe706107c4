// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli: the headless front end.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "usage: kalvinor-cli COMMAND [ARGS]\n"
    "commands:\n"
    "  info FILE...           describe a source (format, frames, size, depth, colour)\n"
    "  frame FILE... N OUT    write frame N of a source as PNG\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "kalvinor-cli: unknown command %s\n", argv[1]);
  return 2;
}
