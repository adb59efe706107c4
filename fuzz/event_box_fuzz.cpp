// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/sigma_events.h"
#include "fuzz_file.h"

// The box file is read as if for a 640 × 480 frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kalvinor::ReadEventBox(kalvinor::fuzz::InputFile(data, size, "box.ksb"), 640, 480);
  return 0;
}
