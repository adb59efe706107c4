// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_file.h"
#include "optimize/align_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The points are read for a 640 × 480 frame. The result is dropped, so only faults during the
  // read count.
  kalvinor::AlignPointSet points;
  (void)kalvinor::ReadPointsFile(kalvinor::fuzz::InputFile(data, size, "points.KAP"), 640, 480,
                                 points);
  return 0;
}
