// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "output/output_naming.h"
#include "common/status.h"

namespace kalvinor {

struct StackOutput;
struct WaveletBuffers;
class UiPort;

// Where the samples of a FITS save come from: stack (`StackSum` scaled to its range),
// processed (`HiBitImage`, exact 16-bit samples) or raw (`StackSum` values as they are).
enum class FitsMode { Stack, Processed, Raw };

inline constexpr size_t kFitsBlock = 2880;
inline constexpr int kFitsSpecialScale = 128;

struct FitsLayout {
  int width = 0;
  int height = 0;
  int bitpix = 16;       // 16 or 32
  int64_t bzero = 0;     // stored value + bzero = physical value
  std::time_t when = 0;  // DATE-OBS / TIME-OBS, local time
};

// The 2880-byte primary header: fixed-format cards, integer values ending in column 30.
std::string FitsHeader(const FitsLayout& layout);

// Writes header and samples (sample(x, y), y = 0 the top image row) bottom row first,
// big-endian, zero-padded to whole blocks, through a temporary file renamed into place.
// Samples outside the bit depth's range are saturated. Fails with a one-line reason.
Status WriteFitsFile(const std::string& path, const FitsLayout& layout,
                     const std::function<int64_t(int x, int y)>& sample);

struct FitsSaveResult {
  std::vector<std::string> written;   // files written, in channel order
  std::vector<std::string> declined;  // existing files the user kept
  std::string error;                  // empty unless a write failed
};

// Saves the stack's sums (or, processed, the render's 16-bit picture) as FITS: one file from
// channel 1, or with Colourstack three files base_R.fit, base_G.fit, base_B.fit. The special
// variant writes raw values x 128 in 16 bits to base.fitk (mono) and sets CalibrationMode; while
// CalibrationMode is set, a stack save writes raw values. An existing file is replaced only when
// the user agrees, or without asking when askOverwrite is false. A failed write is shown as "FIT
// not SAVED" and stops the remaining channels.
FitsSaveResult WriteFitsImage(const StackOutput& stack, const WaveletBuffers& wavelets, UiPort& ui,
                              const std::string& fileName, int width, FitsMode mode, FitsDepth bits,
                              int height, bool Colourstack, bool& CalibrationMode,
                              bool askOverwrite = true, std::time_t when = std::time(nullptr));

}  // namespace kalvinor
