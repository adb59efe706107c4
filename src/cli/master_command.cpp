// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli master-dark and master-flat: combine a dark or flat series into the master
// frame the stack calibrates with, written as FITS other programs read too.

#include "batch/unattended_run.h"
#include "calibrate/calibration_files.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/session.h"
#include "input/frame_reader.h"
#include "input/load_source.h"
#include "stack/master_run.h"

namespace kalvinor::cli {

namespace {

// Only the sources and the progress and quiet settings of FeatureArgs are used. An empty clip
// means the plain mean, and format follows the output name.
struct MasterArgs {
  FeatureArgs feature;  // the sources and progress
  std::string output, dark;
  std::optional<SigmaLimits> clip;
  MasterFormat format = MasterFormat::Float;
};

Status ParseMasterArgs(const std::vector<std::string>& args, bool flat, MasterArgs& a) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options that take a value are handled here. --dark counts only for master-flat, so in
    // master-dark it reaches TakeFeatureArg, is refused and gives "unknown option".
    const bool valued = arg == "-o" || arg == "--sigma" || (flat && arg == "--dark");
    if (!valued) {
      std::string reason;
      // A feature position has no meaning for a master frame, so --x or --y is refused after
      // TakeFeatureArg has consumed it and its value.
      if (!TakeFeatureArg(args, i, a.feature, reason) || a.feature.haveX || a.feature.haveY)
        return "unknown option " + arg;
      if (!reason.empty()) return reason;
      continue;
    }
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "-o") a.output = value;
    if (arg == "--dark") a.dark = value;
    if (arg == "--sigma") {
      SigmaLimits limits;
      // The factor's bounds are inclusive: 0.01 and 8 are accepted.
      if (!ParseReal(value, 0.01, 8, limits.k)) return "--sigma takes a factor 0.01..8, like 2.5";
      a.clip = limits;
    }
  }
  if (a.feature.sources.empty()) return "no source given";
  if (a.output.empty()) return "-o is required";
  CalibrationFileType type;
  // Only FITS names are accepted as output: .fit and .fits give 32-bit float, and .fitk gives
  // 16-bit integers.
  if (!CalibrationFileTypeForName(a.output, type) ||
      (type != CalibrationFileType::Fits && type != CalibrationFileType::Fitk))
    return "-o must end in .fit, .fits (32-bit float) or .fitk (16-bit)";
  a.format = type == CalibrationFileType::Fitk ? MasterFormat::Fitk : MasterFormat::Float;
  // CheckFeatureArgs is not called here, so only its quiet/progress rule is repeated.
  if (a.feature.quiet && a.feature.haveProgress) return "--quiet and --progress exclude each other";
  return Status();
}

int MakeMaster(const std::string& command, const std::vector<std::string>& args, bool flat) {
  MasterArgs a;
  if (const Status parsed = ParseMasterArgs(args, flat, a); !parsed.ok())
    return Fail(command, 2, parsed.reason());
  Workbench bench;
  Session& s = bench.session;
  HeadlessUi ui("kalvinor-cli: " + command, command, a.feature.progress);
  s.Run.CommandLineRun = true;
  // One frame is a master of its own; a series opens as usual.
  if (!LoadSource(s, bench.settings, ui, a.feature.sources, SourceOrigin::Dialog))
    return Fail(command, 1, ui.Reason("cannot open " + a.feature.sources.front()));
  ColourPlanes dark;
  if (!a.dark.empty()) {
    CalibrationFileType type;
    // A dark with an unrecognised name is a usage error (status 2); one that fails to load gives
    // status 1.
    if (!CalibrationFileTypeForName(a.dark, type))
      return Fail(command, 2, a.dark + ": a dark must end in .bmp, .png, .fit, .fits or .fitk");
    const CalibrationLoad load = LoadCalibrationFile(a.dark, type, CalibrationRole::Dark, dark);
    // The loader's own reason is preferred; without one, the message comes from LoadMessage for
    // the dark role.
    if (!load.Usable())
      return Fail(command, 1,
                  load.reason.empty()
                      ? a.dark + ": " + LoadMessage(load, CalibrationRole::Dark).text
                      : load.reason);
  }
  ui.SetStage(flat ? "flat" : "dark");
  ColourPlanes master;
  // The dark is passed only when --dark was given; otherwise the pointer is null.
  if (const Status made =
          MakeMasterFrame(s, ui, flat ? CalibrationRole::Flat : CalibrationRole::Dark, a.clip,
                          a.dark.empty() ? nullptr : &dark, master);
      !made.ok())
    return Fail(command, 1, made.reason());
  // Whether the source is colour decides both how WriteMaster writes the master and which names
  // MasterFileNames lists for the notes below.
  const bool colour = s.Source.Reader->Info().colour;
  if (const Status written = WriteMaster(a.output, master, colour, a.format); !written.ok())
    return Fail(command, 1, written.reason());
  for (const std::string& file : MasterFileNames(a.output, colour, a.format))
    ui.Note(command + ": " + std::to_string(s.Source.FrameCount) + " frames combined, written to " +
            file);
  return 0;
}

}  // namespace

// The two commands differ only in their name and the flat flag passed to MakeMaster.
int MasterDark(const std::vector<std::string>& args) {
  return MakeMaster("master-dark", args, false);
}
int MasterFlat(const std::vector<std::string>& args) {
  return MakeMaster("master-flat", args, true);
}

}  // namespace kalvinor::cli
