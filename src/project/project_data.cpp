// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/project_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/ini_file.h"
#include "align/alignment_feature.h"
#include "optimize/align_points.h"

namespace kalvinor {

namespace {

// kFractions doubles as a prefix: per-point fraction sections are "Fractions1", "Fractions2" and
// so on.
constexpr const char* kInput = "Input";
constexpr const char* kRanking = "Ranking";
constexpr const char* kFractions = "Fractions";
// Shifts beyond twice the largest frame cannot describe any overlap with the reference.
constexpr int kMaxShift = 2 * kMaxFrameSize;

std::string Num(int i) {
  return std::to_string(i);
}

// Shortest text that reads back to the same float; '.' whatever the locale.
std::string FloatText(float value) {
  char buffer[32];
  // If to_chars reports an error, the value is stored as "0".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

void WriteEntries(IniFile& ini, const std::vector<ProjectEntry>& entries, const std::string& shifts,
                  const std::string& info, const char* suffix) {
  const std::string s = suffix;
  // All X and Y keys go into the shifts section and all D and Q keys into the info section. A key
  // is letter + suffix + frame, so suffix "a" and frame 3 give "Xa3".
  for (size_t i = 0; i < entries.size(); ++i) {
    ini.WriteInteger(shifts, "X" + s + Num(static_cast<int>(i)), entries[i].X);
    ini.WriteInteger(shifts, "Y" + s + Num(static_cast<int>(i)), entries[i].Y);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    ini.WriteString(info, "D" + s + Num(static_cast<int>(i)), FloatText(entries[i].D));
    ini.WriteString(info, "Q" + s + Num(static_cast<int>(i)), FloatText(entries[i].Q));
  }
}

// Reads keys and remembers the first fault as a one-line reason.
class Checked {
 public:
  explicit Checked(const IniFile& ini) : ini_(ini) {}

  bool ok() const { return error_.empty(); }
  const std::string& reason() const { return error_; }

  bool Present(const std::string& section, const std::string& key, std::string& value) {
    // Once a fault is recorded, every later read returns false without touching the file, so the
    // first reason is the one reported.
    if (!ok()) return false;
    // The sentinel default tells a missing key apart from a present but empty one; an empty value
    // counts as present.
    static const std::string kAbsent = "\x01";
    value = ini_.ReadString(section, key, kAbsent);
    if (value != kAbsent) return true;
    Fail("[" + section + "] " + key + " is missing");
    return false;
  }

  // A required whole number within lo..hi.
  bool Int(const std::string& section, const std::string& key, long lo, long hi, int& out) {
    std::string text;
    if (!Present(section, key, text)) return false;
    return Range(section, key, text, lo, hi, out);
  }
  // An optional whole number: absent gives the fallback, present must lie within lo..hi.
  bool IntOr(const std::string& section, const std::string& key, int fallback, long lo, long hi,
             int& out) {
    if (!ok()) return false;
    // Only a truly absent key takes the fallback. A key that is present but empty goes on to Int
    // and fails as not a whole number.
    if (!ini_.HasKey(section, key)) {
      out = fallback;
      return true;
    }
    return Int(section, key, lo, hi, out);
  }
  bool Real(const std::string& section, const std::string& key, float& out) {
    std::string text;
    if (!Present(section, key, text)) return false;
    double value;
    // NaN and infinities are refused. Magnitudes beyond the float range, such as 1e39, are refused
    // too, because the float cast below would otherwise give infinity.
    if (!ParseReal(text, value) || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max())
      return Fail("[" + section + "] " + key + " is not a number: " + text);
    out = static_cast<float>(value);
    return true;
  }
  bool RealOr(const std::string& section, const std::string& key, double fallback, double lo,
              double hi, double& out) {
    if (!ok()) return false;
    // out already holds the fallback when a check below fails.
    out = fallback;
    if (!ini_.HasKey(section, key)) return true;
    float value;
    if (!Real(section, key, value)) return false;
    // The bounds are tested on the value after it became a float.
    if (value < lo || value > hi)
      return Fail("[" + section + "] " + key + " is outside " + FormatReal(lo) + ".." +
                  FormatReal(hi));
    out = value;
    return true;
  }
  bool Bool(const std::string& section, const std::string& key, uint8_t& out) {
    std::string text;
    if (!Present(section, key, text)) return false;
    // "1"/"0" as written here, "True"/"False" as the settings writer spells them.
    const bool yes = ini_.ReadBool(section, key, true);
    if (yes != ini_.ReadBool(section, key, false))
      return Fail("[" + section + "] " + key + " is not a yes/no value: " + text);
    out = yes;
    return true;
  }

  bool Fail(const std::string& reason) {
    // A later fault keeps the first reason but still returns false, so callers can write `return
    // Fail(...)`.
    if (ok()) error_ = reason;
    return false;
  }

 private:
  bool Range(const std::string& section, const std::string& key, const std::string& text, long lo,
             long hi, int& out) {
    long value;
    // The value is parsed as a long and range-checked before being narrowed to int below, so
    // bounds within int keep the cast exact.
    if (!ParseInteger(text, value))
      return Fail("[" + section + "] " + key + " is not a whole number: " + text);
    if (value < lo || value > hi)
      return Fail("[" + section + "] " + key + " " + text + " is outside " + std::to_string(lo) +
                  ".." + std::to_string(hi));
    out = static_cast<int>(value);
    return true;
  }

  // Held by reference: the IniFile must outlive this reader.
  const IniFile& ini_;
  std::string error_;
};

// A section of fractions ("XF" + frame, "YF" + frame, each -1..1); absent, the list stays empty.
bool ReadFractions(Checked& in, const IniFile& ini, int frames, const std::string& section,
                   std::vector<std::array<float, 2>>& out) {
  // A missing section leaves out untouched; older projects have no fraction sections.
  if (!ini.HasSection(section)) return true;
  // When the section exists, every frame gets an entry, and a missing XF or YF key reads as 0.
  out.resize(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    double xf = 0, yf = 0;
    if (!in.RealOr(section, "XF" + Num(i), 0, -1, 1, xf) ||
        !in.RealOr(section, "YF" + Num(i), 0, -1, 1, yf))
      return false;
    out[static_cast<size_t>(i)] = {static_cast<float>(xf), static_cast<float>(yf)};
  }
  return true;
}

void WriteFractions(IniFile& ini, const std::string& section,
                    const std::vector<std::array<float, 2>>& fractions) {
  for (size_t i = 0; i < fractions.size(); ++i) {
    ini.WriteString(section, "XF" + Num(static_cast<int>(i)), FloatText(fractions[i][0]));
    ini.WriteString(section, "YF" + Num(static_cast<int>(i)), FloatText(fractions[i][1]));
  }
}

bool ReadEntries(Checked& in, int frames, const std::string& shifts, const std::string& info,
                 const char* suffix, std::vector<ProjectEntry>& entries) {
  const std::string s = suffix;
  // Entries are reset to defaults first. The loop stops after the first faulty frame, and later
  // reads within that frame return at once because Checked already failed.
  entries.assign(static_cast<size_t>(frames), {});
  for (int i = 0; i < frames && in.ok(); ++i) {
    ProjectEntry& e = entries[static_cast<size_t>(i)];
    // Shifts are bounded by kMaxShift, e.g. -X..X where X is twice kMaxFrameSize.
    in.Int(shifts, "X" + s + Num(i), -kMaxShift, kMaxShift, e.X);
    in.Int(shifts, "Y" + s + Num(i), -kMaxShift, kMaxShift, e.Y);
    in.Real(info, "D" + s + Num(i), e.D);
    in.Real(info, "Q" + s + Num(i), e.Q);
  }
  return in.ok();
}

bool ReadSource(Checked& in, const IniFile& ini, ProjectData& d) {
  // Upper-cased so any spelling of the type matches. An absent key reads "xxx", which matches no
  // type, so it takes the BMP fallback.
  std::string type = ini.ReadString(kInput, "filetype", "xxx");
  std::transform(type.begin(), type.end(), type.begin(), ::toupper);
  if (!InputTypeFromName(type, d.Type)) d.Type = InputKind::BMP;  // as older projects expect
  d.FileDir = ini.ReadString(kInput, "filedir", "");
  if (!in.Int(kInput, "sequencelength", 1, kMaxFrames, d.FrameCount)) return false;
  // A SER project must have the filename key, though an empty value passes. Still-image projects
  // never read it.
  if (d.Type == InputKind::SER && !in.Present(kInput, "filename", d.FileName)) return false;
  if (d.Type != InputKind::AVI) return true;

  int last = 0;
  // avicount is the index of the last section, not a count: 0 means one plain AVI file named by
  // "filename".
  if (!in.Int(kInput, "avicount", 0, kMaxAviSections - 1, last)) return false;
  if (last == 0) {
    if (!in.Present(kInput, "filename", d.FileName)) return false;
    if (d.FileName.empty()) return in.Fail("[Input] filename is empty");
    return true;
  }
  d.AviSections.resize(static_cast<size_t>(last) + 1);
  int next = 0;
  // Sections must follow each other frame for frame. Each start has lo equal to hi, so section 0
  // starts at 0, and after a section ending at 99 the next must start at 100. Each stop must be at
  // least its start, and the int32 max − 1 bound keeps next = LastFrame + 1 from overflowing.
  for (int k = 0; k <= last; ++k) {
    ProjectAviSection& section = d.AviSections[static_cast<size_t>(k)];
    if (!in.Present(kInput, "aviname" + Num(k), section.FileName)) return false;
    if (section.FileName.empty()) return in.Fail("[Input] aviname" + Num(k) + " is empty");
    if (!in.Int(kInput, "avistart" + Num(k), next, next, section.FirstFrame)) return false;
    if (!in.Int(kInput, "avistop" + Num(k), next, std::numeric_limits<int32_t>::max() - 1,
                section.LastFrame))
      return false;
    next = section.LastFrame + 1;
  }
  // The sections may hold more frames than sequencelength but not fewer.
  if (next < d.FrameCount)
    return in.Fail("the AVI sections hold " + Num(next) + " frames, fewer than sequencelength " +
                   Num(d.FrameCount));
  return true;
}

bool ReadPoints(Checked& in, ProjectData& d) {
  int n = -1;
  // An absent alignpoints key gives -1 and the single-point layout. A present one must be
  // 1..kMaxAlignPoints.
  if (!in.IntOr(kInput, "alignpoints", -1, 1, kMaxAlignPoints, n)) return false;
  // The settings' FFT item is read before the points because the single point's box size is taken
  // from it.
  if (!in.Int(kFormSection, "FFTsizeGroup_ItemIndex", 0, 4, d.Form.FFTsizeGroup_ItemIndex))
    return false;
  if (n < 0) {
    d.Layout = ProjectLayout::SinglePoint;
    d.Points.resize(1);
    // The two reads run even if the first fails; the in.ok() check afterwards reports the first
    // fault.
    in.Int(kInput, "hotx", 0, kMaxFrameSize, d.Points[0].x);
    in.Int(kInput, "hoty", 0, kMaxFrameSize, d.Points[0].y);
    d.Points[0].fft = BoxSizeForItem(d.Form.FFTsizeGroup_ItemIndex);
    return in.ok();
  }
  d.Layout = ProjectLayout::MultiPoint;
  d.Points.resize(static_cast<size_t>(n));
  // Point keys are numbered from 1 while Points is indexed from 0.
  for (int k = 1; k <= n && in.ok(); ++k) {
    ProjectPoint& p = d.Points[static_cast<size_t>(k) - 1];
    in.Int(kInput, "hotx" + Num(k), 0, kMaxFrameSize, p.x);
    in.Int(kInput, "hoty" + Num(k), 0, kMaxFrameSize, p.y);
    // A size within 32..512 is still refused when BoxIndexOfSize does not recognise it. An
    // out-of-range value already fails inside Int, so this check is skipped.
    if (in.Int(kInput, "hotfft" + Num(k), 32, 512, p.fft) && BoxIndexOfSize(p.fft) < 0)
      in.Fail("[Input] hotFFT" + Num(k) + " " + Num(p.fft) + " is not a box size (32..512)");
  }
  return in.ok();
}

bool ReadFrames(Checked& in, const IniFile& ini, ProjectData& d) {
  const int frames = d.FrameCount;
  // Still-image projects name one file per frame, "im0" to "im<n-1>". A name that is empty or only
  // spaces is refused, since find_first_not_of then returns npos.
  if (IsStillType(d.Type)) {
    d.FrameNames.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      std::string& name = d.FrameNames[static_cast<size_t>(i)];
      if (!in.Present(kInput, "im" + Num(i), name)) return false;
      if (name.find_first_not_of(' ') == std::string::npos)
        return in.Fail("[Input] im" + Num(i) + " names no file");
    }
  }
  // Every frame needs its Ex flag, written as 1/0 or True/False.
  d.Ex.resize(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    if (!in.Bool(kInput, "Ex" + Num(i), d.Ex[static_cast<size_t>(i)])) return false;

  // A single point uses plain "Shifts"/"Info" sections; several points use "Shifts1"/"Info1"
  // onward, one pair per point.
  if (d.Layout == ProjectLayout::SinglePoint) {
    d.Entries.resize(1);
    if (!ReadEntries(in, frames, "Shifts", "Info", "", d.Entries[0])) return false;
  } else {
    d.Entries.resize(d.Points.size());
    for (size_t k = 1; k <= d.Points.size(); ++k)
      if (!ReadEntries(in, frames, "Shifts" + Num(static_cast<int>(k)),
                       "Info" + Num(static_cast<int>(k)), "", d.Entries[k - 1]))
        return false;
  }
  // Older projects keep whole shifts only.
  if (!ReadFractions(in, ini, frames, kFractions, d.Fractions)) return false;
  // Per-point fractions are read only when there are at least two points; a single-point project
  // keeps its fractions in the plain section.
  if (d.Layout == ProjectLayout::MultiPoint && d.Points.size() >= 2) {
    d.PointFractions.resize(d.Points.size());
    for (size_t k = 1; k <= d.Points.size(); ++k)
      if (!ReadFractions(in, ini, frames, kFractions + Num(static_cast<int>(k)),
                         d.PointFractions[k - 1]))
        return false;
  }
  // Entry 2 carries either a second point or the second field, never both.
  if (ini.HasSection("IShifts")) {
    if (d.Points.size() >= 2)
      return in.Fail("a project with several points holds interlace sections");
    // Interlace keys carry the suffix "a", e.g. "Xa0" and "Da0".
    if (!ReadEntries(in, frames, "IShifts", "IInfo", "a", d.Interlaced)) return false;
  }

  // The ranking must be a permutation: frames entries, each 0..frames-1, none repeated, so every
  // frame appears exactly once. With 3 frames, 2, 0, 2 fails with "frame 2 is ranked twice".
  d.Ranking.resize(static_cast<size_t>(frames));
  std::vector<uint8_t> seen(static_cast<size_t>(frames), 0);
  for (int r = 0; r < frames; ++r) {
    if (!in.Int(kRanking, "Rank" + Num(r), 0, frames - 1, d.Ranking[static_cast<size_t>(r)]))
      return false;
    uint8_t& mark = seen[static_cast<size_t>(d.Ranking[static_cast<size_t>(r)])];
    if (mark)
      return in.Fail("[Ranking] frame " + Num(d.Ranking[static_cast<size_t>(r)]) +
                     " is ranked twice");
    mark = 1;
  }
  return true;
}

}  // namespace

bool IsStillType(InputKind kind) {
  // Every kind other than AVI and SER is treated as a list of still images.
  return kind != InputKind::AVI && kind != InputKind::SER;
}

// Gives the highest page a project may return to for each progStatus. Status 4 gives 5, status 3
// gives 2, and status 2 with activePage 4 gives 2. Statuses 0, 1 and any other value give 0.
int ProjectPageLimit(int progStatus, int activePage) {
  switch (progStatus) {
    case 4:
      return 5;
    case 3:
      return 2;
    case 2:
      return std::clamp(activePage, 0, 2);  // the limit step may not have run yet
    default:
      return 0;
  }
}

void WriteProject(const ProjectData& d, IniFile& ini) {
  ini.WriteString(kInput, "filetype", InputTypeName(d.Type));
  ini.WriteString(kInput, "filedir", d.FileDir);
  // avicount is written for AVI only, as the last section index; with no sections it is 0,
  // matching the single-file case of ReadSource.
  if (d.Type == InputKind::AVI)
    ini.WriteInteger(kInput, "avicount",
                     d.AviSections.empty() ? 0 : static_cast<long>(d.AviSections.size()) - 1);
  // filename is written only for a video without sections, which is the only case in which
  // ReadSource asks for it.
  if (d.AviSections.empty() && (d.Type == InputKind::AVI || d.Type == InputKind::SER))
    ini.WriteString(kInput, "filename", d.FileName);
  for (size_t k = 0; k < d.AviSections.size(); ++k) {
    const std::string n = Num(static_cast<int>(k));
    ini.WriteString(kInput, "aviname" + n, d.AviSections[k].FileName);
    ini.WriteInteger(kInput, "avistart" + n, d.AviSections[k].FirstFrame);
    ini.WriteInteger(kInput, "avistop" + n, d.AviSections[k].LastFrame);
  }
  ini.WriteInteger(kInput, "sequencelength", d.FrameCount);
  ini.WriteInteger(kInput, "progstatus", d.ProgStatus);
  // Omitted when 0; the reader's fallback for a missing key is 0.
  if (d.ActivePage > 0) ini.WriteInteger(kInput, "activepage", d.ActivePage);
  ini.WriteInteger(kInput, "usedframes", d.UsedFrames);
  ini.WriteInteger(kInput, "refframe", d.RefFrame);
  // The reader takes these back only when progstatus is above 3.
  if (d.HasStackSliders) {
    ini.WriteInteger(kInput, "stackslider", d.StackSlider);
    ini.WriteInteger(kInput, "stackdifslider", d.StackDifSlider);
  }
  // Read back only when progstatus is 4 and "layer1" exists.
  if (d.HasWavelets) {
    const ProjectWavelets& w = d.Wavelets;
    for (int l = 0; l < 6; ++l) ini.WriteInteger(kInput, "layer" + Num(l + 1), w.Layers[l]);
    ini.WriteFloat(kInput, "initial", w.LevelStep);
    ini.WriteFloat(kInput, "step", w.Multiplicant);
    ini.WriteInteger(kInput, "scaletype", w.Waveletscheme);
    ini.WriteInteger(kInput, "contrast", w.Contrast);
    ini.WriteInteger(kInput, "brightness", w.Brightness);
  }
  if (d.Layout == ProjectLayout::MultiPoint) {
    ini.WriteInteger(kInput, "Alignpoints", static_cast<long>(d.Points.size()));
    for (size_t k = 1; k <= d.Points.size(); ++k) {
      const std::string n = Num(static_cast<int>(k));
      ini.WriteInteger(kInput, "hotx" + n, d.Points[k - 1].x);
      ini.WriteInteger(kInput, "hoty" + n, d.Points[k - 1].y);
      ini.WriteInteger(kInput, "hotFFT" + n, d.Points[k - 1].fft);
    }
  } else {
    // The single-point layout writes unnumbered keys; with no points it writes 0, 0.
    ini.WriteInteger(kInput, "hotx", d.Points.empty() ? 0 : d.Points[0].x);
    ini.WriteInteger(kInput, "hoty", d.Points.empty() ? 0 : d.Points[0].y);
  }
  ini.WriteInteger(kInput, "stackx", d.StackX);
  ini.WriteInteger(kInput, "stacky", d.StackY);
  // Exactly "yes" or "no"; the reader refuses any other text.
  ini.WriteString(kInput, "resampled", d.Resampled ? "yes" : "no");
  ini.WriteInteger(kInput, "resamplevalue", d.ResampleValue);
  // A dark or flat frame without a path is left out. The reader then sees "xxx" and -1 and clears
  // the entry.
  for (const auto& [file, key] : {std::pair{&d.Dark, "dark"}, std::pair{&d.Flat, "flat"}}) {
    if (file->path.empty()) continue;
    ini.WriteString(kInput, std::string(key) + "file", file->path);
    ini.WriteInteger(kInput, std::string(key) + "filetype", file->type);
  }
  for (size_t i = 0; i < d.FrameNames.size(); ++i)
    ini.WriteString(kInput, "im" + Num(static_cast<int>(i)), d.FrameNames[i]);
  for (size_t i = 0; i < d.Ex.size(); ++i)
    ini.WriteInteger(kInput, "Ex" + Num(static_cast<int>(i)), d.Ex[i] ? 1 : 0);

  if (d.Layout == ProjectLayout::SinglePoint) {
    if (!d.Entries.empty()) WriteEntries(ini, d.Entries[0], "Shifts", "Info", "");
  } else {
    for (size_t k = 1; k <= d.Entries.size(); ++k)
      WriteEntries(ini, d.Entries[k - 1], "Shifts" + Num(static_cast<int>(k)),
                   "Info" + Num(static_cast<int>(k)), "");
  }
  if (!d.Interlaced.empty()) WriteEntries(ini, d.Interlaced, "IShifts", "IInfo", "a");
  WriteFractions(ini, kFractions, d.Fractions);
  for (size_t k = 1; k <= d.PointFractions.size(); ++k)
    WriteFractions(ini, kFractions + Num(static_cast<int>(k)), d.PointFractions[k - 1]);
  for (size_t r = 0; r < d.Ranking.size(); ++r)
    ini.WriteInteger(kRanking, "Rank" + Num(static_cast<int>(r)), d.Ranking[r]);
  // The settings copy comes last, because ReadProject tests its final key to detect a file that
  // was cut short.
  d.Form.Write(ini);
}

Status ReadProject(const IniFile& ini, const FormSettings& current, ProjectData& d) {
  // Reset first. On failure d holds whatever was read before the fault.
  d = ProjectData{};
  Checked in(ini);
  if (!ini.HasSection(kInput)) return "the file holds no project";
  // The settings copy is written last, its keys in the table's order: without its last key the
  // file was cut short.
  if (!ini.HasKey(kFormSection, FormSettingKeys().back().key))
    return "the project ends before its settings";
  // The form starts as the current settings, and the file's copy is read over it.
  d.Form = current;
  d.Form.Read(ini);
  // A project from before sub-pixel stacking stacks as it did then.
  if (!ini.HasKey(kFormSection, "Subpixel_Checked")) d.Form.Subpixel_Checked = false;

  if (!ReadSource(in, ini, d)) return in.reason();
  const int last = d.FrameCount - 1;
  // These reads run back to back; any fault among them stops the load at the ok() check below with
  // the first reason.
  in.Int(kInput, "progstatus", 0, 4, d.ProgStatus);
  in.IntOr(kInput, "activepage", 0, 0, 5, d.ActivePage);
  // usedframes defaults to 1 and may be 0..FrameCount; refframe must be an existing frame index.
  in.IntOr(kInput, "usedframes", 1, 0, d.FrameCount, d.UsedFrames);
  in.IntOr(kInput, "refframe", 0, 0, last, d.RefFrame);
  if (!in.ok()) return in.reason();
  d.HasStackSliders = d.ProgStatus > 3;
  if (d.HasStackSliders) {
    in.IntOr(kInput, "stackslider", 0, 0, last, d.StackSlider);
    in.IntOr(kInput, "stackdifslider", 0, 0, 1001, d.StackDifSlider);
    // Only exactly 100 is rescaled, to 1000; every other stored value is kept as it is.
    if (d.StackDifSlider == 100) d.StackDifSlider = 1000;  // stored by versions on a 0..100 scale
  }
  d.HasWavelets = d.ProgStatus == 4 && ini.HasKey(kInput, "layer1");
  if (d.HasWavelets) {
    ProjectWavelets& w = d.Wavelets;
    // Once "layer1" exists, all six layer keys are required, each -50..1000. The other wavelet
    // values are optional with fallbacks.
    for (int l = 0; l < 6; ++l) in.Int(kInput, "layer" + Num(l + 1), -50, 1000, w.Layers[l]);
    in.RealOr(kInput, "initial", 1, 1, 32, w.LevelStep);
    in.RealOr(kInput, "step", 0, 0, 32, w.Multiplicant);
    in.IntOr(kInput, "scaletype", 1, 0, 1, w.Waveletscheme);
    in.IntOr(kInput, "contrast", 250, 10, 1000, w.Contrast);
    in.IntOr(kInput, "brightness", 0, -512, 512, w.Brightness);
  }
  if (!ReadPoints(in, d)) return in.reason();
  in.IntOr(kInput, "stackx", 0, -kMaxFrameSize, kMaxFrameSize, d.StackX);
  in.IntOr(kInput, "stacky", 0, -kMaxFrameSize, kMaxFrameSize, d.StackY);
  const std::string resampled = ini.ReadString(kInput, "resampled", "no");
  // An absent key reads as "no"; any text other than yes or no is a fault.
  if (resampled != "yes" && resampled != "no")
    in.Fail("[Input] resampled is neither yes nor no: " + resampled);
  d.Resampled = resampled == "yes";
  in.IntOr(kInput, "resamplevalue", 1, 1, 4, d.ResampleValue);
  // "xxx" and -1 are what a project without the frame holds.
  for (const auto& [file, key] : {std::pair{&d.Dark, "dark"}, std::pair{&d.Flat, "flat"}}) {
    const std::string path = ini.ReadString(kInput, std::string(key) + "file", "xxx");
    // filetype must be -1..4. The path is kept only when its key exists and the type is at least
    // 1; otherwise the frame entry is cleared.
    in.IntOr(kInput, std::string(key) + "filetype", -1, -1, 4, file->type);
    if (path != "xxx" && file->type >= 1)
      file->path = path;
    else
      *file = {};
  }
  if (!in.ok()) return in.reason();
  if (!ReadFrames(in, ini, d)) return in.reason();
  return "";
}

}  // namespace kalvinor
