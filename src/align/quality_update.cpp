// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_update.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/session.h"

namespace kalvinor {

namespace {

// The frame index is bounds-checked by at(), which throws std::out_of_range on a bad frame; the
// entry index is used unchecked.
AlignEntry& Entry(Session& session, int frame, int entry) {
  return session.Tables.Frames.at(static_cast<size_t>(frame)).Entries[static_cast<size_t>(entry)];
}

// Fixed notation with 5 decimals after rounding to 7 significant digits; values with more than
// 7 integer digits (or not finite) fall back to scientific notation.
std::string FormatGrade(double q) {
  if (!std::isfinite(q) || std::fabs(q) >= 1e7) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6E", q);
    return text;
  }
  char significant[32];
  // Rounds to 7 significant digits, then prints 5 decimals: 0.123456789 becomes "1.234568e-01",
  // reads back as 0.1234568 and prints as "0.12346".
  std::snprintf(significant, sizeof significant, "%.6e", q);
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", std::strtod(significant, nullptr));
  return text;
}

}  // namespace

void StoreEstimatorQuality(Session& session, const QualitySlot& slot, float q) {
  Entry(session, slot.Frame, 0).Q = q;
  if (slot.Interlaced) Entry(session, slot.Frame, 2).Q = q;
}

void UpdateQuality(Session& session, const QualitySlot& slot, float q, float& bestQuality,
                   int32_t& bestQualityFrame) {
  // Strict > keeps the earlier frame on a tie, and a NaN grade never becomes the best.
  if (q > bestQuality) {
    bestQuality = q;
    bestQualityFrame = slot.Frame;
  }
  Entry(session, slot.Frame, slot.Interlaced && slot.Field == 0 ? 2 : 0).Q = q;
}

std::string QualityGraphTitle(int frame, double q) {
  return "Frame " + std::to_string(frame) + " Quality =" + FormatGrade(q);
}

double QualityGraphAxisIncrement(int points) {
  // Ten or fewer points step by 1; above that the axis holds about ten steps, e.g. 25 points give
  // 2.5.
  return points <= 10 ? 1.0 : points / 10.0;
}

}  // namespace kalvinor
