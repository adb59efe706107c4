// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/align_all.h"

#include <algorithm>

#include "align/alignment_feature.h"
#include "align/quality_estimator.h"
#include "calibrate/calibration_files.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/avi_reader.h"
#include "input/frame_read_ahead.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

// What registration talks to in an unattended run: the misalignment prompt is answered
// Ignore (the frame leaves the selection and keeps its shift), everything else passes through.
class UnattendedPort : public UiPort {
 public:
  explicit UnattendedPort(UiPort& inner) : inner_(inner) {}
  MessageAnswer Ask(const Message& message) override {
    // Any message that offers an Ignore button is answered Ignore at once. Messages without one
    // reach the wrapped window unchanged.
    if (message.buttons & mbIgnore) return {mrIgnore, false};
    return inner_.Ask(message);
  }
  void SetStatus(int panel, const std::string& text) override { inner_.SetStatus(panel, text); }
  void SetCaption(const std::string& caption) override { inner_.SetCaption(caption); }
  void SetProgress(int position, int maximum) override { inner_.SetProgress(position, maximum); }
  bool ProcessMessages() override { return inner_.ProcessMessages(); }

 private:
  UiPort& inner_;
};

// Only an AVI input is cast. Any other input type gives null, which sends RunFrom to the
// still-frame loop.
AviReader* AviSource(Session& s) {
  return s.Source.InputType == InputKind::AVI ? dynamic_cast<AviReader*>(s.Source.Reader.get())
                                              : nullptr;
}

}  // namespace

AlignAllRun::AlignAllRun(Session& session, FormSettings& settings, AlignState& align,
                         RankingState& ranking, UiPort& ui, AlignAllHooks hooks)
    : s_(session),
      f_(settings),
      align_(align),
      ranking_(ranking),
      window_(ui),
      hooks_(std::move(hooks)),
      unattended_(session.Run.CommandLineRun) {
  // Only unattended runs get a wrapper. Otherwise Port() falls back to the window itself.
  if (unattended_) port_ = std::make_unique<UnattendedPort>(ui);
}

AlignAllRun::~AlignAllRun() {
  // A run dropped while it waits for a click must not leave the session marked busy.
  if (waiting_) Stop(AlignRunStatus::Cancelled);
}

AlignRunStatus AlignAllRun::Alignallframes() {
  // A run is refused when no source is open, when a run is busy or waiting for a click, or when
  // the reference box size differs from the FFT size.
  if (!s_.Source.SourceOpen || !s_.Source.Reader || s_.Source.FrameCount <= 0 || s_.Run.Busy() ||
      align_.WaitingForClick || align_.ReferenceSize <= 0 ||
      align_.ReferenceSize != s_.Geometry.FFTSize)
    return AlignRunStatus::NotReady;
  // This clears the cancel and interrupt flags left by an earlier run, so the first Pump does not
  // stop at once.
  s_.Run.CancelRequested = false;
  align_.UserInterrupt = align_.OffscreenWarned = false;
  s_.Tables.RankedView = false;
  align_.ZeroTracking();
  align_.OptimizerPasses = 0;
  align_.Controls.ShowFFTbox_Checked = false;
  // Nobody is there to click in an unattended run.
  if (unattended_) align_.ManualAlignMode = false;
  if (align_.ManualAlignMode)
    ShowInformation(window_, "Alignment", " Point at the alignmentfeature and left-click ");

  s_.Progress.Status = ProgStatus::FeatureChosen;
  // Frames past kMaxFrames are never registered. For example, 30 frames give maximum_ 29.
  maximum_ = std::min(s_.Source.FrameCount, kMaxFrames) - 1;
  // Every frame's first entry is reset before any frame is registered, so frames skipped later in
  // the run hold zeros instead of older results.
  for (FrameRecord& rec : s_.Tables.Frames) {
    AlignEntry& e = rec.Entries[0];
    e.X = e.Y = e.RegX = e.RegY = 0;
    e.Q = e.D = 0;
    rec.Entries[0].XF = rec.Entries[0].YF = rec.FramePeak = 0;
    rec.Improvement = 100;
  }
  std::fill(s_.Tables.Ranks.begin(), s_.Tables.Ranks.end(), RankEntry{});

  // The readers pass a raw dark of another size by without a word: say it here, once.
  if ((align_.Controls.Usedarkframe_Checked || s_.Calibration.Rawdark_Checked) &&
      !PlanesMatch(s_.Calibration.dark, s_.Geometry.FrameWidth, s_.Geometry.FrameHeight)) {
    const CalibrationMessage m = SizeMismatchMessage(CalibrationRole::Dark);
    NewMessagedlg(window_, m.title, m.text, "", false, mbOK, MsgKind::Warning);
    align_.Controls.Usedarkframe_Checked = false;
  }

  quality_ =
      std::make_unique<QualityStep>(QualitySettingsFromForm(f_, align_.Controls, s_), Port());
  // The estimator must be ready before any frame is read. If it fails here, the run ends as Failed
  // with the session flags reset.
  if (!quality_->Prepare()) return Stop(AlignRunStatus::Failed);

  align_.LastPeak = 0;
  align_.BestQuality = 0;
  align_.BestQualityFrame = 0;
  align_.NextAviSequence = false;
  // This is the box's top-left corner, with the box centred on the alignment centre. A centre x of
  // 400 with FFT size 128 gives 336.
  align_.AlignBoxLeft = s_.Geometry.AlignCentreX - s_.Geometry.FFTSize / 2;
  align_.AlignBoxTop = s_.Geometry.AlignCentreY - s_.Geometry.FFTSize / 2;
  window_.SetStatus(3, "Alignment processing");
  s_.Run.AligningActive = true;
  // Progress is posted about every 25th of the run. With maximum_ 1001 the step is 40, and with
  // maximum_ 26 or less it is 1.
  progressStep_ = std::max(1, (maximum_ - 1) / 25);
  frame_ = field_ = attempt_ = 0;
  waiting_ = sizeWarned_ = readWarned_ = droppedFound_ = false;
  section_ = -1;
  s_.Progress.Status = ProgStatus::Aligned;
  return RunFrom(0, std::nullopt);
}

AlignRunStatus AlignAllRun::ResumeAfterClick(const ClickPoint* click) {
  // Only a run suspended on a click can resume. The registration is finished with the click, or
  // with null when the user gave up the wait, and the loop picks up at that same frame.
  if (!waiting_) return AlignRunStatus::NotReady;
  waiting_ = false;
  return RunFrom(frame_, ResumeRegisterFrame(s_, f_, align_, Port(), quality_.get(), click));
}

AlignRunStatus AlignAllRun::RunFrom(int frame, std::optional<RegisterOutcome> resumed) {
  // A resumed registration first completes the frame it stopped on, including any further field or
  // realignment pass, before the frame loops run.
  if (resumed) {
    Step step = RegisterCurrent(resumed);
    if (step == Step::Next) step = AfterFrame();
    if (step == Step::Wait) {
      waiting_ = true;
      return AlignRunStatus::WaitingForClick;
    }
    if (step != Step::Next)
      return Stop(step == Step::Fail ? AlignRunStatus::Failed : AlignRunStatus::Cancelled);
    // frame_ is the frame just finished, so the loops restart from the one after it.
    frame = frame_ + 1;
  }
  return AviSource(s_) ? RunAvi(frame) : RunStills(frame);
}

bool AlignAllRun::Pump(int frame) {
  // The window's messages are pumped only on every tenth frame, and a true result from
  // ProcessMessages counts as a cancel request.
  if (frame % 10 == 0 && window_.ProcessMessages()) s_.Run.CancelRequested = true;
  // The halt button raised between frames: registration would pass over every further frame
  // without a word, so the run stops as the AVI loop does.
  return !s_.Run.CancelRequested && !align_.UserInterrupt;
}

void AlignAllRun::Progress(int frame) {
  // progressStep_ is at least 1, so this modulo never divides by zero.
  if (frame % progressStep_ == 0) window_.SetProgress(frame, maximum_);
}

void AlignAllRun::PrepareField(int field) {
  // Each field starts again from the frame as read, because deinterlacing is applied to the
  // working bitmap itself.
  s_.Frame.WorkingBitmap = raw_;
  s_.Run.InterlaceField = field;
  DeinterlaceField(s_.Frame.WorkingBitmap, field, align_.Controls.Interlacehoriz_Checked);
}

AlignAllRun::Step AlignAllRun::RegisterCurrent(std::optional<RegisterOutcome> resumed) {
  UiPort& port = Port();
  const bool interlaced = align_.Controls.interlaced_Checked;
  // The loop runs until the frame is done. A hand realignment registers once more, and an
  // interlaced frame registers field 0, then field 1. That makes at most four registrations per
  // frame.
  for (;;) {
    RegisterOutcome out;
    // A resumed outcome is used once and then cleared, so any further pass registers afresh.
    if (resumed) {
      out = *resumed;
      resumed.reset();
    } else {
      if (interlaced) PrepareField(field_);
      out = RegisterFrame(s_, f_, align_, port, quality_.get());
    }
    if (out.status == RegisterStatus::WaitingForClick) {
      // An unattended run does not suspend. It finishes the waiting registration at once with no
      // click.
      if (!unattended_) return Step::Wait;
      out = ResumeRegisterFrame(s_, f_, align_, port, quality_.get(), nullptr);
    }
    // An estimator failure fails the run even when the frame itself registered.
    if (quality_->Failed() || out.status == RegisterStatus::NotReady) return Step::Fail;
    if (out.status == RegisterStatus::Cancelled) return Step::Stop;
    // A frame realigned by hand is registered once more at the clicked position.
    if (out.status == RegisterStatus::Realign && attempt_ == 0) {
      attempt_ = 1;
      continue;
    }
    attempt_ = 0;
    if (interlaced && field_ == 0) {
      field_ = 1;
      continue;
    }
    field_ = 0;
    return Step::Next;
  }
}

AlignAllRun::Step AlignAllRun::AfterFrame() {
  // The hook may raise the cancel request, which ends the run after this frame.
  if (hooks_.frameDone) hooks_.frameDone(frame_);
  return s_.Run.CancelRequested ? Step::Stop : Step::Next;
}

AlignRunStatus AlignAllRun::RunStills(int first) {
  std::vector<int> frames, read;
  // Excluded frames are left out before reading, so the read-ahead fetches only the frames to
  // register. The frames and read lists stay index-aligned.
  for (int f = first; f <= maximum_; ++f) {
    if (s_.Tables.Frames[f].Ex) continue;
    frames.push_back(f);
    read.push_back(s_.Source.SingleImage ? 0 : f);  // a single still serves as every frame
  }
  FrameBuffers buffers{s_.Frame.WorkingBitmap, s_.Frame.HiBitFrame, s_.Frame.FloatFrame};
  FrameReadAhead ahead(*s_.Source.Reader, SessionReadOptions(s_), std::move(read));
  for (const int f : frames) {
    FrameRecord& rec = s_.Tables.Frames[f];
    if (!Pump(f)) return Stop(AlignRunStatus::Cancelled);
    Progress(f);
    frame_ = f;
    const std::optional<FrameReadAhead::Delivered> got = ahead.Next(buffers);
    // If the read-ahead runs dry before the list ends, the loop stops and the run still completes.
    if (!got) break;
    if (rec.Ex) continue;
    Step step = Step::Next;
    if (!got->status.ok()) {
      // An unreadable file leaves the selection; the user hears of the first one.
      if (!readWarned_)
        NewMessagedlg(window_, "Frame error", got->status.reason(), "", false, mbOK,
                      MsgKind::Error);
      // The unreadable frame is excluded with quality 0, and the run goes on with the next frame
      // rather than failing.
      readWarned_ = true;
      rec.Ex = true;
      rec.Entries[0].Q = 0;
    } else if (NoteFrameRead(s_, window_, f, got->result);
               got->result.width != s_.Geometry.FrameWidth ||
               got->result.height != s_.Geometry.FrameHeight) {
      // Compared with the frame size fixed when the source was opened (a resampled or expanded
      // stack may have enlarged the image since); one message per run, not one per frame.
      rec.Ex = rec.Dropped = true;
      rec.Entries[0].Q = 0;
      if (!sizeWarned_)
        NewMessagedlg(window_, "Ахтунг !!!      ",
                      s_.Source.FrameFileNames[f] + "." + "\r\n" +
                          "Файлы имеют разное разрешение, что не допустимо!!!        ",
                      "", false, mbOK, MsgKind::Warning);
      sizeWarned_ = true;
    } else {
      s_.Run.CurrentFrame = f;
      // The frame as read is kept so that PrepareField can restore it for the second interlace
      // field.
      if (align_.Controls.interlaced_Checked) raw_ = s_.Frame.WorkingBitmap;
      step = RegisterCurrent(std::nullopt);
    }
    // Any step other than Next ends the loop. A wait leaves frame_ on this frame for
    // ResumeAfterClick, and anything else stops the run.
    if (step == Step::Next) step = AfterFrame();
    if (step != Step::Next) return Conclude(step);
  }
  return Complete();
}

AlignRunStatus AlignAllRun::RunAvi(int first) {
  AviReader& reader = *AviSource(s_);
  // A resume after the last frame has nothing left to read, so it completes at once.
  if (first > maximum_) return Complete();
  std::vector<int> frames;
  for (const int f : AviRunFrames(reader, first))
    if (!s_.Tables.Frames[f].Ex) frames.push_back(f);
  FrameBuffers buffers{s_.Frame.WorkingBitmap, s_.Frame.HiBitFrame, s_.Frame.FloatFrame};
  FrameReadAhead ahead(reader, SessionReadOptions(s_), frames);
  for (const int frame : frames) {
    const std::optional<FrameReadAhead::Delivered> got = ahead.Next(buffers);
    if (!got) break;
    // Unlike the still loop, an unreadable AVI frame ends the whole run as Failed.
    if (!got->status.ok()) {
      NewMessagedlg(window_, "Frame error", got->status.reason(), "", false, mbOK, MsgKind::Error);
      return Stop(AlignRunStatus::Failed);
    }
    if (s_.Tables.Frames[frame].Ex) continue;
    NoteFrameRead(s_, window_, frame, got->result);
    droppedFound_ = droppedFound_ || got->result.dropped;
    // The next file of the source: its first frame asks for the feature again, measured
    // against a peak level the new file cannot undercut.
    const int section = reader.SectionOf(frame);
    // A change of file counts only after a first frame has been seen, since section_ starts at -1.
    if (section_ >= 0 && section != section_) {
      align_.LastPeak *= 2;
      align_.NextAviSequence = true;
      // Expandstack is switched on once the source turns out to span more than one file.
      ranking_.Expandstack_Checked = true;
    }
    section_ = section;
    if (!Pump(frame)) return Stop(AlignRunStatus::Cancelled);
    Progress(frame);
    // This shows the frame's one-based number: frame 0 shows 1.
    window_.SetStatus(2, "Кадров обработано:" + std::to_string(frame + 1));
    frame_ = frame;
    s_.Run.CurrentFrame = frame;
    if (align_.Controls.interlaced_Checked) raw_ = s_.Frame.WorkingBitmap;
    Step step = RegisterCurrent(std::nullopt);
    if (step == Step::Next) step = AfterFrame();
    if (step != Step::Next) return Conclude(step);
  }
  return Complete();
}

// This maps the step that ended a frame loop. Wait suspends the run with all its state kept for
// ResumeAfterClick, while Fail and Stop end it through Stop.
AlignRunStatus AlignAllRun::Conclude(Step step) {
  if (step == Step::Wait) {
    waiting_ = true;
    return AlignRunStatus::WaitingForClick;
  }
  if (step != Step::Next)
    return Stop(step == Step::Fail ? AlignRunStatus::Failed : AlignRunStatus::Cancelled);
  return Complete();
}

AlignRunStatus AlignAllRun::Stop(AlignRunStatus status) {
  // Every run flag is lowered, and the preview is restored from Image1 when it holds an image. The
  // window then returns to the alignment page with no status.
  waiting_ = false;
  align_.WaitingForClick = false;
  s_.Run.AligningActive = false;
  s_.Run.CancelRequested = false;
  if (!align_.Image1.Empty()) s_.Frame.WorkingBitmap = align_.Image1;
  s_.Progress.PageLimit = kAlignPage;
  s_.Progress.Status = ProgStatus::Nothing;
  return status;
}

AlignRunStatus AlignAllRun::Complete() {
  waiting_ = false;
  s_.Run.AligningActive = false;
  // This is set only by the AVI loop, when any frame that was read reported dropped frames.
  if (droppedFound_) {
    window_.SetCaption(std::string(s_.Source.HiBitAvi ? "Kalvinor processing HI-AVI: "
                                                      : "Kalvinor processing AVI: ") +
                       s_.Source.AviFileName + "dropped frames ");
  }
  // Brightness relative to the mean over the source.
  if (maximum_ > 0) {
    // Normalisation runs only with at least two frames. With a mean of 50, a frame of brightness
    // 75 gets 1.5.
    double sum = 0;
    for (int f = 0; f <= maximum_; ++f) sum += s_.Tables.Frames[f].FrameBrightness;
    double mean = sum / (maximum_ + 1);
    // A non-positive mean is replaced by a tiny value, which keeps the division below finite.
    if (mean <= 0) mean = 1e-20;
    for (int f = 0; f <= maximum_; ++f)
      s_.Tables.Frames[f].Entries[0].Brightness =
          static_cast<float>(s_.Tables.Frames[f].FrameBrightness / mean);
  }
  RankFrames(s_);
  // DiffTotal is a thousandth of the summed D values, and a resampled source uses 1 instead. For
  // example, a sum of 2500 gives 2.5, and a zero sum is raised to 1e-10.
  double sumD = 0;
  for (int f = 0; f <= maximum_; ++f) sumD += s_.Tables.Frames[f].Entries[0].D;
  if (ranking_.Resampled_Checked) sumD = 1;
  if (sumD == 0) sumD = 1e-10;
  ranking_.DiffTotal = 0.001 * sumD;

  // With no included frames, the slider maximum stays at 0 rather than -1.
  ranking_.SliderMaximum = std::max(s_.Tables.IncludedCount - 1, 0);
  ranking_.PreviewPosition = ThresholdRank(s_, f_.OptimizeQualitySpin_Value);
  window_.SetProgress(maximum_, maximum_);
  window_.SetStatus(2, "Initial alignment done");
  s_.Progress.Status = ProgStatus::Aligned;
  AutoprocessAfterAlign(s_, f_, ranking_, window_, hooks_.alignOptimizeStack);
  if (align_.ManualAlignMode) ShowInformation(window_, "Alignment", "Manual alignment finished");
  return AlignRunStatus::Completed;
}

}  // namespace kalvinor
