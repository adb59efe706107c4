// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kalvinor {

inline constexpr int kMaxFrames = 10001;  // frames 0..10000
inline constexpr int kLastFrameIndex = kMaxFrames - 1;
inline constexpr int kAlignEntries = 100;  // entry 0 whole frame, 1..99 alignment points
inline constexpr int kMaxFrameSize = 4096;
// The largest frame a file may declare (width x height); every reader refuses a larger one before
// it allocates anything. Eight times the largest frame processed, so no real capture comes near
// it, and what a hostile header can make a reader allocate stays near a gigabyte.
inline constexpr int64_t kMaxStoredPixels = int64_t{1} << 27;
inline constexpr int kMaxAviSections = 101;
inline constexpr int kPlaneMargin = 10;  // planes are image size + this margin
inline constexpr int kWaveletLayers = 7;

// Sentinel values of AlignEntry::D.
inline constexpr float kDFreeBox = 1e8f;        // free-box registration before any optimizer pass
inline constexpr float kDReset = 1e7f;          // optimizer state reset
inline constexpr float kDReference = 65535.f;   // a reference frame has been made
inline constexpr float kDSkipThreshold = 1e7f;  // averages skip D at or above this

}  // namespace kalvinor
