// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli stack: aligns a source on one feature, keeps the best frames, optionally refines
// their shifts, stacks them and writes the 16-bit result.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/align_all.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "optimize/optimizer.h"
#include "output/image_save.h"
#include "stack/stack_engine.h"

namespace kalvinor::cli {

namespace {

const std::string kCommand = "stack";

struct StackArgs {
  FeatureArgs feature;
  int keep = 0;          // frames kept; 0 keeps every included frame
  int keepPercent = 0;   // or this share of them
  bool optimize = false;
  std::string output;
};

std::string ParseArgs(const std::vector<std::string>& args, StackArgs& a) {
  bool haveKeep = false, havePercent = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string reason;
    if (TakeFeatureArg(args, i, a.feature, reason)) {
      if (!reason.empty()) return reason;
      continue;
    }
    const std::string& arg = args[i];
    if (arg == "--optimize") {
      a.optimize = true;
      continue;
    }
    if (arg != "-o" && arg != "--keep" && arg != "--keep-percent") return "unknown option " + arg;
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "-o") {
      a.output = value;
    } else if (!ParseInt(value, arg == "--keep" ? a.keep : a.keepPercent)) {
      return arg + " '" + value + "' is not a whole number";
    }
    haveKeep = haveKeep || arg == "--keep";
    havePercent = havePercent || arg == "--keep-percent";
  }
  if (a.feature.sources.empty()) return "no source given";
  if (!a.feature.haveX || !a.feature.haveY) return "--x and --y are required";
  if (a.output.empty()) return "-o is required";
  if (haveKeep && havePercent) return "--keep and --keep-percent exclude each other";
  if (haveKeep && a.keep < 1) return "--keep must be at least 1";
  if (havePercent && (a.keepPercent < 1 || a.keepPercent > 100)) return "--keep-percent must be 1..100";
  SaveFilter filter;
  if (!SaveFilterForName(a.output, filter)) return "-o must end in .tif, .png, .fit, .bmp or .jpg";
  return CheckFeatureArgs(a.feature);
}

// The last rank kept: --keep frames, --keep-percent of the included frames, or all of them.
int LastKeptRank(const StackArgs& a, int included) {
  int kept = included;
  if (a.keep > 0) kept = a.keep;
  if (a.keepPercent > 0) kept = static_cast<int>(std::ceil(included * a.keepPercent / 100.0));
  return std::clamp(kept, 1, std::max(included, 1)) - 1;
}

}  // namespace

int Stack(const std::vector<std::string>& args) {
  StackArgs a;
  if (const std::string reason = ParseArgs(args, a); !reason.empty()) return Fail(kCommand, 2, reason);

  Session session;
  FormSettings settings;
  ProgressUi ui(kCommand);
  AlignState align;
  if (std::string reason = OpenForAlignment(a.feature, session, settings, ui); !reason.empty())
    return Fail(kCommand, 1, reason);
  if (std::string reason = ChooseFeature(a.feature, session, settings, align, ui); !reason.empty())
    return Fail(kCommand, 1, reason);

  ui.SetStage("align");
  RankingState ranking;
  if (AlignAllRun(session, settings, align, ranking, ui).Alignallframes() != AlignRunStatus::Completed)
    return Fail(kCommand, 1, ui.Reason("alignment failed"));
  ranking.PreviewPosition = LastKeptRank(a, session.IncludedCount);
  SetLimitClick(session, settings, ranking, ui);

  if (a.optimize) {
    ui.SetStage("optimize");
    OptimizerControls controls;
    OptimizerState state;
    if (Optimizer(session, settings, align, ranking, controls, state, ui).OptimizeBeforeStack() !=
        OptimizeStatus::Completed)
      return Fail(kCommand, 1, ui.Reason("optimizing failed"));
  }

  ui.SetStage("stack");
  StackOptions options;
  options.StackSlider_Value = ranking.SliderMaximum;
  const StackResult stacked = StackButtonClick(session, settings, options, ui);
  if (stacked.status != StackStatus::Completed) return Fail(kCommand, 1, ui.Reason("stacking failed"));

  SaveChoice choice;
  choice.path = a.output;
  SaveFilterForName(a.output, choice.filter);
  bool calibration = false;
  const SaveOutcome saved = SaveStackImage(session, ui, choice, settings.Colourstack_Checked, calibration);
  if (!saved.saved) return Fail(kCommand, 1, saved.error.empty() ? ui.Reason("nothing was written") : saved.error);
  for (const std::string& file : saved.files)
    std::fprintf(stderr, "stack: %d of %d frames stacked, written to %s\n", stacked.stacked,
                 session.FrameCount, file.c_str());
  return 0;
}

}  // namespace kalvinor::cli
