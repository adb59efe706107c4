// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/load_source.h"

#include <algorithm>
#include <filesystem>

#include "common/form_settings.h"
#include "common/source_caption.h"
#include "common/registry_store.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/avi_reader.h"
#include "input/debayer_controls.h"
#include "input/open_source.h"
#include "input/preview.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace fs = std::filesystem;

namespace {

// Error-kind message with only an OK button and no checkbox.
void Fail(UiPort& ui, const std::string& title, const std::string& text) {
  NewMessagedlg(ui, title, text, "", false, mbOK, MsgKind::Error);
}

// The stretch question of FITS, TIFF and SER sources, unless the settings answer it.
bool AskStretch(FormSettings& settings, UiPort& ui, const char* title) {
  // One setting serves FITS, TIFF and SER: index 1 always stretches, 2 never does, and any other
  // index asks each time.
  if (settings.Fittifstretch_ItemIndex == 1) return true;
  if (settings.Fittifstretch_ItemIndex == 2) return false;
  bool dontAsk = false;
  const int answer = NewMessagedlg(ui, title, "Stretch intensity-levels ",
                                   "Make my choice the default for TIF/FITS", true, mbYes | mbNo,
                                   MsgKind::Confirmation, &dontAsk);
  // With the checkbox ticked, the answer is stored as index 1 or 2, so the next call for any of
  // the three formats returns without asking.
  if (dontAsk) settings.Fittifstretch_ItemIndex = answer == mrYes ? 1 : 2;
  return answer == mrYes;
}

// Must run after frame 0 has been read, since colourimage samples the working bitmap.
void DecideColour(Session& s, FormSettings& settings, UiPort& ui, SourceOrigin origin) {
  const bool colour = colourimage(s.Frame.WorkingBitmap);
  if (settings.AutoDetectColour_Checked) {
    // Under auto-detect only the open dialog overwrites the colour choice; a drop or a list keeps
    // the current one.
    if (origin == SourceOrigin::Dialog) settings.Colourstack_Checked = colour;
    return;
  }
  if (colour == settings.Colourstack_Checked) return;
  // The open dialog asks in the window's language, a drop in English.
  struct Question {
    const char* title;
    const char* text;
    const char* checkText;
  };
  static const Question kQuestions[2][2] = {
      {{"Ахтунг!  ", "Кадр кажется ч/б, работать в ч/б?      ",
        "Больше не спрашивать, автоматич. определить  "},
       {"Ахтунг!    ", "Кадр кажется цветной, работать в цвете?         ",
        "Больше не спрашивать, автоматич. определить  "}},
      {{"B/W image", "Image seems to be B/W, process in B/W ?",
        "Do not ask this again, autodetect colour/B-W "},
       {"Colourimage", "Image seems to be in colour, process in colour ?",
        "Do not ask this again, autodetect colour/B-W "}},
  };
  // Row 0 holds the dialog's questions and row 1 those for drops and lists; the column is the
  // detected colour, e.g. a grey frame that was dropped picks the English B/W question.
  const Question& q = kQuestions[origin == SourceOrigin::Dialog ? 0 : 1][colour ? 1 : 0];
  bool dontAsk = false;
  const int answer = NewMessagedlg(ui, q.title, q.text, q.checkText, true, mbYes | mbNo,
                                   MsgKind::Information, &dontAsk);
  // A No leaves both settings as they were, so the same question comes back on the next load.
  if (answer != mrYes) return;
  settings.Colourstack_Checked = colour;
  settings.AutoDetectColour_Checked = dontAsk;
}

}  // namespace

bool LoadSource(Session& s, FormSettings& settings, UiPort& ui,
                const std::vector<std::string>& files, SourceOrigin origin,
                RegistryStore* registry) {
  // Reset comes first, so on every failure below the session holds no source.
  s.ResetForNewSource();
  if (files.empty()) return false;
  for (const std::string& file : files) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception; one bad file aborts the whole load.
    if (!fs::is_regular_file(file, ec)) {
      Fail(ui, "Missing file", "non existing file :" + file);
      return false;
    }
  }
  const bool list = origin == SourceOrigin::FrameList;
  // A list takes its type from its last line, the other origins from the first file; a list whose
  // type is AVI or unknown is read as BMP.
  std::string type = SourceTypeOf(list ? files.back() : files.front());
  if (list && type != "JPG" && type != "FIT" && type != "TIF" && type != "SER" && type != "PNG")
    type = "BMP";
  InputKind kind;
  if (!InputTypeFromName(type, kind)) {
    Fail(ui, "Warning",
         origin == SourceOrigin::Drop ? "USed File-format not available for drag&drop"
                                      : "Unknown file type: " + files.front());
    return false;
  }
  if (origin == SourceOrigin::Drop && kind == InputKind::AVI) {
    NewMessagedlg(ui, "Warning", "USed File-format not available for drag&drop", "", false, mbOK,
                  MsgKind::Warning);
    return false;
  }
  // A drop takes only the files of the first one's type; a list keeps every line.
  std::vector<std::string> chosen;
  for (const std::string& file : files)
    if (list || SourceTypeOf(file) == type) chosen.push_back(file);

  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader(chosen, reader); !opened.ok()) {
    Fail(ui, "File error", opened.reason());
    return false;
  }
  const SourceInfo info = reader->Info();
  s.Source.InputType = kind;
  s.Source.IsSequence = kind != InputKind::AVI;
  s.Source.HiBitAvi = kind == InputKind::AVI && info.bitsPerSample > 8;
  if (kind == InputKind::FIT) s.Source.FitsStretch = list || AskStretch(settings, ui, "Fit format");
  if (kind == InputKind::TIF) s.Source.TiffStretch = AskStretch(settings, ui, "Tiff format");
  // SER asks only when dropped; otherwise it stretches only when the setting is index 1.
  if (kind == InputKind::SER)
    s.Source.SerStretch = origin == SourceOrigin::Drop ? AskStretch(settings, ui, "Ser format")
                                                       : settings.Fittifstretch_ItemIndex == 1;

  int frames = info.frames;
  if (frames <= 0) {
    Fail(ui, "File error", files.front() + ": the source holds no frames");
    return false;
  }
  // After a warning the count is capped to kMaxFrames, and loading goes on with the first frames.
  if (frames > kMaxFrames) {
    NewMessagedlg(ui, "Too many frames", "Warning : maximum processing limit is 10000 frames ", "",
                  false, mbOK, MsgKind::Warning);
    frames = kMaxFrames;
  }
  // Reader and FrameCount must be in place before ReadFrame below, which refuses a session without
  // a reader or a frame number outside FrameCount.
  s.Source.Reader = std::move(reader);
  s.Source.FrameCount = frames;
  if (kind == InputKind::SER) {
    s.Source.SerFileName = chosen.front();
    // SerFrameCount keeps the uncapped header count, while FrameCount above may be cut.
    s.Source.SerFrameCount = info.frames;
    for (int i = 0; i < frames; ++i) s.Source.FrameFileNames[i] = "Frame " + std::to_string(i);
  } else if (kind == InputKind::AVI) {
    // The cast holds because an AVI kind only gets here from the dialog, where both the kind and
    // OpenFrameReader go by the first file's type.
    for (const AviSectionInfo& section : static_cast<AviReader&>(*s.Source.Reader).Sections()) {
      if (static_cast<int>(s.Source.AviSections.size()) == kMaxAviSections) break;
      s.Source.AviSections.push_back({fs::absolute(section.fileName).string(), section.frameCount,
                                      section.firstFrame, section.lastFrame});
    }
    s.Source.AviSectionLast = static_cast<int>(s.Source.AviSections.size()) - 1;
  } else {
    // Names stop at whichever is smaller, the capped frame count or the number of chosen files.
    for (int i = 0; i < frames && i < static_cast<int>(chosen.size()); ++i)
      s.Source.FrameFileNames[i] = chosen[i];
  }

  // The colour of a SER file is in its header; a grey AVI stream takes the debayer controls.
  if (kind == InputKind::SER) TakeSerColour(s, settings, ui);
  if (kind == InputKind::AVI) ApplyDebayerControls(s, settings, ui);

  FrameResult first;
  // The read is quiet, so the failure is shown once under the File error title; the reset then
  // drops the reader just installed.
  if (Status read = ReadFrame(s, ui, 0, &first, true); !read.ok()) {
    Fail(ui, "File error", read.reason());
    s.ResetForNewSource();
    return false;
  }
  // A reader that reports a size of 0 falls back to the size frame 0 was delivered at.
  s.Source.SourceWidth = info.width > 0 ? info.width : first.width;
  s.Source.SourceHeight = info.height > 0 ? info.height : first.height;
  // Oversized frames only warn: the geometry below is clamped to kMaxFrameSize and loading goes
  // on.
  if (s.Source.SourceWidth > kMaxFrameSize || s.Source.SourceHeight > kMaxFrameSize) {
    if (origin == SourceOrigin::Drop)
      Fail(ui, "Frame size error", "Bitmap too large  !!!!");
    else
      NewMessagedlg(ui, "File warning", "AVI or BMP frames too large (max 4096x4096 !!!", "", false,
                    mbOK, MsgKind::Warning);
  }
  s.Geometry.FrameWidth = s.Geometry.ImageWidth = std::min(s.Source.SourceWidth, kMaxFrameSize);
  s.Geometry.FrameHeight = s.Geometry.ImageHeight = std::min(s.Source.SourceHeight, kMaxFrameSize);

  s.Source.SourceOpen = true;
  s.Progress.Step = WorkflowStep::SourceOpened;
  s.Source.AviFileName = fs::path(chosen.front()).filename().string();
  ui.SetCaption(SourceCaption(s.Source, fs::absolute(chosen.front()).string(), false));
  // Facts the reader noticed (a corrected byte order, a cut frame count) belong beside them.
  ui.SetStatus(3, FramesStatusText(frames, s.Geometry.ImageWidth, s.Geometry.ImageHeight) +
                      (info.note.empty() ? "" : "  " + info.note));
  s.SetupImageData(s.Geometry.ImageWidth, s.Geometry.ImageHeight);
  // Every frame starts included; the single-image case below raises FrameCount to 2 but leaves
  // this count.
  s.Tables.IncludedCount = frames;
  // Without a registry store nothing is remembered; otherwise the type and the first file's folder
  // are saved.
  if (registry) {
    registry->Write("Files", "Lasttype", type);
    registry->Write("Files", "Dir", fs::absolute(chosen.front()).parent_path().string());
  }
  // SER colour was settled by TakeSerColour above, so this question never appears for it.
  if (kind != InputKind::SER) DecideColour(s, settings, ui, origin);

  // One still image skips alignment: it serves as two identical frames for the stack.
  if (chosen.size() == 1 && s.Source.IsSequence && kind != InputKind::SER && !list) {
    // While SingleImage is set, ReadFrame maps every n to frame 0, so both frames are the same
    // image; both ranks point at frame 0 with quality 1.0. The align centre is the image middle,
    // e.g. 1280 × 960 gives 640, 480.
    s.Source.SingleImage = true;
    s.Progress.Step = WorkflowStep::LimitSet;
    s.Geometry.AlignCentreX = s.Geometry.ImageWidth / 2;
    s.Geometry.AlignCentreY = s.Geometry.ImageHeight / 2;
    s.Source.FrameFileNames[1] = s.Source.FrameFileNames[0];
    s.Source.FrameCount = 2;
    s.Tables.Ranks[0] = {0, 1.0f, 1.0f};
    s.Tables.Ranks[1] = {0, 1.0f, 1.0f};
  }
  return true;
}

}  // namespace kalvinor
