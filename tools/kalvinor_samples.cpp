// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-samples: writes small synthetic frame sequences with known content.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: kalvinor-samples FORMAT OUTDIR [--frames N] [--size WxH]");
    return argc < 2 ? 1 : 0;
  }
  std::fprintf(stderr, "kalvinor-samples: unknown format %s\n", argv[1]);
  return 1;
}
