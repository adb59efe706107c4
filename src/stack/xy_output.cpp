// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/xy_output.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "common/session.h"
#include "stack/fixed_text.h"

namespace kalvinor {

// Builds the lines of the XY output text. Each frame that both the source count and the frame
// table hold gets its number, one quality value, and every point's reference position plus that
// frame's offset for it. SaveXYdata hands the finished text to WriteFileAtomically.
std::string XYOutputCsv(const Session& s, const std::vector<PointPosition>& points) {
  std::string text;
  const int frames = std::min(s.Source.FrameCount, static_cast<int>(s.Tables.Frames.size()));
  // Entry p holds point p's offset starting at 1, so at most kAlignEntries − 1 points are written
  // and any further points are left out.
  const size_t pointCount = std::min<size_t>(points.size(), kAlignEntries - 1);
  for (int f = 0; f < frames; ++f) {
    const FrameRecord& rec = s.Tables.Frames[f];
    text += "frame ," + std::to_string(f) + ", qual ," +
            FixedText(rec.Entries[pointCount ? 1 : 0].Q, 4);
    for (size_t p = 1; p <= pointCount; ++p) {
      text += "," + std::to_string(points[p - 1].X + rec.Entries[p].X);
      text += "," + std::to_string(points[p - 1].Y + rec.Entries[p].Y);
    }
    text += "  \r\n";
  }
  return text;
}

Status SaveXYdata(const Session& s, const std::vector<PointPosition>& points,
                  const std::string& path) {
  return WriteFileAtomically(path, XYOutputCsv(s, points));
}

}  // namespace kalvinor
