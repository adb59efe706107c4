// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/frame_list.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This receives the file names the list gives. The list itself is written under a .kfl name.
  std::vector<std::string> files;
  (void)kalvinor::ReadFrameList(kalvinor::fuzz::InputFile(data, size, "frames.kfl"), files);
  return 0;
}
