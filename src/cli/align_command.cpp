// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli align: registers and grades every frame of a source on one feature (or on
// every point of a points file), optionally refines the shifts with the optimizer, and writes
// the per-frame shifts and grades as CSV.
#include <algorithm>
#include <cstdio>

#include "align/align_all.h"
#include "batch/unattended_run.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "optimize/multi_point_run.h"

namespace kalvinor::cli {

namespace {

// The command's name heads every failure message and the headless UI's title.
const std::string kCommand = "align";

struct AlignArgs {
  FeatureArgs feature;
  // margin becomes the optimizer's SearchArea, and a resample of 0 leaves resampling off.
  int margin = 2;
  bool optimize = false;
  double resample = 0;  // with optimize: refine on windows this many times finer
  std::string points;
  std::string csv;
};

// Empty on success, else the reason.
std::string ParseArgs(const std::vector<std::string>& args, AlignArgs& a) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string reason;
    // Feature options are tried first. A match with a non-empty reason is a parse error, and a
    // match without one moves on.
    if (TakeFeatureArg(args, i, a.feature, reason)) {
      if (!reason.empty()) return reason;
      continue;
    }
    const std::string& arg = args[i];
    if (arg == "--optimize") {
      a.optimize = true;
      continue;
    }
    if (arg != "--csv" && arg != "--points" && arg != "--margin" && arg != "--resample")
      return "unknown option " + arg;
    if (i + 1 == args.size()) return arg + " needs a value";
    // Options with a value take the next argument, so a value is never read as an option itself.
    const std::string& value = args[++i];
    if (arg == "--csv") a.csv = value;
    if (arg == "--points") a.points = value;
    if (arg == "--margin" && !ParseInt(value, a.margin))
      return arg + " '" + value + "' is not a whole number";
    if (arg == "--resample" && !ParseReal(value, 1, 4, a.resample))
      return "--resample takes a factor 1..4, like 2";
  }
  const FeatureArgs& f = a.feature;
  if (f.sources.empty()) return "no source given";
  // Without a points file both --x and --y are required. With one, they are optional but still go
  // together.
  if (a.points.empty() && (!f.haveX || !f.haveY)) return "--x and --y are required";
  if (f.haveX != f.haveY) return "--x and --y go together";
  if (a.csv.empty()) return "--csv is required";
  if (a.margin < 1 || a.margin > 10) return "--margin must be 1..10";
  // Resampling needs --optimize and a single feature.
  if (a.resample > 0 && (!a.optimize || !a.points.empty()))
    return "--resample goes with --optimize on one feature, not with --points";
  return CheckFeatureArgs(f);
}

// One row per frame (entry 0) or, with points, per frame and point.
std::string CsvOf(const Session& s, int points, bool fractions) {
  // With points there is a point column and no Peak or Brightness. The fraction flag appends XF
  // and YF to every row.
  std::string csv = points > 0 ? "frame,point,X,Y,Q,D,Ex" : "frame,X,Y,Q,D,Peak,Brightness,Ex";
  csv += fractions ? ",XF,YF\n" : "\n";
  // Each row is formatted into a fixed 240-character buffer, which snprintf truncates rather than
  // overruns.
  char line[240];
  for (int f = 0; f < s.Source.FrameCount; ++f) {
    const FrameRecord& rec = s.Tables.Frames[f];
    // With points the rows cover entries 1 .. points and skip entry 0. Without points only entry 0
    // is written, one row per frame.
    for (int p = points > 0 ? 1 : 0; p <= points; ++p) {
      const AlignEntry& e = rec.Entries[p];
      if (points > 0)
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.9g,%.9g,%d", f, p, e.X, e.Y, e.Q, e.D,
                      rec.Ex ? 1 : 0);
      else
        std::snprintf(line, sizeof line, "%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%d", f, e.X, e.Y, e.Q, e.D,
                      e.Peak, e.Brightness, rec.Ex ? 1 : 0);
      csv += line;
      if (fractions) {
        std::snprintf(line, sizeof line, ",%.6f,%.6f", e.XF, e.YF);
        csv += line;
      }
      csv += "\n";
    }
  }
  return csv;
}

}  // namespace

int Align(const std::vector<std::string>& args) {
  AlignArgs a;
  // Argument errors exit with 2, every later failure with 1, and success with 0.
  if (const std::string reason = ParseArgs(args, a); !reason.empty())
    return Fail(kCommand, 2, reason);

  Workbench bench;
  Session& session = bench.session;
  FormSettings& settings = bench.settings;
  AlignState& align = bench.align;
  AlignPointSet& points = bench.points;
  HeadlessUi ui("kalvinor-cli: " + kCommand, kCommand, a.feature.progress);
  settings.QualityMethodCombo_ItemIndex = a.feature.estimator;
  if (const Status opened = OpenForAlignment(a.feature.sources, bench, ui); !opened.ok())
    return Fail(kCommand, 1, opened.reason());
  if (!a.points.empty()) {
    if (const Status read = ReadPointsFile(a.points, session.Geometry.FrameWidth,
                                           session.Geometry.FrameHeight, points);
        !read.ok())
      return Fail(kCommand, 1, a.points + ": " + read.reason());
    if (points.Count() == 0) return Fail(kCommand, 1, a.points + " holds no points");
    // Without --x and --y the feature is point 1, with its box as well as its position.
    if (!a.feature.haveX) {  // the feature is point 1 with its own box
      a.feature.x = points.Point(1).PointX;
      a.feature.y = points.Point(1).PointY;
      a.feature.box = points.Point(1).PointBoxSize;
    }
  }
  if (const Status placed = PlaceFeature(bench, ui, a.feature.x, a.feature.y, a.feature.box);
      !placed.ok())
    return Fail(kCommand, 1, placed.reason());

  RankingState& ranking = bench.ranking;
  if (points.Count() > 0) {
    MultiPointHooks hooks;
    hooks.pointStarted = [&](const PointProgress& p) {
      // The stage shows total minus done, so it counts down, and it changes only for points that
      // report a caption.
      if (!p.caption.empty()) ui.SetStage("align point " + std::to_string(p.total - p.done));
    };
    MultiPointRun run(session, settings, align, ranking, points, ui, hooks);
    if (run.AlignAllPoints() != MultiPointStatus::Completed)
      return Fail(kCommand, 1, ui.Reason("alignment failed"));
    // FrameLimit covers every included frame, floored at 0 when none is included, before the
    // per-point limits are set.
    ranking.FrameLimit =
        std::max(session.Tables.IncludedCount - 1, 0);  // every point keeps every frame
    LimitPerPoint(session, ranking, points, bench.stack);
  } else {
    AlignAllRun run(session, settings, align, ranking, ui);
    if (run.Alignallframes() != AlignRunStatus::Completed)
      return Fail(kCommand, 1, ui.Reason("alignment failed"));
  }

  if (a.optimize) {
    // The full search, so that the sub-pixel remainders are measured too.
    settings.FastOptim_Checked = false;
    bench.optimizer.SearchArea_Value = a.margin;
    if (a.resample > 0) {
      ranking.Resampled_Checked = true;
      ranking.ResampleSpin_Value = a.resample;
    }
    ui.SetStage("optimize");
    // Points are optimised together; a single feature uses the one-point optimizer.
    const OptimizeStatus status =
        points.Count() > 0
            ? Optimize_AllAlignpoints(session, settings, align, ranking, bench.optimizer,
                                      bench.optimizerState, points, bench.stack, ui)
            : Optimizer(session, settings, align, ranking, bench.optimizer, bench.optimizerState,
                        ui)
                  .Optimize_Alignpoint();
    if (status != OptimizeStatus::Completed)
      return Fail(kCommand, 1, ui.Reason("optimizing failed"));
  }

  // XF and YF are written whenever the run was optimised, and always for a single feature. The CSV
  // is written atomically, so a failed write leaves no partial file.
  if (const Status written = WriteFileAtomically(
          a.csv, CsvOf(session, points.Count(), a.optimize || points.Count() == 0));
      !written.ok())
    return Fail(kCommand, 1, written.reason());
  // The closing note counts all frames graded and those still included.
  ui.Note("align: " + std::to_string(session.Source.FrameCount) + " frames graded, " +
          std::to_string(session.Tables.IncludedCount) + " included, written to " + a.csv);
  return 0;
}

}  // namespace kalvinor::cli
