// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli export-avi: aligns the source on a feature, keeps the best frames (refining their
// shifts with --optimize) and writes them as a video: each frame cut at its registered position,
// or with --integrate each video frame a stack of a few consecutive kept frames.
#include <algorithm>
#include <cctype>

#include "batch/unattended_run.h"
#include "chain/auto_stack_size.h"
#include "chain/processing_chain.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "stack/avi_export.h"

namespace kalvinor::cli {

namespace {

// Used both as the message prefix in Fail and as the HeadlessUi name and command.
constexpr const char* kCommand = "export-avi";
// The range of Integratestep.
constexpr int kFewestIntegrated = 3, kMostIntegrated = 50;

struct ExportArgs {
  FeatureArgs feature;
  KeepArgs keep;
  // 0 selects WriteRegisteredAvi; any value above 0 selects WriteIntegratedAvi with this many
  // frames per stack.
  int integrate = 0;  // frames per stack; 0: the registered video
  int method = kRunningAverage;
  int area = kFeatureBoxArea;
  // Record that --mode or --area was given explicitly, so ParseArgs can reject them with the wrong
  // kind of video even when the value equals the default.
  bool haveMode = false, haveArea = false;
  bool optimize = false;
  std::string output;
};

// The comparison is case-insensitive, so "OUT.AVI" passes, while names shorter than four
// characters fail. tolower receives an unsigned char so bytes above 127 are not passed as negative
// values.
bool EndsWithAvi(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".avi";
}

// Empty on success, else the reason.
std::string ParseArgs(const std::vector<std::string>& args, ExportArgs& a) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string reason;
    // The shared parsers run first, and || means TakeKeepArg only sees arguments TakeFeatureArg
    // declined. Either may claim an argument and set reason, which ends parsing.
    if (TakeFeatureArg(args, i, a.feature, reason) || TakeKeepArg(args, i, a.keep, reason)) {
      if (!reason.empty()) return reason;
      continue;
    }
    const std::string& arg = args[i];
    if (arg == "--optimize") {
      a.optimize = true;
      continue;
    }
    // Whatever the shared parsers and this command's own options do not claim is an error,
    // including options other commands accept.
    if (arg != "-o" && arg != "--integrate" && arg != "--mode" && arg != "--area")
      return "unknown option " + arg;
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "-o") a.output = value;
    // Both a non-number and a number outside 3..50 give the same message; for example,
    // "--integrate 2" is refused.
    if (arg == "--integrate" && (!ParseInt(value, a.integrate) || a.integrate < kFewestIntegrated ||
                                 a.integrate > kMostIntegrated))
      return "--integrate takes " + std::to_string(kFewestIntegrated) + ".." +
             std::to_string(kMostIntegrated) + " frames";
    if (arg == "--mode") {
      if (value != "running" && value != "grouped") return "--mode takes running or grouped";
      a.method = value == "running" ? kRunningAverage : kFrameGroups;
      a.haveMode = true;
    }
    if (arg == "--area") {
      if (value != "feature" && value != "max") return "--area takes feature or max";
      a.area = value == "feature" ? kFeatureBoxArea : kMaximumArea;
      a.haveArea = true;
    }
  }
  // The cross-option rules run after the loop so the order of options on the line does not matter.
  // Unlike stack, a feature position is mandatory here.
  const FeatureArgs& f = a.feature;
  if (f.sources.empty()) return "no source given";
  if (!f.haveX || !f.haveY) return "--x and --y are required: the feature to register on";
  if (a.output.empty()) return "-o is required";
  if (!EndsWithAvi(a.output)) return "-o must end in .avi";
  if (a.haveMode && a.integrate == 0) return "--mode goes with --integrate";
  if (a.haveArea && a.integrate > 0) return "--area is for the registered video, not --integrate";
  // Keep rules are checked before the shared ones; the empty-source rule in CheckFeatureArgs is
  // already covered above.
  if (const std::string keep = CheckKeepArgs(a.keep); !keep.empty()) return keep;
  return CheckFeatureArgs(f);
}

}  // namespace

int ExportAvi(const std::vector<std::string>& args) {
  ExportArgs a;
  if (const std::string reason = ParseArgs(args, a); !reason.empty())
    return Fail(kCommand, 2, reason);
  Workbench bench;
  HeadlessUi ui(std::string("kalvinor-cli: ") + kCommand, kCommand, a.feature.progress);
  UnattendedPlan plan;
  plan.sources = a.feature.sources;
  plan.x = a.feature.x;
  plan.y = a.feature.y;
  plan.box = a.feature.box;
  plan.estimator = a.feature.estimator;
  plan.keep = a.keep.keep;
  plan.keepPercent = a.keep.keepPercent;
  plan.autoKeep = a.keep.autoKeep;
  plan.optimize = a.optimize;
  // The unattended run only aligns and ranks the frames; the export below does any stacking
  // itself.
  plan.stack = false;
  UnattendedResult aligned;
  if (const Status run = RunUnattended(plan, bench, ui, aligned); !run.ok())
    return Fail(kCommand, 1, run.reason());

  int lastRank = bench.ranking.SliderMaximum;
  if (a.keep.autoKeep) {
    // As many as a stack of the kept frames would take.
    bench.stack.StackSlider_Value = lastRank;
    ui.SetStage("keep");
    ChainParts parts = bench.Parts(ui);
    if (ChooseStackSize(parts) != ChainStatus::Completed)
      return Fail(kCommand, 1, ui.Reason("choosing how many frames to keep failed"));
    lastRank = bench.stack.StackSlider_Value;
    ui.Note(StackSizeText(bench.stack.AutoSize, false));
  }

  AviExportRequest request;
  request.path = a.output;
  request.lastRank = lastRank;
  request.askOverwrite = false;
  request.area = a.area;
  request.groupSize = a.integrate;
  request.method = a.method;
  ui.SetStage("video");
  // Only the integrated writer needs settings, the stack state and the alignment points, because
  // it stacks groups of frames.
  const AviExportResult result =
      a.integrate > 0 ? WriteIntegratedAvi(bench.session, bench.settings, bench.stack,
                                           bench.points.Points, ui, request)
                      : WriteRegisteredAvi(bench.session, ui, request);
  switch (result.status) {
    case AviExportStatus::Written:
      ui.Note(std::string(kCommand) + ": " + std::to_string(result.written) + " video frames of " +
              std::to_string(result.width) + "x" + std::to_string(result.height) + " from " +
              std::to_string(result.listed) + " frames written to " + a.output);
      return 0;
    case AviExportStatus::Failed:
      return Fail(kCommand, 1, result.reason.reason());
    // Any result other than Written or Failed ends as a generic reason built by the UI.
    default:
      return Fail(kCommand, 1, ui.Reason("no video was written"));
  }
}

}  // namespace kalvinor::cli
