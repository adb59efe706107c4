// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>

#include "align/alignment_feature.h"
#include "align/frame_list.h"
#include "calibrate/calibration_files.h"
#include "common/atomic_file.h"
#include "common/form_settings.h"
#include "common/ini_file.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/avi_reader.h"
#include "input/load_source.h"
#include "input/open_source.h"
#include "input/read_frame.h"
#include "chain/processing_chain.h"
#include "project/project_file.h"

namespace kalvinor {

namespace fs = std::filesystem;

namespace {

// Far beyond the largest project (10001 frames, 99 points) yet bounded.
constexpr size_t kMaxProjectBytes = size_t(512) << 20;

// Shows the reason in an error box under the project-file title and returns the same text as the
// Status, so the caller both informs the user and passes the reason on.
Status Refuse(UiPort& ui, const std::string& reason) {
  NewMessagedlg(ui, kBadProjectTitle, reason, "", false, mbOK, MsgKind::Error);
  return reason;
}

// A stored name may be a path of another machine (with '\' separators): the file is looked
// for where the name says, then in the source folder, then beside the project.
std::string Locate(const std::string& stored, const fs::path& sourceDir,
                   const fs::path& projectDir) {
  std::string name = stored;
  // With backslashes turned into '/', a stored name such as "C:\data\m.avi" splits into
  // components, so filename() yields "m.avi" for the fallback folders.
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path path(name);
  std::error_code ec;
  // The error_code keeps is_regular_file from throwing; a failed check counts as "not there".
  if (path.is_absolute() && fs::is_regular_file(path, ec)) return path.string();
  // The source folder is tried before the project's folder; only the bare file name is joined to
  // either, so "C:\data\m.avi" becomes sourceDir/m.avi, then projectDir/m.avi.
  for (const fs::path& dir : {sourceDir, projectDir}) {
    const fs::path candidate = dir / path.filename();
    if (!path.filename().empty() && fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  // An empty string means not found; FindSourceFiles treats it as a missing file.
  return "";
}

// The files of the project's source, or a message naming the first that is missing.
Status FindSourceFiles(UiPort& ui, const ProjectData& d, const std::string& projectPath,
                       std::vector<std::string>& files) {
  // The project's folder is taken from its absolute path, so a relative project path still gives a
  // usable fallback folder.
  const fs::path projectDir = fs::absolute(projectPath).parent_path();
  std::string dirName = d.FileDir;
  std::replace(dirName.begin(), dirName.end(), '\\', '/');
  std::error_code ec;
  // The stored folder is used only if it exists as a folder on this machine; otherwise the
  // project's folder stands in for it.
  const fs::path sourceDir =
      !dirName.empty() && fs::is_directory(dirName, ec) ? fs::path(dirName) : projectDir;

  std::vector<std::string> stored;
  const char* kind = d.Type == InputKind::AVI   ? "Avifile "
                     : d.Type == InputKind::SER ? "Serfile "
                                                : "Bitmapfile ";
  // Several AVI sections give one name per section, still-image types one name per frame, and any
  // other source its single FileName.
  if (d.Type == InputKind::AVI && !d.AviSections.empty())
    for (const ProjectAviSection& section : d.AviSections) stored.push_back(section.FileName);
  else if (IsStillType(d.Type))
    stored = d.FrameNames;
  else
    stored.push_back(d.FileName);
  // Names are located in stored order, so files[k] belongs to AviSections[k], which
  // CheckAgainstSource relies on. The first miss stops the search.
  for (const std::string& name : stored) {
    files.push_back(Locate(name, sourceDir, projectDir));
    if (files.back().empty()) {
      const std::string text =
          std::string("Error : ") + kind + name + " missing, project not loaded";
      // The message is shown here, so LoadProjectClick returns this Status without a second
      // dialog.
      NewMessagedlg(ui, kMissingFileTitle, text, "", false, mbOK, MsgKind::Error);
      return text;
    }
  }
  return "";
}

// The largest box of at most 32 << item that fits a frame of width × height, or 0.
int FittingBox(int item, int width, int height) {
  // Starts at the box size of the item clamped to 0..4 and halves it until both frame sides hold
  // it: from 256 on a 100 × 80 frame, 256 and 128 fail and 64 is returned. Below 32 the result is
  // 0, which BoxInside rejects.
  for (int size = BoxSizeForItem(std::clamp(item, 0, 4)); size >= 32; size /= 2)
    if (size <= width && size <= height) return size;
  return 0;
}

bool BoxInside(int x, int y, int size, int width, int height) {
  const int half = size / 2;
  // The box is centred on (x, y) and may touch the frame edges: a 64 box in a frame 100 wide needs
  // x in 32..68.
  return size > 0 && x - half >= 0 && y - half >= 0 && x + half <= width && y + half <= height;
}

// Opens the source once on its own to hold the project against it: frame count, AVI sections
// and frame size with the alignment boxes.
Status CheckAgainstSource(const ProjectData& d, const std::vector<std::string>& files) {
  // The reader is owned here and closed on return; the session's own source is not touched.
  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader(files, reader); !opened.ok()) return opened;
  const SourceInfo info = reader->Info();
  // The source's count is capped at kMaxFrames before comparing, so a source longer than the cap
  // matches a project of exactly the cap.
  const int frames = std::min(info.frames, kMaxFrames);
  if (frames != d.FrameCount)
    return "the project holds " + std::to_string(d.FrameCount) + " frames, its source " +
           std::to_string(frames);
  if (d.Type == InputKind::AVI && !d.AviSections.empty()) {
    // The reader of a multi-file AVI source is taken as an AviReader to compare each section's
    // first and last frame with the stored ones.
    const auto& sections = static_cast<const AviReader&>(*reader).Sections();
    if (sections.size() != d.AviSections.size()) return "the AVI sections do not match the files";
    for (size_t k = 0; k < sections.size(); ++k)
      if (sections[k].firstFrame != d.AviSections[k].FirstFrame ||
          sections[k].lastFrame != d.AviSections[k].LastFrame)
        return "AVI section " + std::to_string(k) + " does not match " + files[k];
  }
  int width = info.width, height = info.height;
  // Without a size in the source info, frame 0 is read into scratch buffers to learn it.
  if (width <= 0 || height <= 0) {
    Bitmap24 bitmap;
    TTIFFBitMap hiBit;
    T2dArrays floats;
    FrameBuffers out{bitmap, hiBit, floats};
    FrameResult result;
    if (Status read = reader->Read(0, ReadOptions{}, out, result); !read.ok()) return read;
    width = result.width;
    height = result.height;
  }
  // The boxes are checked against the size capped at kMaxFrameSize.
  width = std::min(width, kMaxFrameSize);
  height = std::min(height, kMaxFrameSize);
  // Status 0 has no alignment yet, so the points are not checked.
  if (d.ProgStatus == 0) return "";
  for (size_t k = 0; k < d.Points.size(); ++k) {
    const ProjectPoint& p = d.Points[k];
    // Several points carry their own box size; a single point uses the largest box of the saved
    // FFT size setting that fits the frame.
    const int size =
        d.Points.size() > 1 ? p.fft : FittingBox(d.Form.FFTsizeGroup_ItemIndex, width, height);
    if (!BoxInside(p.x, p.y, size, width, height))
      return "the box of point " + std::to_string(k + 1) + " lies outside the " +
             std::to_string(width) + " x " + std::to_string(height) + " frame";
  }
  return "";
}

// Reopens the source without questions: the project's own settings decide.
bool Reopen(ChainParts& c, const ProjectData& d, const std::vector<std::string>& files) {
  // The quiet changes live only in this copy for LoadSource; afterwards the project's unchanged
  // settings are installed.
  FormSettings quiet = d.Form;
  quiet.AutoDetectColour_Checked = true;
  if (quiet.Fittifstretch_ItemIndex == 0) quiet.Fittifstretch_ItemIndex = 1;
  // A frame list keeps every file whatever its type; several AVI files form one source.
  const SourceOrigin origin =
      d.Type == InputKind::AVI ? SourceOrigin::Dialog : SourceOrigin::FrameList;
  if (!LoadSource(c.session, quiet, c.ui, files, origin)) return false;
  c.settings = d.Form;
  // The stretch flags follow the stored type, whatever LoadSource set.
  c.session.Source.FitsStretch = d.Type == InputKind::FIT;
  c.session.Source.SerStretch = d.Type == InputKind::SER;
  return true;
}

void ApplyFrames(ChainParts& c, const ProjectData& d) {
  Session& s = c.session;
  UiPort& ui = c.ui;
  ui.SetStatus(2, "Loading project - excluded frames");
  // Indexes without bounds checks: ReadProject must have made Ex, each non-empty fraction list,
  // every Entries list and Ranking hold FrameCount values. A nonzero Ex byte marks the frame
  // excluded.
  for (int i = 0; i < d.FrameCount; ++i) {
    s.Tables.Frames[i].Ex = d.Ex[static_cast<size_t>(i)] != 0;
    // An empty Fractions list stands for all fractions 0.
    const auto fraction =
        d.Fractions.empty() ? std::array<float, 2>{} : d.Fractions[static_cast<size_t>(i)];
    s.Tables.Frames[i].Entries[0].XF = fraction[0];
    s.Tables.Frames[i].Entries[0].YF = fraction[1];
  }
  ui.SetStatus(2, "Loading project - X,Y shifts");
  const bool single = d.Layout == ProjectLayout::SinglePoint;
  for (size_t k = 0; k < d.Entries.size(); ++k) {
    ui.SetProgress(static_cast<int>(k) + 1, static_cast<int>(d.Entries.size()));
    for (int i = 0; i < d.FrameCount; ++i) {
      const ProjectEntry& e = d.Entries[k][static_cast<size_t>(i)];
      // The single layout fills entry 0; in the multi-point layout Entries[k] (point k + 1) fills
      // entry k + 1, so point 1 lands in entry 1.
      AlignEntry& entry = s.Tables.Frames[i].Entries[single ? 0 : k + 1];
      // The registered shift starts equal to the loaded shift.
      entry.X = entry.RegX = e.X;
      entry.Y = entry.RegY = e.Y;
      entry.D = e.D;
      entry.Q = e.Q;
      if (!single) {
        // A point without a list, or with an empty one, gets zero fractions.
        const auto& fractions =
            k < d.PointFractions.size() ? d.PointFractions[k] : std::vector<std::array<float, 2>>{};
        entry.XF = fractions.empty() ? 0.f : fractions[static_cast<size_t>(i)][0];
        entry.YF = fractions.empty() ? 0.f : fractions[static_cast<size_t>(i)][1];
      }
    }
  }
  // Entry 0 follows point 1 once its grades are in, so the ranking reads current values.
  if (!single)
    for (int i = 0; i < d.FrameCount; ++i) {
      AlignEntry& whole = s.Tables.Frames[i].Entries[0];
      const float xf = whole.XF, yf = whole.YF;
      // Copying the whole entry would overwrite the whole-frame fractions set above, so they are
      // saved and put back.
      whole = s.Tables.Frames[i].Entries[1];
      whole.XF = xf;
      whole.YF = yf;
    }
  for (size_t i = 0; i < d.Interlaced.size(); ++i) {
    // Interlaced values go to entry 2; the loop runs over that list's own length, and only X, Y, D
    // and Q are set.
    AlignEntry& entry = s.Tables.Frames[i].Entries[2];
    entry.X = d.Interlaced[i].X;
    entry.Y = d.Interlaced[i].Y;
    entry.D = d.Interlaced[i].D;
    entry.Q = d.Interlaced[i].Q;
  }
  ui.SetStatus(2, "Loading project - frame ranking ");
  for (int r = 0; r < d.FrameCount; ++r) {
    // Rank r names a frame; Ranking being a permutation puts each frame in exactly one rank. With
    // Ranking {3, 0, …}, Ranks[0] is frame 3 with frame 3's entry-0 grade in both value fields.
    const int frame = d.Ranking[static_cast<size_t>(r)];
    const float q = s.Tables.Frames[frame].Entries[0].Q;
    s.Tables.Ranks[r] = {frame, q, q};
  }
  // Resets the progress bar once the tables are filled.
  ui.SetProgress(0, 1);
}

void ApplyPoints(ChainParts& c, const ProjectData& d) {
  // With fewer than two points the list stays empty and the align method is left as it was.
  c.points.Points.clear();
  if (d.Points.size() >= 2) {
    for (const ProjectPoint& p : d.Points) {
      AlignPoint point;
      point.PointX = p.x;
      point.PointY = p.y;
      point.PointBoxSize = p.fft;
      // The box index is derived from the stored size, which ReadProject accepts only for known
      // box sizes.
      point.PointBoxIndex = BoxIndexOfSize(p.fft);
      c.points.Points.push_back(point);
    }
    c.ranking.Alignmethod_ItemIndex = kSeveralPointsMethod;
  }
  // Both layouts set the alignment centre from the first point, so at least one point must be
  // present.
  c.session.Geometry.AlignCentreX = d.Points[0].x;
  c.session.Geometry.AlignCentreY = d.Points[0].y;
}

// The project's dark and flat, loaded again and switched on when they still fit the frames;
// one that does not is left off after its message.
void ApplyCalibration(ChainParts& c, const ProjectData& d) {
  Session& s = c.session;
  // Everything starts switched off, so a file that is absent, of unknown type or unusable stays
  // off.
  c.align.Controls.Usedarkframe_Checked = c.stack.Usedarkframe_Checked = false;
  c.stack.UseFlatfield_Checked = false;
  for (const CalibrationRole role : {CalibrationRole::Dark, CalibrationRole::Flat}) {
    const bool dark = role == CalibrationRole::Dark;
    const CalibrationSource& file = dark ? d.Dark : d.Flat;
    CalibrationFileType type;
    if (file.path.empty() || !CalibrationFileTypeFrom(file.type, type)) continue;
    // A relative name is taken from the project's folder.
    const fs::path path =
        fs::path(file.path).is_absolute() ? fs::path(file.path) : fs::path(d.FileDir) / file.path;
    const CalibrationLoad load = LoadCalibration(s.Calibration, path.string(), type, role);
    CalibrationMessage message = LoadMessage(load, role);
    // The planes are compared with the reopened source's frame size, so the source must be
    // reopened before this runs.
    const bool fits = load.Usable() && PlanesMatch(dark ? s.Calibration.dark : s.Calibration.flat,
                                                   s.Geometry.FrameWidth, s.Geometry.FrameHeight);
    // A usable file of the wrong size replaces the load message with the size message.
    if (load.Usable() && !fits) message = SizeMismatchMessage(role);
    // An empty title means the load has nothing to report.
    if (!message.title.empty())
      NewMessagedlg(c.ui, message.title, message.text, "", false, mbOK, MsgKind::Warning);
    if (!fits) continue;
    // A dark frame is switched on for both alignment and stacking; a flat field only for stacking.
    if (dark)
      c.align.Controls.Usedarkframe_Checked = c.stack.Usedarkframe_Checked = true;
    else
      c.stack.UseFlatfield_Checked = true;
  }
}

// Reference spectrum, stack and wavelets as far as the saved status had come. Returns "" or
// why the stack could not be rebuilt (the user has been told).
Status Rebuild(ChainParts& c, const ProjectData& d) {
  Session& s = c.session;
  AlignState& a = c.align;
  // Feature, optimizer and reference state are cleared so the reference spectrum is built anew
  // from the loaded frame.
  a.FeatureChosen = false;
  a.OptimizerPasses = 0;
  c.optimizerState.ReferenceMade = false;
  // A frame that cannot be read has been reported; the rebuild goes on as before.
  static_cast<void>(ReadFrame(s, c.ui, a.FeatureFrame));
  // The box size is chosen from the restored FFT setting after the feature frame (the stored
  // RefFrame) has been read.
  ChooseBoxSize(s, c.settings, a, c.ui, c.settings.FFTsizeGroup_ItemIndex);
  // A project saved before alignment gets only the box size.
  if (s.Progress.Status == ProgStatus::Nothing) return "";
  if (s.Progress.Status == ProgStatus::Aligned) a.Controls.ShowGraphbox_Checked = true;
  s.Progress.Step = WorkflowStep::FeatureSet;
  a.ZeroTracking();
  // The box corner lies half the FFT size from the centre: centre 200 with a 128 box gives 136.
  a.AlignBoxLeft = s.Geometry.AlignCentreX - s.Geometry.FFTSize / 2;
  a.AlignBoxTop = s.Geometry.AlignCentreY - s.Geometry.FFTSize / 2;
  CalculateReferenceFFT(s, c.settings, a);
  a.FeatureChosen = true;
  // Below Stacked the sliders and wavelets keep their current values.
  if (s.Progress.Status < ProgStatus::Stacked) return "";

  c.stack.StackSlider_Value = d.StackSlider;
  c.stack.differencecutslider_Value = d.StackDifSlider;
  c.ranking.StackPosition = c.ranking.PreviewPosition = d.StackSlider;
  if (d.HasWavelets) {
    WaveletControls& w = c.waveletControls;
    std::copy(d.Wavelets.Layers.begin(), d.Wavelets.Layers.end(), w.Layerslider.begin());
    w.LevelStep = d.Wavelets.LevelStep;
    w.Multiplicant = d.Wavelets.Multiplicant;
    w.Waveletscheme = d.Wavelets.Waveletscheme;
    w.ContrastSlider = d.Wavelets.Contrast;
    w.BrightnessSlider = d.Wavelets.Brightness;
  }
  // Only status 4 rebuilds the stack; status 3 restores sliders and wavelets alone.
  if (d.ProgStatus < 4) return "";
  // The chain stacks every rank up to the slider maximum: the saved stack slider is that.
  const int maximum = c.ranking.SliderMaximum;
  // The slider maximum is swapped for the run and put back whether or not the stack succeeds.
  c.ranking.SliderMaximum = d.StackSlider;
  const ChainStatus status = StackAndProcess(c);
  c.ranking.SliderMaximum = maximum;
  if (status == ChainStatus::Completed) return "";
  // On failure the session status falls back to Optimized and the reason is returned; the rest of
  // the load still stands.
  s.Progress.Status = ProgStatus::Optimized;
  return "the stack of the project could not be rebuilt";
}

}  // namespace

Status LoadProjectClick(ChainParts& c, const std::string& path, int* activePage) {
  Session& s = c.session;
  UiPort& ui = c.ui;
  // No message here: a running chain just refuses the load.
  if (s.Run.Busy()) return "a run is in progress";
  std::string extension = fs::path(path).extension().string();
  // Lower-casing lets ".KFL" open a frame list too.
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  if (extension == ".kfl")
    return LoadFramelist(s, c.settings, ui, path) ? "" : "the frame list was not opened";

  // Everything is read and checked before the session is touched.
  std::string text;
  // The file is read whole, up to kMaxProjectBytes, and parsed from memory.
  if (Status read = ReadWholeFile(path, text, kMaxProjectBytes); !read.ok())
    return Refuse(ui, read.reason());
  // An empty file or one without a final newline is taken as cut short and refused.
  if (text.empty() || text.back() != '\n')
    return Refuse(ui, path + ": the project file is cut short");
  IniFile ini(path);
  ini.Parse(text);
  ProjectData d;
  if (const Status read = ReadProject(ini, c.settings, d); !read.ok())
    return Refuse(ui, path + ": " + read.reason());
  std::vector<std::string> files;
  // FindSourceFiles has already shown its message, so its Status is returned unchanged.
  if (Status found = FindSourceFiles(ui, d, path, files); !found.ok()) return found;
  if (const Status checked = CheckAgainstSource(d, files); !checked.ok())
    return Refuse(ui, path + ": " + checked.reason());

  // Every check above left the session untouched; from here it is changed.
  ui.SetStatus(2, "Loading project");
  std::error_code ec;
  // The error code keeps a missing or locked points file from stopping the load.
  fs::remove(TemporaryPointsFile(), ec);  // points of another session
  if (!Reopen(c, d, files)) return "the source of the project could not be opened";
  s.Tables.RankedView = false;
  s.Progress.Status = static_cast<ProgStatus>(d.ProgStatus);
  s.Tables.IncludedCount = d.UsedFrames;
  c.align.FeatureFrame = d.RefFrame;
  ApplyPoints(c, d);
  s.Stack.ShiftMaxX = d.StackX;
  s.Stack.ShiftMaxY = d.StackY;
  c.stack.Resampled_Checked = c.ranking.Resampled_Checked = d.Resampled;
  c.stack.ResampleSpin_Value = d.ResampleValue;
  c.align.Controls.interlaced_Checked = c.stack.interlaced_Checked = !d.Interlaced.empty();
  // The slider spans every frame index: 500 frames give a maximum of 499.
  c.ranking.SliderMaximum = d.FrameCount - 1;
  c.ranking.PreviewPosition = d.RefFrame;
  // Zero used frames still gives a last stack position of 0, never -1.
  c.ranking.StackListLast = std::max(d.UsedFrames - 1, 0);
  // Frames come after the points and counts, calibration after the reopen that sets the frame
  // size, and the rebuild last, since it uses the centre, status and sliders set before it.
  ApplyFrames(c, d);
  ApplyCalibration(c, d);
  Status rebuilt = Rebuild(c, d);
  // The page limit comes from the saved status and page, not from a status the rebuild may have
  // lowered.
  s.Progress.PageLimit = ProjectPageLimit(d.ProgStatus, d.ActivePage);
  s.Source.SingleImage = s.Tables.IncludedCount == 1;
  ui.SetStatus(2, "");
  if (activePage) *activePage = d.ActivePage;
  // A failed rebuild's reason is returned while the loaded project stays applied.
  return rebuilt;
}

}  // namespace kalvinor
