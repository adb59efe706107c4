// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/status.h"

#include "enhance/wavelet_controls.h"

namespace kalvinor {

class UiPort;

// Wavelet scheme files (".kwv"): scheme, filter method, layer boxes, spacing, sliders and
// Gaussian widths. Missing keys take their defaults; a present key that is not a number, or is
// outside its control's range, refuses the whole file, and then leaves controls unchanged.
Status ReadSchemeFile(const std::string& path, WaveletControls& controls);
Status WriteSchemeFile(const std::string& path, const WaveletControls& controls);

// Kernel files (".ksf"): the 25 filter cells, all required.
Status ReadKernelFile(const std::string& path, FilterGrid& grid);
Status WriteKernelFile(const std::string& path, const FilterGrid& grid);

// The per-user copy of the last kernel saved or loaded.
std::string SaveFilterCopyPath();

// The handlers: they ask and report through the port. Each returns true when it did its work.
// loadschemebuttonClick leaves rebuilding the kernel and processing to the caller.
bool saveschembuttonClick(UiPort& ui, const std::string& path, const WaveletControls& controls);
bool loadschemebuttonClick(UiPort& ui, const std::string& path, WaveletControls& controls);
bool SaveFilterClick(UiPort& ui, const std::string& path, const FilterGrid& grid);
bool LoadFilterClick(UiPort& ui, const std::string& path, FilterGrid& grid);

}  // namespace kalvinor
