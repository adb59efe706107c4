// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli align: registers and grades every frame of a source on one feature (or on
// every point of a points file), optionally refines the shifts with the optimizer, and writes
// the per-frame shifts and grades as CSV.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "align/align_all.h"
#include "align/alignment_feature.h"
#include "batch/headless_ui.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"
#include "optimize/multi_point_run.h"

namespace kalvinor::cli {

namespace {

constexpr int kDefaultBox = 64;
constexpr int kDefaultEstimator = 4;  // "Градиент"

int Fail(int status, const std::string& reason) {
  std::fprintf(stderr, "kalvinor-cli: align: %s\n", reason.c_str());
  return status;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// Quiet unattended answers; a progress line and the warnings of the run on stderr.
class AlignUi : public HeadlessUi {
 public:
  AlignUi() : HeadlessUi(true) {}
  MessageAnswer Ask(const Message& message) override {
    if (message.kind == MsgKind::Warning)
      std::fprintf(stderr, "kalvinor-cli: align: %s\n", OneLine(message.title + ": " + message.text).c_str());
    return HeadlessUi::Ask(message);
  }
  void SetProgress(int position, int maximum) override {
    if (position == last_) return;
    last_ = position;
    std::fprintf(stderr, "\r%s: frame %d of %d", stage_.c_str(), position, maximum);
    if (position >= maximum) std::fputc('\n', stderr);
  }
  // What the progress lines say is running: "align", "optimize", "align point 2" ...
  void SetStage(std::string stage) {
    stage_ = std::move(stage);
    last_ = -1;
  }

 private:
  int last_ = -1;
  std::string stage_ = "align";
};

bool ParseInt(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

struct AlignArgs {
  std::vector<std::string> sources;
  int x = 0, y = 0;
  bool haveX = false, haveY = false;
  int box = kDefaultBox;
  int estimator = kDefaultEstimator;
  int margin = 2;
  bool optimize = false;
  std::string points;
  std::string csv;
};

// Empty on success, else the reason.
std::string ParseArgs(const std::vector<std::string>& args, AlignArgs& a) {
  const std::map<std::string, int*> numbers = {{"--x", &a.x},
                                               {"--y", &a.y},
                                               {"--box", &a.box},
                                               {"--estimator", &a.estimator},
                                               {"--margin", &a.margin}};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      a.sources.push_back(arg);
      continue;
    }
    if (arg == "--optimize") {
      a.optimize = true;
      continue;
    }
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "--csv") {
      a.csv = value;
    } else if (arg == "--points") {
      a.points = value;
    } else if (const auto it = numbers.find(arg); it != numbers.end()) {
      if (!ParseInt(value, *it->second)) return arg + " '" + value + "' is not a whole number";
      a.haveX = a.haveX || arg == "--x";
      a.haveY = a.haveY || arg == "--y";
    } else {
      return "unknown option " + arg;
    }
  }
  if (a.sources.empty()) return "no source given";
  if (a.points.empty() && (!a.haveX || !a.haveY)) return "--x and --y are required";
  if (a.haveX != a.haveY) return "--x and --y go together";
  if (a.csv.empty()) return "--csv is required";
  if (a.box < 32 || a.box > 512 || (a.box & (a.box - 1)) != 0)
    return "--box must be 32, 64, 128, 256 or 512";
  if (a.estimator < 0 || a.estimator > 6) return "--estimator must be 0..6";
  if (a.margin < 1 || a.margin > 10) return "--margin must be 1..10";
  return {};
}

// One row per frame (entry 0) or, with points, per frame and point.
std::string CsvOf(const Session& s, int points, bool fractions) {
  std::string csv = points > 0 ? "frame,point,X,Y,Q,D,Ex" : "frame,X,Y,Q,D,Peak,Brightness,Ex";
  csv += fractions ? ",XF,YF\n" : "\n";
  char line[240];
  for (int f = 0; f < s.FrameCount; ++f) {
    const FrameRecord& rec = s.Frames[f];
    for (int p = points > 0 ? 1 : 0; p <= points; ++p) {
      const AlignEntry& e = rec.Entries[p];
      if (points > 0)
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.9g,%.9g,%d", f, p, e.X, e.Y, e.Q, e.D, rec.Ex ? 1 : 0);
      else
        std::snprintf(line, sizeof line, "%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%d", f, e.X, e.Y, e.Q, e.D,
                      e.Peak, e.Brightness, rec.Ex ? 1 : 0);
      csv += line;
      if (fractions) {
        std::snprintf(line, sizeof line, ",%.6f,%.6f", rec.XF, rec.YF);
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
  if (const std::string reason = ParseArgs(args, a); !reason.empty()) return Fail(2, reason);

  Session session;
  session.CommandLineRun = true;
  FormSettings settings;
  settings.QualityMethodCombo_ItemIndex = a.estimator;
  AlignUi ui;
  if (!LoadSource(session, settings, ui, a.sources, SourceOrigin::Dialog))
    return Fail(1, ui.LastError().empty() ? "cannot open " + a.sources.front() : OneLine(ui.LastError()));
  if (session.SingleImage) return Fail(1, "a single still image has nothing to align");

  AlignPointSet points;
  if (!a.points.empty()) {
    if (const std::string reason = ReadPointsFile(a.points, session.FrameWidth, session.FrameHeight, points);
        !reason.empty())
      return Fail(1, a.points + ": " + reason);
    if (points.Count() == 0) return Fail(1, a.points + " holds no points");
    if (!a.haveX) {  // the feature is point 1 with its own box
      a.x = points.Point(1).PointX;
      a.y = points.Point(1).PointY;
      a.box = points.Point(1).PointBoxSize;
    }
  }

  AlignState align;
  int item = 0;
  while (BoxSizeForItem(item) < a.box) ++item;
  const std::string frameSize = std::to_string(session.FrameWidth) + "x" + std::to_string(session.FrameHeight);
  if (ChooseBoxSize(session, settings, align, ui, item) != item)
    return Fail(1, "a box of " + std::to_string(a.box) + " does not fit the " + frameSize + " frame");
  if (!FeatureClickInside(a.x, a.y, a.box / 2, session.FrameWidth, session.FrameHeight))
    return Fail(1, "the " + std::to_string(a.box) + " box at (" + std::to_string(a.x) + ", " +
                       std::to_string(a.y) + ") does not lie inside the " + frameSize + " frame");
  if (ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, a.x, a.y) != FeatureChoice::Accepted)
    return Fail(1, "the feature at (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") was refused");

  RankingState ranking;
  if (points.Count() > 0) {
    MultiPointHooks hooks;
    hooks.pointStarted = [&](const PointProgress& p) {
      if (!p.caption.empty()) ui.SetStage("align point " + std::to_string(p.total - p.done));
    };
    MultiPointRun run(session, settings, align, ranking, points, ui, hooks);
    if (run.AlignAllPoints() != MultiPointStatus::Completed)
      return Fail(1, ui.LastError().empty() ? "alignment failed" : OneLine(ui.LastError()));
    ranking.FrameLimit = std::max(session.IncludedCount - 1, 0);  // every point keeps every frame
    LimitPerPoint(session, ranking, points);
  } else {
    AlignAllRun run(session, settings, align, ranking, ui);
    if (run.Alignallframes() != AlignRunStatus::Completed)
      return Fail(1, ui.LastError().empty() ? "alignment failed" : OneLine(ui.LastError()));
  }

  if (a.optimize) {
    // The full search, so that the sub-pixel remainders are measured too.
    settings.FastOptim_Checked = false;
    OptimizerControls controls;
    controls.SearchArea_Value = a.margin;
    OptimizerState state;
    ui.SetStage("optimize");
    const OptimizeStatus status =
        points.Count() > 0
            ? Optimize_AllAlignpoints(session, settings, align, ranking, controls, state, points, ui)
            : Optimizer(session, settings, align, ranking, controls, state, ui).Optimize_Alignpoint();
    if (status != OptimizeStatus::Completed)
      return Fail(1, ui.LastError().empty() ? "optimizing failed" : OneLine(ui.LastError()));
  }

  if (const std::string error = WriteFileAtomically(a.csv, CsvOf(session, points.Count(), a.optimize));
      !error.empty())
    return Fail(1, error);
  std::fprintf(stderr, "align: %d frames graded, %d included, written to %s\n", session.FrameCount,
               session.IncludedCount, a.csv.c_str());
  return 0;
}

}  // namespace kalvinor::cli
