// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/tone_curve_file.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/ui_port.h"
#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

// The size limit handed to ReadWholeFile, so an oversized file is refused before any of it is
// parsed.
constexpr size_t kMaxCurveFile = 64 * 1024;  // a full 256-point curve is about 2 KB

// Only the file name goes into the reason, not the folder. For example, "/data/curves/a.kgs" with
// reason "r" gives "a.kgs: r".
Status Refusal(const std::string& path, const std::string& reason) {
  return Status(std::filesystem::path(path).filename().string() + ": " + reason);
}

// The file's lines without their line ends; trailing blank lines dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing carriage return so a file with CRLF line ends parses the same as one with
    // LF ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Only trailing lines of spaces and tabs are dropped. This lets a final newline or trailing
  // blank lines pass the extra-line check in ReadGammaCurveFile.
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos)
    lines.pop_back();
  return lines;
}

// The whole number on line `index` (0-based), or the reason it is not there.
std::string NumberAt(const std::vector<std::string>& lines, size_t index, long& value) {
  if (index >= lines.size())
    return "the file ends at line " + std::to_string(lines.size()) + ", before the curve does";
  if (!ParseInteger(lines[index], value))
    return "line " + std::to_string(index + 1) + " (\"" + lines[index].substr(0, 40) +
           "\") is not a whole number";
  return {};
}

}  // namespace

Status ReadGammaCurveFile(const std::string& path, SplineCurve& curve) {
  std::string text;
  if (Status read = ReadWholeFile(path, text, kMaxCurveFile); !read.ok())
    return Refusal(path, read.reason());
  // A NUL byte means binary content, so the file is refused before it is split into lines.
  if (text.find('\0') != std::string::npos) return Refusal(path, "it is not a text file");
  const std::vector<std::string> lines = Lines(text);
  long count = 0;
  if (std::string e = NumberAt(lines, 0, count); !e.empty()) return Refusal(path, e);
  // The limit comes from the curve's own graph. On a 255-wide graph MaxPoints is 256, so a count
  // of 300 is refused before anything is allocated.
  if (count < 2 || count > curve.MaxPoints())
    return Refusal(path, "it claims " + std::to_string(count) + " points; a curve holds 2.." +
                             std::to_string(curve.MaxPoints()));
  // A valid file has exactly 1 + 2 × count lines. For example, count 3 needs 7 lines. More lines
  // are refused here; fewer lines are refused by NumberAt when a number runs out.
  if (lines.size() > 1 + 2 * static_cast<size_t>(count))
    return Refusal(path, "it holds more lines than its " + std::to_string(count) + " points");
  std::vector<CurvePoint> points(static_cast<size_t>(count));
  for (size_t k = 0; k < points.size(); ++k) {
    long x = 0, y = 0;
    // Point k takes its x from line index 1 + 2k and its y from 2 + 2k. So point 0 reads indexes 1
    // and 2, right after the count.
    if (std::string e = NumberAt(lines, 1 + 2 * k, x); !e.empty()) return Refusal(path, e);
    if (std::string e = NumberAt(lines, 2 + 2 * k, y); !e.empty()) return Refusal(path, e);
    points[k] = {double(x), double(y)};
  }
  // SetPoints checks the list and changes nothing when it refuses. Since the curve is first
  // touched here, any earlier refusal also leaves it as it was.
  if (std::string e = curve.SetPoints(std::move(points)); !e.empty()) return Refusal(path, e);
  return {};
}

Status WriteGammaCurveFile(const std::string& path, const SplineCurve& curve) {
  // Writes the layout the reader expects. Coordinates are rounded to whole numbers because the
  // reader accepts only whole numbers.
  std::string text = std::to_string(curve.Points().size()) + "\n";
  for (const CurvePoint& p : curve.Points())
    text += std::to_string(static_cast<long>(RoundEven(p.x))) + "\n" +
            std::to_string(static_cast<long>(RoundEven(p.y))) + "\n";
  return WriteFileAtomically(path, text);
}

// When loading fails, the curve is unchanged, so the caller's current curve stays valid to draw.
bool LoadgammabuttonClick(UiPort& ui, const std::string& path, SplineCurve& curve) {
  const Status status = ReadGammaCurveFile(path, curve);
  if (!status.ok())
    NewMessagedlg(ui, "Gamma curve not loaded", status.reason(), "", false, mbOK, MsgKind::Error);
  return status.ok();
}

bool savegammabuttonClick(UiPort& ui, const std::string& path, const SplineCurve& curve) {
  // With the error_code overload, a failure while checking counts as "not there" instead of
  // throwing, so the write goes ahead without asking.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      NewMessagedlg(ui, "File exists", " overwrite existing file ?", "", false, mbYes | mbNo,
                    MsgKind::Confirmation) != mrYes)
    return false;
  const Status status = WriteGammaCurveFile(path, curve);
  if (!status.ok())
    NewMessagedlg(ui, "Gamma curve not saved", status.reason(), "", false, mbOK, MsgKind::Error);
  return status.ok();
}

}  // namespace kalvinor
