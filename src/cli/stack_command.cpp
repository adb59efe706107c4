// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli stack and run: the unattended chain from the command line. stack aligns on one
// feature, keeps the best frames, optionally refines their shifts, stacks them and writes the
// stack, or with a wavelet scheme or layer values the processed stack; run does the whole
// chain (reference, points, optimizer, stack, wavelets) and writes the processed image.
#include <algorithm>
#include <iterator>

#include "batch/number_list.h"
#include "batch/unattended_run.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "output/output_naming.h"

namespace kalvinor::cli {

namespace {

// Parses the options of the stack and run commands into one unattended plan, then hands that plan
// to RunUnattended and reports every file it wrote. ParseArgs lets the shared feature and keep
// helpers claim their options first, reads the remaining options and their values itself, and
// checks the combinations only after the loop, so options can come in any order. RunChain copies
// the feature and keep choices into the plan, decides whether the stack is processed and fills in
// a default output name before the run. Exit codes are 2 for bad options, 1 for a failed run and 0
// for success.
struct ChainArgs {
  FeatureArgs feature;
  KeepArgs keep;
  UnattendedPlan plan;
};

bool ParseLayers(const std::string& text, std::array<int, 6>& layers) {
  std::vector<int> values;
  if (!ParseNumberList(text, layers.size(), -50, 1000, values)) return false;
  // Only as many slots as ParseNumberList returned are overwritten; any others keep the zero from
  // the caller's value-initialised array.
  std::copy(values.begin(), values.end(), layers.begin());
  return true;
}

// Options of stack (run = false) or run; empty on success, else the reason.
std::string ParseArgs(const std::vector<std::string>& args, bool run, ChainArgs& a) {
  UnattendedPlan& p = a.plan;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string reason;
    // When either helper takes the option, a non-empty reason means its value was refused; an
    // empty one means the option was consumed.
    if (TakeFeatureArg(args, i, a.feature, reason) || TakeKeepArg(args, i, a.keep, reason)) {
      if (!reason.empty()) return reason;
      continue;
    }
    const std::string& arg = args[i];
    // Only stack accepts --optimize; run has it set before parsing, so for run the word falls
    // through to the known check and is reported as unknown.
    if (arg == "--optimize" && !run) {
      p.optimize = true;
      continue;
    }
    if (arg == "--colour" || arg == "--mono") {
      // p.colour is unset until the first flag, so repeating the same flag passes, while "--mono
      // --colour" fails here.
      if (p.colour && *p.colour != (arg == "--colour"))
        return "--colour and --mono exclude each other";
      p.colour = arg == "--colour";
      continue;
    }
    // The reference, render and final options exist only for run; for stack they are unknown
    // options.
    const bool known = arg == "-o" || arg == "--scheme" || arg == "--layers" ||
                       arg == "--debayer" || arg == "--points" || arg == "--weight" ||
                       arg == "--dark" || arg == "--flat" || arg == "--sigma" ||
                       arg == "--drizzle" || arg == "--pixfrac" || arg == "--resample" ||
                       (run && arg == "--reference") || (run && IsRenderOption(arg)) ||
                       (run && IsFinalOption(arg));
    if (!known) return "unknown option " + arg;
    // Every option in the known list takes one value, so a trailing option with nothing after it
    // is refused before i is advanced.
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (IsRenderOption(arg)) {
      if (const Status render = ParseRenderOption(arg, value, p.render); !render.ok())
        return render.reason();
      continue;
    }
    if (IsFinalOption(arg)) {
      if (const Status final = ParseFinalOption(arg, value, p.final); !final.ok())
        return final.reason();
      continue;
    }
    if (arg == "-o") p.output = value;
    if (arg == "--dark") p.darkFile = value;
    if (arg == "--flat") p.flatFile = value;
    if (arg == "--sigma") {
      double k = 0;
      if (!ParseReal(value, 0.01, 8, k)) return "--sigma takes a factor 0.01..8, like 2.5";
      p.sigma = k;
    }
    if (arg == "--drizzle" || arg == "--resample") {
      double factor = 0;
      // Drizzle goes up to 3 and resample up to 4, so "--drizzle 3.5" is refused while "--resample
      // 3.5" passes.
      const double highest = arg == "--drizzle" ? 3 : 4;
      if (!ParseReal(value, 1, highest, factor))
        return arg + " takes a factor 1.." + std::to_string(int(highest)) + ", like 2";
      (arg == "--drizzle" ? p.drizzle : p.resample) = factor;
    }
    if (arg == "--pixfrac") {
      int percent = 0;
      // ParseInt alone accepts any whole number, so the 10..100 bound is checked here.
      if (!ParseInt(value, percent) || percent < 10 || percent > 100)
        return "--pixfrac takes a percentage 10..100, like 80";
      p.pixfrac = percent;
    }
    if (arg == "--scheme") p.scheme = value;
    if (arg == "--points") {
      // "auto" turns on automatic points and clears any file; any other value is a file name and
      // turns automatic points off, so the last --points given wins.
      p.autoPoints = value == "auto";
      p.pointsFile = p.autoPoints ? "" : value;
    }
    if (arg == "--weight") {
      if (value != "quality" && value != "equal") return "--weight takes quality or equal";
      p.qualityWeighted = value == "quality";
    }
    if (arg == "--debayer") {
      static const char* const kPatterns[] = {"GR", "RG", "BG", "GB"};
      const auto* found = std::find(std::begin(kPatterns), std::end(kPatterns), value);
      if (found == std::end(kPatterns)) return "--debayer takes GR, RG, BG or GB";
      // The stored number is the position in the list, so BG becomes 2.
      p.debayer = static_cast<int>(found - std::begin(kPatterns));
    }
    if (arg == "--layers") {
      std::array<int, 6> layers{};
      if (!ParseLayers(value, layers))
        return "--layers needs six whole numbers -50..1000, like 10,20,10,10,10,10";
      p.layers = layers;
    }
    if (arg == "--reference") {
      // Only the number's form is checked here; the lower bound of 2 is checked after the loop,
      // since p.reference marks that the option was given.
      if (!ParseInt(value, p.refFrames)) return arg + " '" + value + "' is not a whole number";
      p.reference = true;
    }
  }
  // The checks below run after every option is read, because the options they combine may come in
  // either order.
  const FeatureArgs& f = a.feature;
  if (f.sources.empty()) return "no source given";
  if (f.haveX != f.haveY) return "--x and --y go together";
  // Run may leave -o out, because RunChain names the output after the first source.
  if (!run && p.output.empty()) return "-o is required";
  if (const std::string keep = CheckKeepArgs(a.keep); !keep.empty()) return keep;
  if (p.reference && p.refFrames < 2) return "--reference must be at least 2";
  if (!p.scheme.empty() && p.layers) return "--scheme and --layers exclude each other";
  if (p.drizzle && p.resample) return "--drizzle and --resample exclude each other";
  if ((p.drizzle || p.resample) && (p.autoPoints || !p.pointsFile.empty()))
    return "--drizzle and --resample stack on one alignment point, not with --points";
  if ((p.drizzle || p.resample) && p.sigma)
    return "--drizzle and --resample do not combine with --sigma";
  // A set pixfrac is at least 10, so a non-zero value means --pixfrac was given.
  if (p.pixfrac && !p.drizzle) return "--pixfrac goes with --drizzle";
  SaveFilter filter;
  // The filter is not used further; the call only tests that the extension names a supported
  // format.
  if (!p.output.empty() && !SaveFilterForName(p.output, filter))
    return "-o must end in .tif, .png, .fit, .bmp or .jpg";
  return CheckFeatureArgs(f);
}

int RunChain(const std::string& command, const std::vector<std::string>& args, bool run) {
  ChainArgs a;
  // Run always optimizes; stack does so only when --optimize sets the flag while parsing, which
  // overwrites this false.
  a.plan.optimize = run;
  if (const std::string reason = ParseArgs(args, run, a); !reason.empty())
    return Fail(command, 2, reason);
  UnattendedPlan& plan = a.plan;
  plan.sources = a.feature.sources;
  // Without --x and --y the plan gets 0, 0.
  plan.x = a.feature.haveX ? a.feature.x : 0;
  plan.y = a.feature.haveY ? a.feature.y : 0;
  plan.box = a.feature.box;
  plan.estimator = a.feature.estimator;
  plan.keep = a.keep.keep;
  plan.keepPercent = a.keep.keepPercent;
  plan.autoKeep = a.keep.autoKeep;
  // The stack is processed for run, and for stack only when a wavelet scheme or layer values were
  // given.
  plan.process = run || !plan.scheme.empty() || plan.layers.has_value();
  // Without -o the processed image goes next to the source, under its name.
  if (plan.output.empty()) plan.output = WithoutExtension(plan.sources.front()) + ".png";

  Workbench bench;
  HeadlessUi ui("kalvinor-cli: " + command, command, a.feature.progress);
  UnattendedResult result;
  if (const Status run = RunUnattended(plan, bench, ui, result); !run.ok())
    return Fail(command, 1, run.reason());
  // The run can write more than one file; each one gets its own note with the count stacked out of
  // the source's frame count.
  for (const std::string& file : result.files)
    ui.Note(command + ": " + std::to_string(result.stacked) + " of " +
            std::to_string(bench.session.Source.FrameCount) + " frames stacked, written to " +
            file);
  return 0;
}

}  // namespace

// Entry point of the stack command.
int Stack(const std::vector<std::string>& args) {
  return RunChain("stack", args, false);
}
// Entry point of the run command, which also processes the stack.
int Run(const std::vector<std::string>& args) {
  return RunChain("run", args, true);
}

}  // namespace kalvinor::cli
