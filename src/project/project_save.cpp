// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>

#include "common/form_settings.h"
#include "common/ini_file.h"
#include "common/source_caption.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/open_source.h"
#include "project/project_file.h"

namespace kalvinor {

namespace fs = std::filesystem;

namespace {

std::string FirstSourceFile(const Session& s) {
  if (s.Source.InputType == InputKind::AVI)
    return s.Source.AviSections.empty() ? "" : s.Source.AviSections[0].FileName;
  if (s.Source.InputType == InputKind::SER) return s.Source.SerFileName;
  return s.Source.FrameFileNames.empty() ? "" : s.Source.FrameFileNames[0];
}

std::string SourceDir(const Session& s) {
  std::error_code ec;
  const fs::path first = fs::absolute(FirstSourceFile(s), ec);
  return ec ? std::string() : first.parent_path().string();
}

ProjectEntry EntryOf(const AlignEntry& e) {
  return {e.X, e.Y, e.D, e.Q};
}

// Asks before replacing an existing project; false when the user declined.
bool MayWrite(UiPort& ui, const std::string& path, const char* question) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  return NewMessagedlg(ui, kOverwriteTitle, question, "", false, mbYes | mbNo,
                       MsgKind::Confirmation) == mrYes;
}

// The project written under a temporary name and renamed into place: a failure leaves any
// earlier project untouched.
Status WriteProjectFile(ChainParts& c, const ProjectData& data, const std::string& path) {
  UiPort& ui = c.ui;
  ui.SetStatus(2, "Writing projectfile");
  IniFile ini(path);
  WriteProject(data, ini);
  Status saved = ini.Save();
  ui.SetStatus(2, "");
  if (!saved.ok()) {
    NewMessagedlg(ui, "File error", saved.reason(), "", false, mbOK, MsgKind::Error);
    return saved;
  }
  ui.SetCaption(SourceCaption(c.session.Source, FirstSourceFile(c.session), true));
  return "";
}

// The rank table as a permutation of the frames. It is one after every align run; before one
// (all rows 0) and after a limit in frame order (rows past the limit repeat kept frames) the
// rows that mean something are kept in order and the other frames follow in frame order.
std::vector<int32_t> RankingPermutation(const Session& s) {
  std::vector<int32_t> order;
  std::vector<uint8_t> seen(static_cast<size_t>(s.Source.FrameCount), 0);
  for (int r = 0; r < s.Source.FrameCount; ++r) {
    const int32_t f = s.Tables.Ranks[r].Frame;
    if (f < 0 || f >= s.Source.FrameCount || seen[static_cast<size_t>(f)]) continue;
    seen[static_cast<size_t>(f)] = 1;
    order.push_back(f);
  }
  for (int32_t f = 0; f < s.Source.FrameCount; ++f)
    if (!seen[static_cast<size_t>(f)]) order.push_back(f);
  return order;
}

bool Refused(ChainParts& c) {
  if (c.session.Progress.Status >= ProgStatus::Aligned && c.session.Source.SourceOpen &&
      !c.session.Run.Busy())
    return false;
  NewMessagedlg(c.ui, kProjectErrorTitle, kProjectNotSaved, "", false, mbOK, MsgKind::Error);
  return true;
}

// Renames without ever replacing an existing file.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  std::error_code ec;  // a file system without the flag: check, then rename
  if (fs::exists(to, ec)) return false;
  fs::rename(from, to, ec);
  return !ec;
}

}  // namespace

ProjectData CaptureProject(const ChainParts& c, ProjectLayout layout, int activePage) {
  const Session& s = c.session;
  ProjectData d;
  d.Type = s.Source.InputType;
  d.FileDir = SourceDir(s);
  if (s.Source.InputType == InputKind::AVI) {
    if (s.Source.AviSectionLast > 0)
      for (const AviSection& section : s.Source.AviSections)
        d.AviSections.push_back({section.FileName, section.FirstFrame, section.LastFrame});
    else
      d.FileName = s.Source.AviFileName;
  } else if (s.Source.InputType == InputKind::SER) {
    d.FileName = fs::path(s.Source.SerFileName).filename().string();
  }
  d.FrameCount = s.Source.FrameCount;
  d.ProgStatus = static_cast<int>(s.Progress.Status);
  d.ActivePage = activePage;
  d.UsedFrames = s.Tables.IncludedCount;
  d.RefFrame = c.align.FeatureFrame;
  d.HasStackSliders = s.Progress.Status > ProgStatus::Optimized;
  d.StackSlider = c.stack.StackSlider_Value;
  d.StackDifSlider = c.stack.differencecutslider_Value;
  d.HasWavelets = s.Progress.Status == ProgStatus::Stacked;
  const WaveletControls& w = c.waveletControls;
  std::copy(w.Layerslider.begin(), w.Layerslider.end(), d.Wavelets.Layers.begin());
  d.Wavelets.LevelStep = w.LevelStep;
  d.Wavelets.Multiplicant = w.Multiplicant;
  d.Wavelets.Waveletscheme = w.Waveletscheme;
  d.Wavelets.Contrast = w.ContrastSlider;
  d.Wavelets.Brightness = w.BrightnessSlider;

  // Entries 1..n are kept up to date only while two or more points are aligned; with one
  // point the frame's own entry 0 is the truth and is saved as point 1.
  d.Layout = layout;
  const bool severalPoints = layout == ProjectLayout::MultiPoint && c.points.Count() >= 2;
  const int n = static_cast<int>(severalPoints ? c.points.Count() : 1);
  if (severalPoints) {
    for (const AlignPoint& p : c.points.Points)
      d.Points.push_back({p.PointX, p.PointY, p.PointBoxSize});
  } else {
    d.Points.push_back({s.Geometry.AlignCentreX, s.Geometry.AlignCentreY, s.Geometry.FFTSize});
  }
  d.Entries.assign(static_cast<size_t>(n),
                   std::vector<ProjectEntry>(static_cast<size_t>(s.Source.FrameCount)));
  for (int i = 0; i < s.Source.FrameCount; ++i)
    for (int k = 1; k <= n; ++k)
      d.Entries[static_cast<size_t>(k) - 1][static_cast<size_t>(i)] =
          EntryOf(s.Tables.Frames[i].Entries[severalPoints ? k : 0]);

  d.StackX = s.Stack.ShiftMaxX;
  d.StackY = s.Stack.ShiftMaxY;
  d.Resampled = c.stack.Resampled_Checked;
  d.ResampleValue = std::clamp(static_cast<int>(std::nearbyint(c.stack.ResampleSpin_Value)), 1, 4);
  if (c.stack.Usedarkframe_Checked || s.Calibration.Rawdark_Checked)
    d.Dark = s.Calibration.darkFile;
  if (c.stack.UseFlatfield_Checked) d.Flat = s.Calibration.flatFile;
  if (IsStillType(s.Source.InputType))
    for (int i = 0; i < s.Source.FrameCount; ++i) {
      // Frames outside the source folder (a frame list may gather several) keep their path.
      const fs::path file(s.Source.FrameFileNames[i]);
      d.FrameNames.push_back(file.parent_path() == fs::path(d.FileDir) ? file.filename().string()
                                                                       : file.string());
    }
  for (int i = 0; i < s.Source.FrameCount; ++i) d.Ex.push_back(s.Tables.Frames[i].Ex ? 1 : 0);
  const auto frames = s.Tables.Frames.begin(), end = frames + s.Source.FrameCount;
  // Entry k's fractions, or nothing when they are all 0.
  const auto fractionsOf = [&](int k) {
    std::vector<std::array<float, 2>> out;
    if (std::any_of(frames, end, [k](const FrameRecord& f) {
          return f.Entries[k].XF != 0 || f.Entries[k].YF != 0;
        }))
      for (auto f = frames; f != end; ++f) out.push_back({f->Entries[k].XF, f->Entries[k].YF});
    return out;
  };
  d.Fractions = fractionsOf(0);
  if (severalPoints)
    for (int k = 1; k <= n; ++k) d.PointFractions.push_back(fractionsOf(k));
  if (c.align.Controls.interlaced_Checked && !severalPoints)
    for (int i = 0; i < s.Source.FrameCount; ++i)
      d.Interlaced.push_back(EntryOf(s.Tables.Frames[i].Entries[2]));
  d.Ranking = RankingPermutation(s);
  d.Form = c.settings;
  return d;
}

Status SaveProjectClick(ChainParts& c, const std::string& path, int activePage) {
  if (Refused(c)) return kProjectNotSaved;
  if (!MayWrite(c.ui, path, kOverwriteProject)) return "the existing project was kept";
  return WriteProjectFile(c, CaptureProject(c, ProjectLayout::MultiPoint, activePage), path);
}

std::string ProposedProjectName(const Session& s) {
  if (!s.Source.SourceOpen || s.Source.InputType != InputKind::AVI || s.Source.AviSections.empty())
    return "";
  const fs::path avi(s.Source.AviSections[0].FileName);
  std::error_code ec;
  const auto written = fs::last_write_time(avi, ec);
  if (ec) return "";
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return (avi.parent_path() /
          (fs::path(s.Source.AviFileName).stem().string() + "_" + stamp + ".ksp"))
      .string();
}

Status ProjectSaveAsClick(ChainParts& c, const std::string& path, int activePage) {
  Session& s = c.session;
  if (!s.Source.SourceOpen || s.Source.InputType != InputKind::AVI ||
      s.Source.AviSections.empty()) {
    NewMessagedlg(c.ui, kSaveAsTitle, kSaveAsAviOnly, "", false, mbOK, MsgKind::Information);
    return kSaveAsAviOnly;
  }
  if (Refused(c)) return kProjectNotSaved;
  if (!MayWrite(c.ui, path, kOverwriteProjectAs)) return "the existing project was kept";

  // The video takes the project's name in its own folder, so the project's folder entry and
  // every section name stay true.
  const fs::path from(s.Source.AviSections[0].FileName);
  const fs::path to = from.parent_path() / (fs::path(path).stem().string() + ".avi");
  const bool rename = to != from;
  if (rename && !RenameNoReplace(from, to)) {
    NewMessagedlg(c.ui, kOverwriteTitle, kAviExists, "", false, mbOK, MsgKind::Error);
    return kAviExists;
  }
  ProjectData data = CaptureProject(c, ProjectLayout::SinglePoint, activePage);
  if (data.AviSections.empty())
    data.FileName = to.filename().string();
  else
    data.AviSections[0].FileName = to.string();
  if (Status written = WriteProjectFile(c, data, path); !written.ok()) {
    if (rename) RenameNoReplace(to, from);
    return written;
  }
  if (!rename) return "";
  // The reader reopens section files by name: give it the new one.
  std::vector<std::string> files;
  for (const AviSection& section : s.Source.AviSections) files.push_back(section.FileName);
  files[0] = to.string();
  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader(files, reader); !opened.ok()) {
    NewMessagedlg(c.ui, "File error", opened.reason(), "", false, mbOK, MsgKind::Error);
    return opened;
  }
  s.Source.Reader = std::move(reader);
  s.Source.AviSections[0].FileName = to.string();
  s.Source.AviFileName = to.filename().string();
  return "";
}

}  // namespace kalvinor
