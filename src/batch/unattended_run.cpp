// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/unattended_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/align_all.h"
#include "align/alignment_feature.h"
#include "calibrate/calibration_files.h"
#include "enhance/wavelet_files.h"
#include "input/debayer_controls.h"
#include "input/load_source.h"
#include "input/read_frame.h"
#include "optimize/auto_points.h"
#include "chain/auto_stack_size.h"
#include "chain/processing_chain.h"
#include "optimize/multi_point_run.h"
#include "optimize/point_measure.h"
#include "output/image_save.h"
#include "stack/stack_size.h"

namespace kalvinor {

namespace {

// The last rank kept: `keep` frames, `keepPercent` of the included ones, or all of them; the
// automatic size keeps the largest share it tries.
int LastKeptRank(const UnattendedPlan& plan, int included) {
  // Without a count or a share every included frame is kept; a positive share is applied after the
  // count, so it wins over `keep` when both are given.
  int kept = included;
  if (plan.keep > 0) kept = plan.keep;
  // The automatic size stands over any `keepPercent`, because the run keeps frames for the largest
  // share it might choose.
  const double percent = plan.autoKeep ? kStackShares.back() : plan.keepPercent;
  // The count rounds up: 250 included frames at 30 percent give ceil(75.0) = 75 frames, so the
  // last kept rank is 74.
  if (percent > 0) kept = static_cast<int>(std::ceil(included * percent / 100.0));
  // The clamp keeps at least one frame and never more than are included, and the result is
  // zero-based; with no included frames max(0, 1) is 1, so rank 0 comes back.
  return std::clamp(kept, 1, std::max(included, 1)) - 1;
}

// The side of the boxes of points placed by the program: small enough to follow the seeing's
// local warp, large enough to hold detail to register on.
constexpr int kAutoPointBox = 64;
// Pixels kept between a chosen feature's box and the frame's edge.
constexpr int kTrackingMargin = 16;

// This needs at least two points as well as the smooth-warp mode, so a single point never takes
// the smooth-warp paths in Align or RunUnattended.
bool SmoothWarp(const Workbench& b) {
  return b.points.Count() >= 2 && b.stack.Multistackmode_ItemIndex == kSmoothWarp;
}

Status Align(const UnattendedPlan& plan, Workbench& b, HeadlessUi& ui) {
  ui.SetStage("align");
  // The smooth warp registers the whole frame once and measures every point in one pass later.
  if (b.points.Count() == 0 || SmoothWarp(b)) {
    // This path is taken with no points or under smooth warp; any result other than Completed ends
    // the run with the reason the ui holds.
    if (AlignAllRun(b.session, b.settings, b.align, b.ranking, ui).Alignallframes() !=
        AlignRunStatus::Completed)
      return ui.Reason("alignment failed");
    // Here the limit goes through PreviewPosition and SetLimitClick, while the multi-point path
    // below writes FrameLimit and the workflow step itself.
    b.ranking.PreviewPosition = LastKeptRank(plan, b.session.Tables.IncludedCount);
    SetLimitClick(b.session, b.settings, b.ranking, ui);
    return {};
  }
  MultiPointHooks hooks;
  // The caption shows how many points are left: with 10 points and 3 done it reads "align point
  // 7"; an empty caption leaves the stage as it was.
  hooks.pointStarted = [&](const PointProgress& p) {
    if (!p.caption.empty()) ui.SetStage("align point " + std::to_string(p.total - p.done));
  };
  MultiPointRun run(b.session, b.settings, b.align, b.ranking, b.points, ui, hooks);
  if (run.AlignAllPoints() != MultiPointStatus::Completed) return ui.Reason("alignment failed");
  // FrameLimit is set before LimitPerPoint runs, then the slider maximum and the step are brought
  // in line with it, so later stages see the limit as set.
  b.ranking.FrameLimit = LastKeptRank(plan, b.session.Tables.IncludedCount);
  LimitPerPoint(b.session, b.ranking, b.points, b.stack);
  b.ranking.SliderMaximum = b.ranking.FrameLimit;
  b.session.Progress.Step = WorkflowStep::LimitSet;
  return {};
}

Status Save(const UnattendedPlan& plan, Workbench& b, HeadlessUi& ui, UnattendedResult& result) {
  SaveChoice choice;
  choice.path = plan.output;
  // The file type comes only from the output's extension, so an unknown one fails here before
  // anything is stacked over or written.
  if (!SaveFilterForName(plan.output, choice.filter))
    return plan.output + ": the name must end in .tif, .png, .fit, .bmp or .jpg";
  bool calibration = false;
  // A processed run saves the wavelet stage's image; otherwise the plain stack is written.
  const SaveOutcome saved =
      plan.process
          ? SaveWaveletImage(b.session, ui, choice, b.session.Wavelets.ProcessImage,
                             b.settings.Colourstack_Checked)
          : SaveStackImage(b.session, ui, choice, b.settings.Colourstack_Checked, calibration);
  // The saver's own error is preferred; an empty one falls back to the reason the ui collected.
  if (!saved.saved) return saved.error.empty() ? ui.Reason("nothing was written") : saved.error;
  result.files = saved.files;
  return {};
}

// --debayer and --colour/--mono over what the source decided on opening.
Status OverrideColour(const UnattendedPlan& plan, Workbench& b, HeadlessUi& ui) {
  // The debayer arrangement is set and applied on the already opened source; the apply step
  // refuses anything but a single-channel source.
  if (plan.debayer) {
    b.settings.Avidebay_Checked = true;
    b.settings.debayergroup_ItemIndex = *plan.debayer;
    if (!ApplyDebayerControls(b.session, b.settings, ui).applied)
      return "only a single-channel SER or a grey AVI can be debayered";
    // Frame 0 is read again so that what later steps take from it, the point grid and the chosen
    // feature, follows the new debayer setting.
    if (Status read = ReadFrame(b.session, ui, 0, nullptr, true); !read.ok()) return read.reason();
  }
  // This comes after debayering, so --colour or --mono stands over whatever the source or the
  // debayer step decided.
  if (plan.colour) b.settings.Colourstack_Checked = *plan.colour;
  return {};
}

// --dark and --flat: loaded for the source just opened and switched on for every stage.
Status UseCalibration(const UnattendedPlan& plan, Workbench& b) {
  const Session& s = b.session;
  // Dark is handled before flat, and an empty path skips that role; the first failure stops the
  // loop with its reason.
  for (const CalibrationRole role : {CalibrationRole::Dark, CalibrationRole::Flat}) {
    const bool dark = role == CalibrationRole::Dark;
    const std::string& path = dark ? plan.darkFile : plan.flatFile;
    if (path.empty()) continue;
    CalibrationFileType type;
    if (!CalibrationFileTypeForName(path, type))
      return path + ": a dark or flat must end in .bmp, .png, .fit, .fits or .fitk";
    // The load writes into b.session.Calibration, the same session `s` refers to, so the size
    // check below sees the planes just loaded.
    const CalibrationLoad load = LoadCalibration(b.session.Calibration, path, type, role);
    if (!load.Usable())
      return load.reason.empty() ? path + ": " + LoadMessage(load, role).text : load.reason;
    // Only the green plane's size goes into the message; PlanesMatch itself checks all three
    // planes against the frame.
    const T2dArrays& plane = (dark ? s.Calibration.dark : s.Calibration.flat)[1];
    if (!PlanesMatch(dark ? s.Calibration.dark : s.Calibration.flat, s.Geometry.FrameWidth,
                     s.Geometry.FrameHeight))
      return path + " is " + std::to_string(plane.Columns()) + "x" + std::to_string(plane.Rows()) +
             ", the frames " + std::to_string(s.Geometry.FrameWidth) + "x" +
             std::to_string(s.Geometry.FrameHeight);
    // A dark is switched on for alignment and for the stack, a flat only for the stack.
    if (dark)
      b.align.Controls.Usedarkframe_Checked = b.stack.Usedarkframe_Checked = true;
    else
      b.stack.UseFlatfield_Checked = true;
  }
  return Status();
}

}  // namespace

Status OpenForAlignment(const std::vector<std::string>& sources, Workbench& b, HeadlessUi& ui) {
  // The flag is set before any check can fail, so the session already counts as a command-line run
  // even when opening fails.
  b.session.Run.CommandLineRun = true;
  if (sources.empty()) return "no source given";
  // The sources are opened as a choice from the open dialog would open them.
  if (!LoadSource(b.session, b.settings, ui, sources, SourceOrigin::Dialog))
    return ui.Reason("cannot open " + sources.front());
  if (b.session.Source.SingleImage) return "a single still image has nothing to align";
  return {};
}

Status PlaceFeature(Workbench& b, HeadlessUi& ui, int x, int y, int box) {
  Session& s = b.session;
  int item = 0;
  while (BoxSizeForItem(item) < box) ++item;
  const std::string frameSize =
      std::to_string(s.Geometry.FrameWidth) + "x" + std::to_string(s.Geometry.FrameHeight);
  // The box chooser returns the item it settled on; any other item than the one asked for means
  // the box does not fit the frame.
  if (ChooseBoxSize(s, b.settings, b.align, ui, item) != item)
    return "a box of " + std::to_string(box) + " does not fit the " + frameSize + " frame";
  const std::string at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  // Half the box must fit on every side of (x, y).
  if (!FeatureClickInside(x, y, box / 2, s.Geometry.FrameWidth, s.Geometry.FrameHeight))
    return "the " + std::to_string(box) + " box at " + at + " does not lie inside the " +
           frameSize + " frame";
  // Anything but Accepted stops the run, with the position in the reason.
  if (ChooseFeatureAt(s, b.settings, b.align, ui, nullptr, 0, false, x, y) !=
      FeatureChoice::Accepted)
    return "the feature at " + at + " was refused";
  return {};
}

Status RunUnattended(const UnattendedPlan& plan, Workbench& b, HeadlessUi& ui,
                     UnattendedResult& result) {
  Session& s = b.session;
  // A negative estimator and a zero seam width keep what the settings already hold.
  if (plan.estimator >= 0) b.settings.QualityMethodCombo_ItemIndex = plan.estimator;
  if (plan.seamWidth > 0) b.settings.SeamWidths_Value = plan.seamWidth;
  b.stack.QualityWeighted_Checked = plan.qualityWeighted;
  b.stack.AutoStackSize = plan.autoKeep;
  // The scheme is read before the layer values, so --layers overrides the scheme's sliders.
  if (!plan.scheme.empty())
    if (const Status read = ReadSchemeFile(plan.scheme, b.waveletControls); !read.ok())
      return plan.scheme + ": " + read.reason();
  if (plan.layers)
    std::copy(plan.layers->begin(), plan.layers->end(), b.waveletControls.Layerslider.begin());
  // Render options go in before the source is opened, so a bad curve or value fails before any
  // frame is read.
  if (Status render = ApplyRenderOptions(plan.render, b); !render.ok()) return render;
  if (Status reason = OpenForAlignment(plan.sources, b, ui); !reason.ok()) return reason;
  if (Status reason = OverrideColour(plan, b, ui); !reason.ok()) return reason;
  // Calibration follows opening and the colour override, because its planes are checked against
  // the opened frame's size.
  if (Status reason = UseCalibration(plan, b); !reason.ok()) return reason;
  if (plan.sigma) {
    b.stack.Statistical_Checked = true;
    b.stack.Sigma.k = *plan.sigma;
  }
  // Drizzle and resampling are switched on only when given; their values otherwise keep the
  // current settings.
  b.stack.Drizzling_Checked = plan.drizzle.has_value();
  b.stack.Drizzlefact_Value = plan.drizzle.value_or(b.stack.Drizzlefact_Value);
  b.stack.Pixfrac_Value = plan.pixfrac.value_or(b.stack.Pixfrac_Value);
  b.stack.Resampled_Checked = plan.resample.has_value();
  b.stack.ResampleSpin_Value = plan.resample.value_or(b.stack.ResampleSpin_Value);
  // The optimizer measures the shifts on the grid the stack resamples onto.
  b.ranking.Resampled_Checked = b.stack.Resampled_Checked;
  b.ranking.ResampleSpin_Value = b.stack.ResampleSpin_Value;
  // The wavelet stage takes the colour choice after OverrideColour has settled it.
  b.waveletControls.Colourstack = b.settings.Colourstack_Checked;

  int x = plan.x, y = plan.y;
  // Without --box the side comes from the settings' current box-size item.
  int box = plan.box > 0 ? plan.box : BoxSizeForItem(b.settings.FFTsizeGroup_ItemIndex);
  if (plan.autoPoints) {
    // The program's points decide the method: fewer than two is refused, so automatic points
    // always give the several-points method.
    b.points.Points = SuggestPointGrid(s.Frame.WorkingBitmap, kAutoPointBox);
    if (b.points.Count() < 2) return "too little detail to place alignment points on";
    b.ranking.Alignmethod_ItemIndex = kSeveralPointsMethod;
    ui.Note(std::to_string(b.points.Count()) + " alignment points placed");
  } else if (!plan.pointsFile.empty()) {
    if (Status reason = ReadPointsFile(plan.pointsFile, s.Geometry.FrameWidth,
                                       s.Geometry.FrameHeight, b.points);
        !reason.ok())
      return plan.pointsFile + ": " + reason.reason();
    if (b.points.Count() == 0) return plan.pointsFile + " holds no points";
    b.ranking.Alignmethod_ItemIndex = kSeveralPointsMethod;
    // With a points file and no full position, point 1 and its own box become the feature.
    if (x == 0 || y == 0) {  // the feature is point 1 with its own box
      x = b.points.Point(1).PointX;
      y = b.points.Point(1).PointY;
      box = b.points.Point(1).PointBoxSize;
    }
  }
  // With a 64 box the margin is 48: in a 640-wide frame x is clamped to 48..592, while a frame 96
  // or fewer wide puts x at its centre.
  if (x == 0 || y == 0) {
    const GlobalFeature feature = ChooseGlobalFeature(s.Frame.WorkingBitmap, box);
    // Room for the seeing to move the box without it leaving the frame.
    const int margin = box / 2 + kTrackingMargin;
    x = s.Geometry.FrameWidth > 2 * margin
            ? std::clamp(feature.x, margin, s.Geometry.FrameWidth - margin)
            : s.Geometry.FrameWidth / 2;
    y = s.Geometry.FrameHeight > 2 * margin
            ? std::clamp(feature.y, margin, s.Geometry.FrameHeight - margin)
            : s.Geometry.FrameHeight / 2;
    ui.Note("feature: " + feature.reason + " at (" + std::to_string(x) + ", " + std::to_string(y) +
            ")");
  }
  if (Status reason = PlaceFeature(b, ui, x, y, box); !reason.ok()) return reason;
  // Alignment needs the feature placed first; both stop the run on their first reason.
  if (Status reason = Align(plan, b, ui); !reason.ok()) return reason;

  // The parts refer to the workbench's members, so every later stage works on the state alignment
  // left.
  ChainParts parts = b.Parts(ui);
  if (plan.reference) {
    ui.SetStage("reference");
    if (plan.refFrames > 0) b.ranking.Refframes_Value = plan.refFrames;
    ReferenceRun reference(parts);
    if (reference.MakerefClick() != ChainStatus::Completed)
      return ui.Reason("the reference frame failed");
  }
  // Each frame the stack reports is collected here; the list is cleared just before stacking so
  // the count covers only that pass.
  std::vector<int> added;
  ChainHooks hooks;
  hooks.stack.frameDone = [&](int frame) { added.push_back(frame); };
  // Optimizing measures the points itself; without it, smooth warp needs its points measured in a
  // separate pass.
  if (plan.optimize) {
    ui.SetStage("optimize");
    if (OptimizeKeptFrames(parts) != ChainStatus::Completed) return ui.Reason("optimizing failed");
  } else if (SmoothWarp(b)) {
    ui.SetStage("points");  // measured while optimizing otherwise
    if (MeasureKeptPoints(parts) != ChainStatus::Completed)
      return ui.Reason("measuring the points failed");
  }
  // Without --stack the run ends here, once the kept frames are aligned and, if asked, optimized.
  if (!plan.stack) return {};
  ui.SetStage("stack");
  added.clear();
  if (StackAndProcess(parts, hooks) != ChainStatus::Completed) return ui.Reason("stacking failed");
  // The stacked count is the number of frameDone calls during StackAndProcess.
  result.stacked = static_cast<int>(added.size());
  if (b.stack.AutoStackSize) ui.Note(StackSizeText(b.stack.AutoSize, b.stack.MultiPointMode));
  if (b.stack.MultiPointMode)
    ui.Note("stacked on " + std::to_string(b.points.Count()) + " alignment points (" +
            (SmoothWarp(b) ? "smooth warp" : "zones") + ")");
  if (plan.process) {
    // Render options are found only now, on the stack, before the wavelets process the whole
    // image; turn, flip, crop and resize follow the wavelets.
    if (Status found = FindRenderOptions(plan.render, b, ui); !found.ok()) return found;
    ui.SetStage("wavelets");
    if (Status done = b.wavelets.DoAllClick(s, b.waveletControls, ui); !done.ok()) return done;
    if (Status done = ApplyFinalOptions(plan.final, s); !done.ok()) return done;
  }
  // Without an output name nothing is written and the run still succeeds.
  if (plan.output.empty()) return {};
  return Save(plan, b, ui, result);
}

}  // namespace kalvinor
