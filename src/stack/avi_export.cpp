// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/avi_export.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/atomic_file.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "output/overwrite_question.h"
#include "stack/frame_loop.h"
#include "stack/stack_engine.h"
#include "stack/stack_selection.h"

namespace kalvinor {

namespace {

// Shown both when the registered list is empty and when the integrated video can form no group at
// all.
constexpr const char* kEmptyText = "No avi written, zero frames to stack";
// A difference cut of 1000 thousandths of the largest difference keeps every frame.
constexpr int kEveryDifference = 1000;

// The frames a video draws on: ranks 0..lastRank that are not excluded, in frame order.
std::vector<int> ListedFrames(const Session& s, int lastRank) {
  // The difference cut is set to keep every frame, so only the rank limit and the frames'
  // exclusions decide which frames are listed.
  return BuildStackList(s, lastRank, kEveryDifference);
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Raised while the registered video reads frames, so no other long loop starts meanwhile.
class LoopFlag {
 public:
  // The flag is raised on construction and lowered by the destructor, so it drops on every way out
  // of the write body, early returns included. Copying is deleted so that no second object can
  // lower the flag while the first still holds it.
  explicit LoopFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~LoopFlag() { flag_ = false; }
  LoopFlag(const LoopFlag&) = delete;
  LoopFlag& operator=(const LoopFlag&) = delete;

 private:
  bool& flag_;
};

// The user's exclusions, put back however the integrated video ends.
class ExclusionsKept {
 public:
  // Saves each frame's Ex in table order. The destructor writes them back by the same index, which
  // relies on the table keeping its size meanwhile.
  explicit ExclusionsKept(FrameTable& frames) : frames_(frames) {
    for (const FrameRecord& record : frames_) saved_.push_back(record.Ex);
  }
  ~ExclusionsKept() {
    for (size_t f = 0; f < saved_.size(); ++f) frames_[f].Ex = saved_[f];
  }
  ExclusionsKept(const ExclusionsKept&) = delete;
  ExclusionsKept& operator=(const ExclusionsKept&) = delete;

  // Every frame but the group's is left out of the next stack.
  void KeepOnly(const std::vector<int>& list, const FrameGroup& group) {
    // Group bounds are positions in `list`, not frame numbers. For list {3, 7, 9, 12} and group
    // {1, 2}, only frames 7 and 9 stay included.
    for (FrameRecord& record : frames_) record.Ex = true;
    for (int p = group.first; p <= group.last; ++p) frames_[list[p]].Ex = false;
  }

 private:
  FrameTable& frames_;
  std::vector<bool> saved_;
};

// Everything but the progress of each group's stack reaches the window: its bar follows the
// video frames instead.
class GroupProgressUi : public UiPort {
 public:
  explicit GroupProgressUi(UiPort& ui) : ui_(ui) {}
  MessageAnswer Ask(const Message& message) override { return ui_.Ask(message); }
  void SetStatus(int panel, const std::string& text) override { ui_.SetStatus(panel, text); }
  void SetCaption(const std::string& caption) override { ui_.SetCaption(caption); }
  // Dropped so that each group's stack cannot move the bar. The outer loop drives the bar through
  // the wrapped port directly.
  void SetProgress(int, int) override {}
  void ShowMemoryUsed(long megabytes) override { ui_.ShowMemoryUsed(megabytes); }
  bool ProcessMessages() override { return ui_.ProcessMessages(); }

 private:
  UiPort& ui_;
};

// Writes path under a temporary name that `body` fills; the body's own failures come back as
// they are (their texts are the user's), the file system's with the path.
Status WriteAvi(const std::string& path, const std::function<Status(std::FILE*)>& body) {
  // `created` tells a failure to open the temporary file (the body never ran) from a failure of
  // the body or of the final rename. Only the first gets the "Failed to create" prefix.
  Status inner;
  bool created = false;
  const Status written = WriteFileAtomically(path, [&](std::FILE* file) {
    created = true;
    inner = body(file);
    return inner;
  });
  if (!created) return "Failed to create AVI file\n" + written.reason();
  // A body failure wins over the file system's status. A body that succeeded returns whatever the
  // atomic write reports.
  return inner.ok() ? written : inner;
}

// What the run came to: a file (whole, or the frames before a cancel), none after a cancel
// before the first frame, or a failure.
void Conclude(const Status& written, bool cancelled, UiPort& ui, AviExportResult& result) {
  // A cancel after some frames still leaves a good file, so it counts as Cancelled while keeping
  // its frame count.
  if (written.ok()) {
    result.status = cancelled ? AviExportStatus::Cancelled : AviExportStatus::Written;
    ui.SetStatus(3, "Avi written");
    return;
  }
  // On any failure no file is kept, so no frames count as written. A failure that came from a
  // cancel carries no reason.
  result.written = 0;
  if (cancelled) {
    result.status = AviExportStatus::Cancelled;
  } else {
    result.status = AviExportStatus::Failed;
    result.reason = written;
  }
}

bool Ready(const Session& s, AviExportResult& result) {
  // Requires an idle run, an open reader and a known frame width. Otherwise the result keeps its
  // default status with this reason.
  if (!s.Run.Busy() && s.Source.Reader && s.Geometry.FrameWidth > 0) return true;
  result.reason = "no source is ready to be written as a video";
  return false;
}

}  // namespace

Status PlanRegisteredCut(const FrameTable& frames, const std::vector<int>& list,
                         const FrameGeometry& g, int area, RegisteredCut& cut) {
  const int fw = g.FrameWidth, fh = g.FrameHeight;
  // A square of FFTSize sides centred on the alignment centre.
  if (area == kFeatureBoxArea) {
    cut = {g.FFTSize, g.FFTSize, g.AlignCentreX - g.FFTSize / 2, g.AlignCentreY - g.FFTSize / 2};
  } else {
    int minX = fw, maxX = 0, minY = fh, maxY = 0;
    for (int frame : list) {
      const AlignEntry& e = frames[static_cast<size_t>(frame)].Entries[0];
      minX = std::min(minX, e.X);
      maxX = std::max(maxX, e.X);
      minY = std::min(minY, e.Y);
      maxY = std::max(maxY, e.Y);
    }
    // The area every frame shares, from the spread of the frames' own shifts. With fw 640 and X
    // from −3 to 5, the width is 632 and offsetX is 3. A frame at X −3 is then cut from column 0,
    // and one at X 5 from column 8 to 639.
    cut = {fw + minX - maxX, fh + minY - maxY, -minX, -minY};
  }
  // Width or height drops below 1 when the shifts spread over the whole frame, or when FFTSize is
  // below 1.
  if (cut.width < 1 || cut.height < 1)
    return "no AVI written: the frames move so far that they share no area (" +
           SizeText(cut.width, cut.height) + " of " + SizeText(fw, fh) + " pixels)";
  return {};
}

void CutFrame(const Bitmap24& frame, int left, int top, Bitmap24& out) {
  // Clearing first leaves black wherever the cut reaches past the frame. The clamped x0..x1 and
  // y0..y1 keep every copy inside both bitmaps, and the loop copies nothing when the columns do
  // not overlap.
  out.Fill(0);
  const int x0 = std::max(left, 0), x1 = std::min(left + out.Width(), frame.Width());
  const int y0 = std::max(top, 0), y1 = std::min(top + out.Height(), frame.Height());
  for (int y = y0; x0 < x1 && y < y1; ++y)
    std::memcpy(out.Row(y - top) + 3 * (x0 - left), frame.Row(y) + 3 * x0,
                3 * static_cast<size_t>(x1 - x0));
}

std::vector<FrameGroup> IntegrationGroups(int listed, int size, int method) {
  std::vector<FrameGroup> groups;
  if (size < 1) return groups;
  // Sliding windows that step by one and are only ever full: 5 listed frames with size 3 give
  // {0,2}, {1,3}, {2,4}. With fewer listed frames than the size, there are none.
  if (method == kRunningAverage) {
    for (int first = 0; first + size <= listed; ++first)
      groups.push_back({first, first + size - 1});
  } else {
    // Back-to-back blocks whose last one may be short: 5 listed frames with size 3 give {0,2} and
    // {3,4}.
    for (int first = 0; first < listed; first += size)
      groups.push_back({first, std::min(first + size, listed) - 1});
  }
  return groups;
}

AviExportResult WriteRegisteredAvi(Session& s, UiPort& ui, const AviExportRequest& request) {
  AviExportResult result;
  if (!Ready(s, result)) return result;
  ui.SetStatus(3, "Writing AVI");
  const std::vector<int> list = ListedFrames(s, request.lastRank);
  result.listed = static_cast<int>(list.size());
  if (list.empty()) {
    NewMessagedlg(ui, "Empty AVI file", kEmptyText, "", false, mbOK, MsgKind::Error);
    result.status = AviExportStatus::Empty;
    return result;
  }
  RegisteredCut cut;
  if (Status planned = PlanRegisteredCut(s.Tables.Frames, list, s.Geometry, request.area, cut);
      !planned.ok()) {
    result.reason = planned;
    return result;
  }
  if (!ConfirmOverwrite(ui, request.path, " Переписать файл?         ", request.askOverwrite)) {
    result.status = AviExportStatus::Declined;
    return result;
  }
  result.width = cut.width;
  result.height = cut.height;
  // A bitmap of its own: the stack image stays what the last stack made.
  Bitmap24 video(cut.width, cut.height);
  std::string frameError;
  bool cancelled = false;
  int done = 0;
  const int total = result.listed;
  // Cleared first so that a request left from an earlier loop cannot end this one at its first
  // frame.
  s.Run.CancelRequested = false;
  Status written;
  {
    LoopFlag busy(s.Run.StackingActive);
    written = WriteAvi(request.path, [&](std::FILE* file) -> Status {
      AviWriter avi(file, request.limits);
      if (Status started = avi.Start(cut.width, cut.height); !started.ok()) return started;
      Status added;
      VisitFrames(
          s, ui, list,
          [&](int frame, const FrameResult& read) {
            // Counts every visited frame, skipped ones too. A true from ProcessMessages is taken
            // as a cancel request.
            ui.SetProgress(done++, total);
            if (ui.ProcessMessages()) s.Run.CancelRequested = true;
            if (s.Run.CancelRequested) {
              cancelled = true;
              return false;
            }
            // A frame of another size is skipped and the visit goes on. Only the first such frame
            // is described, and that text is shown as a warning once a file was written.
            if (read.width != s.Geometry.FrameWidth || read.height != s.Geometry.FrameHeight) {
              if (frameError.empty())
                frameError = "frame " + std::to_string(frame) + " is " +
                             SizeText(read.width, read.height) + ", the source " +
                             SizeText(s.Geometry.FrameWidth, s.Geometry.FrameHeight);
              return true;
            }
            const AlignEntry& e = s.Tables.Frames[frame].Entries[0];
            // The frame's own shift plus the cut's offset gives the source position of the video's
            // top-left pixel.
            CutFrame(s.Frame.WorkingBitmap, e.X + cut.offsetX, e.Y + cut.offsetY, video);
            added = avi.Add(video);
            // A failed Add stops the visit, and its status is returned just after.
            return added.ok();
          },
          frameError);
      if (!added.ok()) return added;
      result.written = avi.Frames();
      // With no frame written, a failing status is returned so that no empty file is kept.
      // Conclude then reports Cancelled or Failed.
      if (avi.Frames() == 0)
        return cancelled ? "cancelled" : frameError.empty() ? "no frame could be read" : frameError;
      return avi.Finish();
    });
  }
  // Cleared again so the next long loop does not start already cancelled.
  s.Run.CancelRequested = false;
  ui.SetProgress(total, total);
  Conclude(written, cancelled, ui, result);
  if (written.ok() && !frameError.empty())
    NewMessagedlg(ui, "Frame error", frameError, "", false, mbOK, MsgKind::Warning);
  return result;
}

AviExportResult WriteIntegratedAvi(Session& s, const FormSettings& settings,
                                   const StackOptions& options, std::span<const AlignPoint> points,
                                   UiPort& ui, const AviExportRequest& request) {
  AviExportResult result;
  if (!Ready(s, result)) return result;
  ui.SetStatus(3, "Writing AVI");
  const std::vector<int> list = ListedFrames(s, request.lastRank);
  result.listed = static_cast<int>(list.size());
  const std::vector<FrameGroup> groups =
      IntegrationGroups(result.listed, request.groupSize, request.method);
  if (groups.empty()) {
    NewMessagedlg(ui, "Empty Avi File", kEmptyText, "", false, mbOK, MsgKind::Warning);
    result.status = AviExportStatus::Empty;
    return result;
  }
  if (!ConfirmOverwrite(ui, request.path, " overwrite existing file ?", request.askOverwrite,
                        "File exists")) {
    result.status = AviExportStatus::Declined;
    return result;
  }
  StackOptions group = options;
  // The rank limit matches the list, and every difference is kept, so each stack takes exactly the
  // frames that KeepOnly leaves included.
  group.StackSlider_Value = request.lastRank;
  group.differencecutslider_Value = kEveryDifference;
  group.IntegratingAvi = true;
  group.Expandstack_Checked = false;  // an expanded canvas would differ from group to group
  group.SigmaEvents.record = false;   // the event file belongs to the user's own stacks
  // The counter runs to the number of windows, or to the last group's number.
  const int shownTotal =
      static_cast<int>(groups.size()) - (request.method == kRunningAverage ? 0 : 1);
  const int count = static_cast<int>(groups.size());
  GroupProgressUi stackUi(ui);
  bool cancelled = false;
  const Status written = WriteAvi(request.path, [&](std::FILE* file) -> Status {
    AviWriter avi(file, request.limits);
    // Constructed inside the body, so the user's exclusions come back when the body returns, on
    // every path.
    ExclusionsKept exclusions(s.Tables.Frames);
    for (int g = 0; g < count; ++g) {
      ui.SetProgress(g, count);
      exclusions.KeepOnly(list, groups[g]);
      // Each group is a full stack, run through stackUi. The session's stack image afterwards
      // holds the last group's stack.
      const StackResult stacked = StackButtonClick(s, settings, group, stackUi, {}, points);
      if (stacked.status == StackStatus::Cancelled) {
        cancelled = true;
        break;
      }
      if (stacked.status != StackStatus::Completed)
        return "the stack of video frame " + std::to_string(g) + " did not complete";
      // The first completed stack fixes the video's size. Start is called only once.
      if (g == 0) {
        if (Status started = avi.Start(stacked.width, stacked.height); !started.ok())
          return started;
        result.width = stacked.width;
        result.height = stacked.height;
      }
      ui.SetStatus(2, "Writing frame " + std::to_string(g) + "/" + std::to_string(shownTotal));
      if (Status added = avi.Add(s.Stack.Stackimage); !added.ok()) return added;
    }
    result.written = avi.Frames();
    // Only reached when the very first group was cancelled.
    if (avi.Frames() == 0) return "cancelled";
    return avi.Finish();
  });
  ui.SetProgress(count, count);
  Conclude(written, cancelled, ui, result);
  return result;
}

}  // namespace kalvinor
