// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/sigma_events.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kalvinor::FrameEvents> frames;
  (void)kalvinor::ReadSigmaEvents(kalvinor::fuzz::InputFile(data, size, "events.KEL"), frames);
  // Every frame's events that the reader accepted are also passed to HiSigma, so values that
  // parsed are exercised too.
  for (const kalvinor::FrameEvents& frame : frames) (void)kalvinor::HiSigma(frame);
  return 0;
}
