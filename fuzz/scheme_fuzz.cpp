// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_controls.h"
#include "enhance/wavelet_files.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scheme file's values are read into default wavelet controls, and the read's result is
  // discarded.
  kalvinor::WaveletControls controls;
  (void)kalvinor::ReadSchemeFile(kalvinor::fuzz::InputFile(data, size, "scheme.kwv"), controls);
  return 0;
}
