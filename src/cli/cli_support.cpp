// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_support.h"

#include <charconv>
#include <cstdio>
#include <map>

namespace kalvinor::cli {

// Succeeds only when std::from_chars reads the whole text as a base-10 int, so "12x", " 12", "+12"
// and "" fail. On "12x" value may already hold 12 even though false is returned, so callers must
// check the result before using value.
bool ParseInt(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Both bounds are inclusive: with 0.01..8, "8" passes and "8.01" fails. value is written whenever
// the number parses, even when it is out of range and false is returned.
bool ParseReal(const std::string& text, double lowest, double highest, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= lowest && value <= highest;
}

// Returns status unchanged so a caller can report and exit in one `return Fail(...)`.
int Fail(const std::string& command, int status, const std::string& reason) {
  std::fprintf(stderr, "kalvinor-cli: %s: %s\n", command.c_str(), OneLine(reason).c_str());
  return status;
}

bool TakeFeatureArg(const std::vector<std::string>& args, size_t& i, FeatureArgs& a,
                    std::string& reason) {
  const std::string& arg = args[i];
  // Any argument that does not start with '-' is taken as a source, so this branch claims every
  // positional argument. A negative number given on its own, such as "-5", falls through to the
  // option checks instead.
  if (arg.rfind("-", 0) != 0) {
    a.sources.push_back(arg);
    return true;
  }
  if (arg == "--quiet") {
    a.quiet = true;
    a.progress = ProgressStyle::Quiet;
    return true;
  }
  if (arg == "--progress") {
    // Returning true with reason set tells the caller the option was recognised but is malformed,
    // so it stops rather than trying other parsers.
    if (i + 1 == args.size()) {
      reason = arg + " needs a value";
      return true;
    }
    const std::map<std::string, ProgressStyle> styles = {{"auto", ProgressStyle::Auto},
                                                         {"plain", ProgressStyle::Plain},
                                                         {"json", ProgressStyle::Json}};
    // ++i consumes the value even when it is not a known style, so parsing never re-reads it as a
    // source.
    const auto style = styles.find(args[++i]);
    if (style == styles.end())
      reason = "--progress must be auto, plain or json";
    else
      a.progress = style->second;
    // Marked even for an invalid style; the reason already set is reported first, and the flag
    // feeds the --quiet conflict check in CheckFeatureArgs.
    a.haveProgress = true;
    return true;
  }
  // The map holds pointers into `a`, so it is built on each call; each key's value is parsed
  // straight into its field.
  const std::map<std::string, int*> numbers = {
      {"--x", &a.x}, {"--y", &a.y}, {"--box", &a.box}, {"--estimator", &a.estimator}};
  const auto it = numbers.find(arg);
  // false leaves i untouched, so the caller can offer args[i] to another parser.
  if (it == numbers.end()) return false;
  if (i + 1 == args.size()) {
    reason = arg + " needs a value";
    return true;
  }
  const std::string& value = args[++i];
  if (!ParseInt(value, *it->second)) reason = arg + " '" + value + "' is not a whole number";
  // Sticky ORs record that --x or --y appeared at least once, so callers can require both
  // regardless of order.
  a.haveX = a.haveX || arg == "--x";
  a.haveY = a.haveY || arg == "--y";
  return true;
}

bool TakeKeepArg(const std::vector<std::string>& args, size_t& i, KeepArgs& k,
                 std::string& reason) {
  const std::string& arg = args[i];
  if (arg != "--keep" && arg != "--keep-percent") return false;
  if (i + 1 == args.size()) {
    reason = arg + " needs a value";
    return true;
  }
  const std::string& value = args[++i];
  const bool percent = arg == "--keep-percent";
  (percent ? k.havePercent : k.haveKeep) = true;
  // "auto" leaves k.keep at 0, which is why CheckKeepArgs skips the at-least-1 rule when autoKeep
  // is set.
  if (!percent && value == "auto")
    k.autoKeep = true;
  else if (!ParseInt(value, percent ? k.keepPercent : k.keep))
    reason = arg + " '" + value + "' is not a whole number";
  return true;
}

std::string CheckKeepArgs(const KeepArgs& k) {
  if (k.haveKeep && k.havePercent) return "--keep and --keep-percent exclude each other";
  if (k.haveKeep && !k.autoKeep && k.keep < 1) return "--keep must be at least 1";
  if (k.havePercent && (k.keepPercent < 1 || k.keepPercent > 100))
    return "--keep-percent must be 1..100";
  return {};
}

std::string CheckFeatureArgs(const FeatureArgs& a) {
  if (a.sources.empty()) return "no source given";
  // x & (x - 1) clears the lowest set bit, so it is zero only for powers of two: 96 & 95 = 64 is
  // rejected, 128 & 127 = 0 passes. Within 32..512 this leaves exactly the five listed sizes.
  if (a.box < 32 || a.box > 512 || (a.box & (a.box - 1)) != 0)
    return "--box must be 32, 64, 128, 256 or 512";
  if (a.estimator < 0 || a.estimator > 6) return "--estimator must be 0..6";
  // Checked here rather than in TakeFeatureArg because --quiet sets progress to Quiet and a later
  // --progress would silently overwrite it.
  if (a.quiet && a.haveProgress) return "--quiet and --progress exclude each other";
  return {};
}

}  // namespace kalvinor::cli
