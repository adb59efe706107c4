// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_files.h"
#include "enhance/wavelet_kernels.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The kernel file fills this grid. Only faults during the read matter, not whether it succeeds.
  kalvinor::FilterGrid grid;
  (void)kalvinor::ReadKernelFile(kalvinor::fuzz::InputFile(data, size, "kernel.ksf"), grid);
  return 0;
}
