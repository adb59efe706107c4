// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/stack_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "align/prefilter.h"
#include "calibrate/calibration_files.h"
#include "calibrate/sigma_events.h"

#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/avi_reader.h"
#include "stack/accumulate.h"
#include "stack/fine_grid.h"
#include "stack/fixed_text.h"
#include "stack/frame_loop.h"
#include "stack/point_zones.h"
#include "stack/stack_finish.h"
#include "stack/stack_selection.h"
#include "stack/warp_accumulate.h"

namespace kalvinor {

namespace {

constexpr const char* kStackTitle = "Stacking";

// The first variant the options ask for that this version does not carry, or null.
const char* UnavailableVariant(const StackOptions& o) {
  // Interlaced stacking is the only variant checked here; every other combination of options
  // returns null.
  if (o.interlaced_Checked) return "Interlaced stacking";
  return nullptr;
}

// The finer grid the options ask for, if any. Sigma clipping runs on the frames' own grid (the
// user agreed to that).
std::optional<FineGrid> ChosenFineGrid(const StackOptions& o) {
  // Statistical (sigma clipping) switches off any finer grid even when drizzle or resampling is
  // ticked. Run asks SigmaAgreed before it gets here. With neither drizzle nor resampling ticked
  // there is no grid.
  if (o.Statistical_Checked || !(o.Drizzling_Checked || o.Resampled_Checked)) return std::nullopt;
  FineGrid grid;
  // Drizzle takes precedence when drizzle and resampling are both ticked.
  if (o.Drizzling_Checked) {
    grid.kind = FineGrid::Kind::Drizzle;
    grid.factor = std::clamp(o.Drizzlefact_Value, 1.0, 3.0);
    // Pixfrac arrives as a percentage, is clamped to 10..100 and then becomes a fraction: 150
    // gives 1.0 and 5 gives 0.1.
    grid.pixfrac = std::clamp(o.Pixfrac_Value, 10, 100) * 0.01;
  } else {
    grid.kind = FineGrid::Kind::Resample;
    grid.factor = std::clamp(o.ResampleSpin_Value, 1.0, 4.0);
    // The method item index is clamped to 0..3 before a filter is chosen for it, so an
    // out-of-range item still picks one of the four.
    grid.filter = FilterForMethodItem(std::clamp(o.ResampleMethod_ItemIndex, 0, 3));
  }
  return grid;
}

// The sub-pixel part of a shift as a finer grid takes it: a fraction beyond half a pixel would
// count a whole pixel twice.
float HeldFraction(float f) {
  // The whole pixel travels separately in X and Y, so only the fraction is held here: 0.7 becomes
  // 0.5 and -0.9 becomes -0.5.
  return std::clamp(f, -0.5f, 0.5f);
}

// One stack run: the state the frame loop shares, set up once before the first frame.
class StackRun {
 public:
  // Only collects the points and the mode. Nothing is shown to the user until Run.
  StackRun(Session& s, const FormSettings& f, const StackOptions& o, UiPort& ui,
           const StackHooks& hooks, std::span<const AlignPoint> points)
      : s_(s), f_(f), o_(o), ui_(ui), hooks_(hooks), points_(points) {
    // The enabled points with their entry numbers; several make a multi-point stack.
    for (size_t i = 0; i < points.size() && i + 1 < kAlignEntries; ++i)
      if (points[i].PointEnabled) {
        // Point i is entry i + 1 because entry 0 holds the frame's global shift. The loop bound
        // therefore keeps every entry number below kAlignEntries.
        warpPoints_.push_back(points[i]);
        warpEntries_.push_back(static_cast<int>(i) + 1);
      }
    // A single enabled point does not make a multi-point stack. Such a run stacks on entry 0 like
    // a stack without points.
    multiPoint_ = o.MultiPointMode && warpPoints_.size() >= 2;
    // Only the nearest-zones Multistackmode uses zones. Every other multi-point mode goes through
    // the warp field.
    zones_ = multiPoint_ && o.Multistackmode_ItemIndex == kNearestZones;
  }

  StackResult Run();

 private:
  // Sigma clipping with resampling or drizzle asks first; false when the user declined.
  bool SigmaAgreed();
  // The message for a sigma stack this run cannot clip, or null.
  const char* SigmaRefusal() const;
  // Builds the calibrators; false (after the message) when a frame does not fit.
  bool PrepareCalibration();
  // One pass over the list; false when cancelled.
  bool Pass(const char* status);
  void Label(const std::string& text) {
    // Either hook may be empty, so labels become no-ops when the window hangs none.
    if (hooks_.label) hooks_.label(text);
  }
  void PrepareCanvas();
  void PreparePlanes();
  bool Confirmed();
  // Polls the window every progress step; true once the user cancelled.
  bool Pump(int position, bool always = false);
  // Adds the frame the readers just delivered.
  void Accumulate(int frame, const FrameResult& read);
  // Several points: the frame through its displacement field, or placed zone by zone; false
  // when no point keeps it.
  bool AccumulateWarped(const FrameRecord& rec, const StackFrame& input);
  bool AccumulateInZones(const FrameRecord& rec, const StackFrame& input);
  void Finish();
  StackResult End(StackStatus status);

  Session& s_;
  const FormSettings& f_;
  const StackOptions& o_;
  UiPort& ui_;
  const StackHooks& hooks_;
  StackResult result_;

  AccumulateSettings acc_;
  // The canvas position of the frame origin. It is (ShiftMaxX, ShiftMaxY), or zero without
  // Expandstack, and it is passed with every frame added.
  FrameShift offset_;
  StackPlanes planes_;
  std::array<T2dArrays, 3> ownWeights_;  // red, blue, luminance of a channel-split series
  FrameResampler resampler_;
  Bitmap24 filterScratch_;
  std::span<const AlignPoint> points_;
  bool multiPoint_ = false;
  // Engaged only when ChosenFineGrid returns a grid; every Add then goes through it instead of
  // AccumulateFrame.
  std::optional<FineGridStacker> fine_;
  std::vector<AlignPoint> warpPoints_;
  // The entry numbers of warpPoints_, in the same order as that vector.
  std::vector<int> warpEntries_;
  std::vector<PointWarp> warps_;
  WarpField field_;
  WarpStacker warpStacker_;
  bool zones_ = false;  // Multistackmode: the nearest point's whole shift instead of the field
  PointDeShift deShift_;
  NearestPointMap nearest_;
  // calibrator_ works on the byte-scaled frames. realCalibrator_ works on real samples at the
  // scale their bit depth implies.
  std::optional<ColourCalibrator> calibrator_, realCalibrator_;
  std::vector<float> calibratedRow_;
  bool sigma_ = false;
  SigmaClipStack clip_;
  SigmaFeed sigmaFeed_;
  // The number of frames between progress updates, set in Run to about 5% of the list.
  int progressStep_ = 1;
  int bitDepth_ = 8;
  // Set once any frame arrives as real samples; Finish passes it on to choose the output range.
  bool realSamples_ = false;
  // Keeps only the first frame of the wrong size in firstError_.
  bool sizeWarned_ = false;
  // VisitFrames receives this string too. End shows it once, whatever the status.
  std::string firstError_;
};

void StackRun::PrepareCanvas() {
  int width = s_.Geometry.FrameWidth, height = s_.Geometry.FrameHeight;
  // Reset so that a run without Expandstack has a zero offset.
  s_.Stack.ShiftMaxX = s_.Stack.ShiftMaxY = 0;
  if (o_.Expandstack_Checked && !result_.StackList.empty()) {
    // Over the frames actually stacked: extremes of other ranks would only widen the canvas.
    int minX = 4000, maxX = 0, minY = 4000, maxY = 0;
    for (int frame : result_.StackList) {
      const AlignEntry& e = s_.Tables.Frames[frame].Entries[0];
      minX = std::min(minX, e.X);
      maxX = std::max(maxX, e.X);
      minY = std::min(minY, e.Y);
      maxY = std::max(maxY, e.Y);
    }
    ui_.SetStatus(2, "creating imagespace");
    width = std::clamp(width + maxX - minX, 1, kMaxFrameSize);
    height = std::clamp(height + maxY - minY, 1, kMaxFrameSize);
    // The maxima become the offset_, so every frame is placed relative to the largest shift.
    s_.Stack.ShiftMaxX = maxX;
    s_.Stack.ShiftMaxY = maxY;
  }
  offset_ = {s_.Stack.ShiftMaxX, s_.Stack.ShiftMaxY};
  s_.Stack.Scale = 1;
  // A finer grid multiplies both canvas sides through FineGridSide and records its factor as
  // Scale; without one, Scale stays 1.
  if (const std::optional<FineGrid> grid = ChosenFineGrid(o_)) {
    fine_.emplace(*grid);
    width = FineGridSide(width, grid->factor);
    height = FineGridSide(height, grid->factor);
    s_.Stack.Scale = grid->factor;
  }
  result_.width = width;
  result_.height = height;
  result_.scale = s_.Stack.Scale;
  acc_.colour = f_.Colourstack_Checked;
  acc_.lrgb = {s_.Weights.LrgbWeightR, s_.Weights.LrgbWeightG, s_.Weights.LrgbWeightB};
  acc_.edgeWidth = std::clamp(o_.Edgewidth_Value, 0, 10);
  acc_.expand = o_.Expandstack_Checked;
  acc_.canvasWidth = width;
  acc_.canvasHeight = height;
  const auto* avi = dynamic_cast<const AviReader*>(s_.Source.Reader.get());
  // dynamic_cast gives null for a reader that is not an AviReader. Only a debayering AVI source
  // gets the 2-pixel inset.
  acc_.inset = avi && avi->debayer ? 2 : 0;
  // Sub-pixel resampling is used only with Subpixel ticked; otherwise the null pointer leaves
  // accumulation to whole-pixel shifts.
  acc_.resampler = f_.Subpixel_Checked ? &resampler_ : nullptr;
}

bool StackRun::SigmaAgreed() {
  // There is no question to ask when sigma is off or no finer grid was requested.
  if (!o_.Statistical_Checked || !(o_.Resampled_Checked || o_.Drizzling_Checked)) return true;
  return NewMessagedlg(ui_, "Not available option",
                       " Drizzling/Resampling is not available during sigma-clipping, continue ?",
                       "", false, mbYes | mbNo, MsgKind::Confirmation) == mrYes;
}

// The multi-point refusal is checked before the colour FITS one, so it is the message shown when
// both apply.
const char* StackRun::SigmaRefusal() const {
  if (!o_.Statistical_Checked) return nullptr;
  if (multiPoint_) return "Sigma clipping is not available with alignment points";
  // A colour FITS series can be channel-split (see PreparePlanes), and the clipping targets only
  // know the shared weight plane.
  if (s_.Source.InputType == InputKind::FIT && f_.Colourstack_Checked)
    return "Sigma clipping is not available for a colour FITS series";
  return nullptr;
}

bool StackRun::PrepareCalibration() {
  // With neither option ticked no calibrator is built, and the calibration pointers in acc_ are
  // left as they were.
  if (!o_.Usedarkframe_Checked && !o_.UseFlatfield_Checked) return true;
  const int w = s_.Geometry.FrameWidth, h = s_.Geometry.FrameHeight;
  const bool dark = o_.Usedarkframe_Checked, flat = o_.UseFlatfield_Checked;
  calibrator_.emplace(s_.Calibration, dark, flat, float(kHiBitPerByte), w, h);
  const Calibrator& green = calibrator_->Channel(1);
  // The green channel (index 1) stands for all three. A requested dark or flat that it did not
  // switch on is reported as a size mismatch, and when both are off the dark is named.
  if ((dark && !green.DarkOn()) || (flat && !green.FlatOn())) {
    const CalibrationMessage m = SizeMismatchMessage(
        dark && !green.DarkOn() ? CalibrationRole::Dark : CalibrationRole::Flat);
    NewMessagedlg(ui_, m.title, m.text, "", false, mbOK, MsgKind::Warning);
    return false;
  }
  // Real samples of up to 8 bits are on the 8-bit scale; deeper ones on the 16-bit scale.
  const int bits = s_.Source.Reader ? s_.Source.Reader->Info().bitsPerSample : 8;
  realCalibrator_.emplace(s_.Calibration, dark, flat, bits <= 8 ? float(kHiBitPerByte) : 1.f, w, h);
  // acc_ only borrows these; the calibrators live as long as this StackRun.
  acc_.calibrator = &*calibrator_;
  acc_.realCalibrator = &*realCalibrator_;
  acc_.calibratedRow = &calibratedRow_;
  return true;
}

void StackRun::PreparePlanes() {
  // The planes must be sized to the canvas before the clears below.
  s_.SetupImageData(result_.width, result_.height, &ui_);
  for (auto& plane : s_.Stack.StackSum) plane.Clear();
  s_.Stack.FloatSum.Clear();
  s_.Stack.StackWeight.Clear();
  planes_.sum = &s_.Stack.StackSum;
  planes_.floatSum = &s_.Stack.FloatSum;
  // By default all three colour channels share StackWeight. Slot 3, the float sum, has no weight,
  // so NormaliseStack skips FloatSum.
  planes_.weight = {&s_.Stack.StackWeight, &s_.Stack.StackWeight, &s_.Stack.StackWeight, nullptr};
  // A colour FITS series may hold one channel per file: each channel then counts its own frames.
  if (s_.Source.InputType == InputKind::FIT && acc_.colour) {
    for (auto& plane : ownWeights_)
      plane.Create(s_.Stack.StackWeight.Columns(), s_.Stack.StackWeight.Rows());
    // Red and blue get their own counts and green keeps StackWeight. The luminance weight in slot
    // 3 makes NormaliseStack divide FloatSum as well.
    planes_.weight = {&ownWeights_[0], &s_.Stack.StackWeight, &ownWeights_[1], &ownWeights_[2]};
  }
  // Capped at 32 bits; it stays 8 without a reader.
  if (s_.Source.Reader) bitDepth_ = std::min(32, s_.Source.Reader->Info().bitsPerSample);
  // A fast zone stack precomputes the nearest point for each canvas pixel from all points. Any
  // other multi-point stack prepares the warp field from the enabled points, at the negated
  // offset.
  if (zones_ && o_.FastStack_Checked)
    nearest_ = NearestPointMap(result_.width, result_.height, points_, offset_.x, offset_.y);
  else if (multiPoint_)
    field_.Prepare(warpPoints_, -offset_.x, -offset_.y, result_.width, result_.height);
  // Cleared again by Finish or End, whichever comes first.
  s_.Run.StackingActive = true;
}

bool StackRun::Pass(const char* status) {
  if (sigma_) ui_.SetStatus(3, status);
  // Reset for each pass, so after sigma clipping it counts the frames added in the final pass.
  result_.stacked = 0;
  int position = 0;
  return VisitFrames(
      s_, ui_, result_.StackList,
      [&](int frame, const FrameResult& read) {
        // position counts only the frames the readers delivered, not the list slots.
        if (Pump(position++, true)) return false;  // the window stays live between progress steps
        Accumulate(frame, read);
        return true;
      },
      firstError_);
}

bool StackRun::Confirmed() {
  // Asks only for exactly one listed frame, outside AVI integration and single-image sources. An
  // empty list gets this far only with IntegratingAvi and passes without a question.
  if (result_.StackList.size() != 1 || o_.IntegratingAvi || s_.Source.SingleImage) return true;
  return NewMessagedlg(ui_, kStackTitle, " Only one frame to stack, continue ??? ", "", false,
                       mbYes | mbNo, MsgKind::Confirmation) == mrYes;
}

bool StackRun::Pump(int position, bool always) {
  // With always set, messages are processed every frame, but progress and label change only on
  // multiples of progressStep_.
  if (always || position % progressStep_ == 0) {
    if (position % progressStep_ == 0) {
      ui_.SetProgress(position, static_cast<int>(result_.StackList.size()));
      // The label alternates by step index. With a step of 5, positions 0 and 10 show " Stacking"
      // and positions 5 and 15 show " Stacking ...".
      Label(o_.StackLabelPrefix + ((position / progressStep_) % 2 ? " Stacking ..." : " Stacking"));
    }
    // Once set, the cancel flag stays set until End resets it for a cancelled run.
    if (ui_.ProcessMessages()) s_.Run.CancelRequested = true;
  }
  return s_.Run.CancelRequested;
}

void StackRun::Accumulate(int frame, const FrameResult& read) {
  // A frame of another size is neither added nor counted, and no hooks run for it.
  if (read.width != s_.Geometry.FrameWidth || read.height != s_.Geometry.FrameHeight) {
    if (!sizeWarned_)
      firstError_ = "frame " + std::to_string(frame) + " is " + std::to_string(read.width) + "x" +
                    std::to_string(read.height) + ", the source " +
                    std::to_string(s_.Geometry.FrameWidth) + "x" +
                    std::to_string(s_.Geometry.FrameHeight);
    sizeWarned_ = true;
    return;
  }
  const FrameRecord& rec = s_.Tables.Frames[frame];
  s_.Run.CurrentFrame = frame;
  StackFrame input = SessionStackFrame(s_, read, frame);
  // FilterBitmap3x3 rewrites WorkingBitmap in place using the scratch bitmap, and the input is
  // repointed to the byte frame.
  if (o_.Stackfilterset_Checked) {
    // The filter works on the 8-bit frame, so that is what the stack takes.
    FilterBitmap3x3(f_.Prefilter, s_.Frame.WorkingBitmap, acc_.colour, filterScratch_);
    input = {&s_.Frame.WorkingBitmap, &s_.Frame.HiBitFrame, &s_.Frame.FloatFrame, SampleKind::Bytes,
             -1};
  }
  if (input.kind == SampleKind::Real) realSamples_ = true;
  if (multiPoint_) {
    // A false return means no point keeps the frame, so it is not counted and neither sigma nor
    // frameDone sees it.
    if (!(zones_ ? AccumulateInZones(rec, input) : AccumulateWarped(rec, input))) return;
  } else {
    const AlignEntry& e = rec.Entries[0];
    float weight = FrameWeight(e.Brightness, f_.IntensBalance_Checked);
    // Quality weighting compares this frame's Q with the Q of the best-ranked frame, Ranks[0].
    // With no ranks the weight is brightness alone.
    if (o_.QualityWeighted_Checked && !s_.Tables.Ranks.empty())
      weight *= QualityWeight(e.Q, s_.Tables.Frames[s_.Tables.Ranks[0].Frame].Entries[0].Q);
    // The finer grid gets fractions held to ±0.5, while the plain path gets the raw fractions.
    if (fine_)
      fine_->Add(input, {e.X, e.Y, HeldFraction(e.XF), HeldFraction(e.YF)}, offset_, weight, acc_,
                 planes_);
    else
      AccumulateFrame(input, {e.X, e.Y, e.XF, e.YF}, offset_, weight, acc_, planes_);
  }
  ++result_.stacked;
  // With sigma on, a frame ends here while clip_.Pass() is 0: neither EndFrame nor frameDone runs
  // for it.
  if (sigma_ && clip_.Pass() == 0) return;
  if (sigma_) clip_.EndFrame(frame);
  if (hooks_.frameDone) hooks_.frameDone(frame);
}

bool StackRun::AccumulateInZones(const FrameRecord& rec, const StackFrame& input) {
  const ZoneFrameState state = ComputeZoneFrameState(rec, points_, o_, deShift_);
  // A frame that no point includes is dropped.
  if (!state.anyIncluded) return false;
  ZoneSettings zones;
  zones.points = points_;
  // The nearest-point map is used only with FastStack, the only case in which PreparePlanes builds
  // it.
  zones.map = o_.FastStack_Checked ? &nearest_ : nullptr;
  zones.seams = o_.Seams_Checked;
  zones.seamWidth = f_.SeamWidths_Value;
  const AlignEntry& e = rec.Entries[0];
  const float weight = ZoneFrameWeight(rec, points_, f_.IntensBalance_Checked);
  // When the zones do not take the frame, it is added whole at its entry-0 whole-pixel shift with
  // the same weight.
  if (!AccumulateZones(input, {e.X, e.Y}, offset_, weight, acc_, zones, state, planes_))
    AccumulateFrame(input, {e.X, e.Y}, offset_, weight, acc_, planes_);
  return true;
}

bool StackRun::AccumulateWarped(const FrameRecord& rec, const StackFrame& input) {
  // A false return here means no point keeps the frame; warps_ is refilled for each frame.
  if (!FramePointWarps(rec, warpPoints_, warpEntries_, o_, warps_)) return false;
  field_.Fill(warps_);
  float brightness = 0;
  for (int p : warpEntries_) brightness += rec.Entries[p].Brightness;
  // The mean brightness over the enabled points' entries. multiPoint_ guarantees at least two
  // entries, so the division is never by zero.
  const float weight = FrameWeight(brightness / warpEntries_.size(), f_.IntensBalance_Checked);
  const AlignEntry& global = rec.Entries[0];
  warpStacker_.Add(input, {global.X, global.Y, global.XF, global.YF}, offset_, weight, field_, acc_,
                   planes_);
  return true;
}

void StackRun::Finish() {
  Label("Finishing stack");
  const int count = static_cast<int>(result_.StackList.size());
  ui_.SetProgress(count, count);
  const int w = result_.width, h = result_.height;
  // Divides sums by weights and returns the value range of the colour channels only.
  const ValueRange data = NormaliseStack(planes_, w, h, acc_.colour);
  RangeSettings rs;
  rs.histostretch = f_.Histostretch_Checked;
  rs.calibrationMode = o_.CalibrationMode;
  rs.realSamples = realSamples_;
  rs.stretched =
      s_.Source.InputType == InputKind::SER ? s_.Source.SerStretch : s_.Source.FitsStretch;
  rs.bitDepth = bitDepth_;
  const ValueRange range = StackRange(data, rs);
  s_.Stack.StackRangeMin = range.min;
  s_.Stack.StackRangeMax = range.max;
  s_.Stack.StackPeak = data.max;
  ui_.SetStatus(3, "Stacking Range : " + FixedText(range.min, 0) + "-" + FixedText(range.max, 0));
  s_.Run.StackingActive = false;
  MapStackToOutput(planes_, w, h, acc_.colour, range, s_.Stack.Stackimage, s_.Stack.HiBitStack,
                   s_.Stack.StackStats, s_.Stack.StackHistogram);
  // Assigned after MapStackToOutput has filled Stackimage, so the view refers to the finished
  // image.
  s_.Stack.HiBitStack.view = s_.Stack.Stackimage;
  // Computed in double so that large images cannot overflow an int product.
  s_.Stack.StackEqualizeTable = EqualizeTable(s_.Stack.StackHistogram, double(w) * h);
  s_.Geometry.ImageWidth = w;
  s_.Geometry.ImageHeight = h;
  s_.Progress.Status = ProgStatus::Stacked;
  s_.Progress.OpenPagesTo(kFinalPage);
  Label("");
}

StackResult StackRun::End(StackStatus status) {
  // Every status that comes through End leaves StackingActive cleared.
  s_.Run.StackingActive = false;
  result_.status = status;
  if (status == StackStatus::Cancelled) {
    s_.Run.CancelRequested = false;
    Label("");
  }
  if (status == StackStatus::Completed)
    ui_.SetStatus(3, "Stack size (n=" + std::to_string(result_.stacked) + ") - (" +
                         std::to_string(result_.width) + "x" + std::to_string(result_.height) +
                         ")");
  // Shown for any status, including a completed run that skipped frames of the wrong size.
  if (!firstError_.empty())
    NewMessagedlg(ui_, "Frame error", firstError_, "", false, mbOK, MsgKind::Error);
  return result_;
}

StackResult StackRun::Run() {
  // Returns the default NotReady status without a message.
  if (s_.Run.Busy() || !s_.Source.Reader || s_.Geometry.FrameWidth <= 0 ||
      s_.Geometry.FrameHeight <= 0)
    return result_;
  if (const char* refusal = SigmaRefusal()) {
    NewMessagedlg(ui_, kStackTitle, refusal, "", false, mbOK, MsgKind::Error);
    result_.status = StackStatus::NotAvailable;
    return result_;
  }
  if (!SigmaAgreed()) {
    result_.status = StackStatus::Declined;
    return result_;
  }
  // ChosenFineGrid gives nothing with Statistical, so this refusal only appears without sigma
  // clipping.
  if (multiPoint_ && ChosenFineGrid(o_)) {
    NewMessagedlg(ui_, kStackTitle, "Drizzling/Resampling is not available with alignment points",
                  "", false, mbOK, MsgKind::Error);
    result_.status = StackStatus::NotAvailable;
    return result_;
  }
  if (const char* variant = UnavailableVariant(o_)) {
    NewMessagedlg(ui_, kStackTitle, std::string(variant) + " is not available in this version", "",
                  false, mbOK, MsgKind::Error);
    result_.status = StackStatus::NotAvailable;
    return result_;
  }
  // The calibration files are checked before any list is built, so a mismatch costs no frame
  // reading.
  if (!PrepareCalibration()) {
    result_.status = StackStatus::CalibrationMismatch;
    return result_;
  }
  sigma_ = o_.Statistical_Checked;
  s_.Run.CancelRequested = false;
  Label(o_.StackLabelPrefix + "Stacking started  ...");
  ui_.SetStatus(3, "Stacking frames");
  // A negative slider value is taken as rank 0.
  result_.lastRank = std::max(0, o_.StackSlider_Value);
  if (multiPoint_) {
    // Every ranked frame is a candidate: each point's own cuts choose among them.
    result_.lastRank = std::max(result_.lastRank, s_.Source.FrameCount - 1);
    result_.StackList =
        BuildPointStackList(s_, result_.lastRank, o_.differencecutslider_Value, o_, points_);
    // The per-point de-shift is needed only by the zone mode and is computed over the final list.
    if (zones_) deShift_ = ComputePointDeShift(s_.Tables.Frames, result_.StackList, points_, o_);
  } else {
    result_.StackList = BuildStackList(s_, result_.lastRank, o_.differencecutslider_Value);
  }
  const int count = static_cast<int>(result_.StackList.size());
  // An empty list is allowed only when integrating an AVI.
  if (count == 0 && !o_.IntegratingAvi) {
    Label("");
    NewMessagedlg(ui_, kStackTitle, "No frames to stack, please change slider(s)", "", false, mbOK,
                  MsgKind::Error);
    result_.status = StackStatus::NothingToStack;
    return result_;
  }
  PrepareCanvas();
  ui_.SetStatus(3, "Final Stack size (n=" + std::to_string(count) + ") - (" +
                       std::to_string(result_.width) + "x" + std::to_string(result_.height) + ")");
  if (!Confirmed()) {
    Label("");
    result_.status = StackStatus::Declined;
    return result_;
  }
  PreparePlanes();
  // About 5% of the list and at least 1: 99 frames give nearbyint(100 × 0.05) = 5, and 10 frames
  // give nearbyint(0.55) = 1.
  progressStep_ = std::max(1, static_cast<int>(std::nearbyint((count + 1) * 0.05)));
  if (sigma_) {
    clip_.Start(result_.width, result_.height, acc_.colour, o_.Sigma);
    sigmaFeed_.stack = &clip_;
    // The feed must be in acc_ before the first pass so that every frame also reaches the clip
    // stack.
    acc_.sigma = &sigmaFeed_;
  }
  // Without sigma this is the only pass; its status text is shown only with sigma.
  if (!Pass("Initial sigma-clipping")) return End(StackStatus::Cancelled);
  // Frames were listed but none was added: unreadable, of the wrong size, or kept by no point.
  if (count > 0 && result_.stacked == 0) return End(StackStatus::Failed);
  if (sigma_) {
    ClipTargets targets;
    // Only the shared StackWeight is offered. Channel-split colour FITS never reaches here because
    // SigmaRefusal stops it.
    targets.sum = {&s_.Stack.StackSum[0], &s_.Stack.StackSum[1], &s_.Stack.StackSum[2]};
    targets.weight = &s_.Stack.StackWeight;
    if (!clip_.BeginClipping(targets, o_.SigmaEvents)) return End(StackStatus::Failed);
    if (!Pass("Final sigma-clipping")) return End(StackStatus::Cancelled);
    clip_.Finish();
    result_.eventFrames = static_cast<int>(clip_.Events().size());
    // A failure to write the event file is reported but does not stop the stack from finishing.
    if (o_.SigmaEvents.record)
      if (const Status written = WriteSigmaEvents(SigmaEventFilePath(), clip_.Events());
          !written.ok())
        NewMessagedlg(ui_, "Sigma events", written.reason(), "", false, mbOK, MsgKind::Error);
  }
  Finish();
  return End(StackStatus::Completed);
}

}  // namespace

StackResult StackButtonClick(Session& session, const FormSettings& settings,
                             const StackOptions& options, UiPort& ui, const StackHooks& hooks,
                             std::span<const AlignPoint> points) {
  // The run object lives only for this call; its result is returned by value.
  return StackRun(session, settings, options, ui, hooks, points).Run();
}

}  // namespace kalvinor
