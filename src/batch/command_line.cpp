// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/paths.h"
#include "output/output_naming.h"

namespace kalvinor {

namespace fs = std::filesystem;

const char* const kSwitchHelp =
    "switches after the source (a switch is its first three letters, the value follows at once):\n"
    "  -XPn -YPn   feature position (either 0: chosen by the program)\n"
    "  -NFn        keep the n best frames after aligning (-NFauto: as many as the data supports)\n"
    "  -CRn        stack a reference from the n best frames first (n > 0 sets the number)\n"
    "  -MAfile     alignment points file: multi-point alignment (-MAauto: points placed by the "
    "program)\n"
    "  -WSname     wavelet scheme (a name alone is looked up in the scheme folders)\n"
    "  -DIdir      folder for the saved image\n"
    "  -FWn        seam width\n"
    "  -AStype     save the processed image as bmp (default), jpg, fit, tif or png under the\n"
    "              source's name\n"
    "  -EX         run without a window and exit when done\n"
    "  -BFn -EFn   accepted, no effect\n";

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only an optional '-' followed by digits is accepted, and at most nine characters, so stoi cannot
// overflow. "+5", "1.5" and "-" alone are refused.
bool WholeNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  value = std::stoi(text);
  return true;
}

// Whether a file is there; a name the system refuses (too long, say) is simply not there.
bool Exists(const std::string& path) {
  // The error_code overload reports failure as false instead of throwing.
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::string SchemePathFor(const std::string& name) {
  // A name containing '/' is used as a path as it stands. A bare name that is in neither folder
  // still gets the user folder's path.
  if (name.find('/') != std::string::npos) return name;
  for (const std::string& folder : {ConfigDir() + "/schemes", DataDir() + "/schemes"}) {
    const std::string path = folder + "/" + name;
    if (Exists(path)) return path;
  }
  return ConfigDir() + "/schemes/" + name;
}

Status ParseSwitches(const std::vector<std::string>& slots, StartArguments& start) {
  UnattendedPlan& plan = start.plan;
  // `slots` must not be empty; slot 0 is taken as the source unchecked.
  plan.sources = {slots.front()};
  std::string directory, saveType;
  bool save = false;
  for (size_t i = 1; i < slots.size(); ++i) {
    const std::string& slot = slots[i];
    // A switch is its first three characters in any case, and the value is the rest: "-NF20" gives
    // "-nf" and "20", and "-NFauto" sets autoKeep instead.
    const std::string name = Lower(slot.substr(0, 3));
    const std::string value = slot.size() > 3 ? slot.substr(3) : "";
    int number = 0;
    const bool autoKeep = name == "-nf" && Lower(value) == "auto";
    const bool numeric = name == "-xp" || name == "-yp" || (name == "-nf" && !autoKeep) ||
                         name == "-bf" || name == "-ef" || name == "-fw" || name == "-cr";
    // An empty value passes and leaves `number` at 0: a bare "-XP" sets x to 0, which lets the
    // program choose.
    if (numeric && !value.empty() && !WholeNumber(value, number))
      return slot + ": '" + value + "' is not a whole number";
    if (name == "-xp")
      plan.x = number;
    else if (name == "-yp")
      plan.y = number;
    else if (autoKeep)
      plan.autoKeep = true;
    else if (name == "-nf")
      plan.keep = std::max(number, 0);
    else if (name == "-fw")
      plan.seamWidth = std::max(number, 0);
    else if (name == "-cr") {
      plan.reference = true;
      plan.refFrames = std::max(number, 0);
    } else if (name == "-ma") {
      // A points file that does not exist sets neither autoPoints nor pointsFile.
      if (Lower(value) == "auto")
        plan.autoPoints = true;
      else if (Exists(value))
        plan.pointsFile = value;
    } else if (name == "-di")
      directory = value;
    else if (name == "-ws")
      plan.scheme = SchemePathFor(value);
    else if (name == "-as") {
      save = true;
      // A bare "-AS" means bmp, and the type is lowercased, so "-ASPNG" gives "png".
      saveType = value.empty() ? "bmp" : Lower(value);
      if (saveType != "bmp" && saveType != "jpg" && saveType != "fit" && saveType != "tif" &&
          saveType != "png")
        return slot + ": the type must be bmp, jpg, fit, tif or png";
    } else if (name == "-ex")
      start.exitAtEnd = true;
    else if (name != "-bf" && name != "-ef")
      return "unknown switch " + slot;
  }
  // The output is built after the loop, so "-DI" counts whether it comes before or after "-AS".
  // For example, source "/data/run.avi" with "-DI/out" becomes "/out/run.avi", and the output is
  // that path without its extension plus ".png" under "-ASpng".
  if (save) {
    const std::string source =
        directory.empty()
            ? plan.sources.front()
            : (fs::path(directory) / fs::path(plan.sources.front()).filename()).string();
    plan.output = WithoutExtension(source) + "." + saveType;
  }
  // Every switch run both optimizes and processes, whatever the switches say.
  plan.optimize = plan.process = true;
  start.kind = StartArguments::Kind::Sequence;
  return {};
}

Status ParseStartArguments(const std::vector<std::string>& args, StartArguments& start) {
  // The result is reset, so nothing from an earlier call survives.
  start = {};
  if (args.empty()) return {};
  const std::string extension = Lower(fs::path(args.front()).extension().string());
  // The extension is lowercased, so a single "X.KSP" also loads as a project.
  if (args.size() == 1 && (extension == ".ksp" || extension == ".kfl")) {
    start.kind = StartArguments::Kind::Project;
    start.project = args.front();
    return {};
  }
  if (args.size() == 1 && extension == ".kco") {
    std::ifstream file(args.front());
    if (!file) return "cannot read the command file " + args.front();
    std::vector<std::string> slots;
    std::string line;
    // At most kArgumentSlots - 1 (49) lines are read and the rest are ignored. A trailing '\r'
    // from Windows line ends is removed, and blank lines are skipped.
    while (slots.size() < kArgumentSlots - 1 && std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) slots.push_back(line);
    }
    if (slots.empty()) return "the command file " + args.front() + " names no source";
    return ParseSwitches(slots, start);
  }
  // A switch is any later argument of at least three characters starting with '-'. "a.avi b.avi"
  // has none and opens both files, while "a.avi -EX" is a sequence.
  const bool switches = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) {
    return a.size() >= 3 && a[0] == '-';
  });
  if (!switches) {
    start.kind = StartArguments::Kind::OpenSources;
    start.files = args;
    return {};
  }
  // The slots are the source plus at most 49 switches.
  if (args.size() > kArgumentSlots)
    return "more than " + std::to_string(kArgumentSlots - 1) + " switches";
  // rfind at position 0 tests whether the source starts with '-'.
  if (args.front().rfind("-", 0) == 0) return "the source must come before the switches";
  return ParseSwitches(args, start);
}

}  // namespace kalvinor
