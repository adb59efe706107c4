// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli align: registers and grades every frame of a source on one feature and writes
// the per-frame shifts and grades as CSV.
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
    std::fprintf(stderr, "\ralign: frame %d of %d", position, maximum);
    if (position >= maximum) std::fputc('\n', stderr);
  }

 private:
  int last_ = -1;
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
  std::string csv;
};

// Empty on success, else the reason.
std::string ParseArgs(const std::vector<std::string>& args, AlignArgs& a) {
  const std::map<std::string, int*> numbers = {
      {"--x", &a.x}, {"--y", &a.y}, {"--box", &a.box}, {"--estimator", &a.estimator}};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      a.sources.push_back(arg);
      continue;
    }
    if (i + 1 == args.size()) return arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "--csv") {
      a.csv = value;
    } else if (const auto it = numbers.find(arg); it != numbers.end()) {
      if (!ParseInt(value, *it->second)) return arg + " '" + value + "' is not a whole number";
      a.haveX = a.haveX || arg == "--x";
      a.haveY = a.haveY || arg == "--y";
    } else {
      return "unknown option " + arg;
    }
  }
  if (a.sources.empty()) return "no source given";
  if (!a.haveX || !a.haveY) return "--x and --y are required";
  if (a.csv.empty()) return "--csv is required";
  if (a.box < 32 || a.box > 512 || (a.box & (a.box - 1)) != 0)
    return "--box must be 32, 64, 128, 256 or 512";
  if (a.estimator < 0 || a.estimator > 6) return "--estimator must be 0..6";
  return {};
}

std::string CsvOf(const Session& s) {
  std::string csv = "frame,X,Y,Q,D,Peak,Brightness,Ex\n";
  char line[200];
  for (int f = 0; f < s.FrameCount; ++f) {
    const FrameRecord& rec = s.Frames[f];
    const AlignEntry& e = rec.Entries[0];
    std::snprintf(line, sizeof line, "%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%d\n", f, e.X, e.Y, e.Q, e.D,
                  e.Peak, e.Brightness, rec.Ex ? 1 : 0);
    csv += line;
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
  AlignAllRun run(session, settings, align, ranking, ui);
  if (run.Alignallframes() != AlignRunStatus::Completed)
    return Fail(1, ui.LastError().empty() ? "alignment failed" : OneLine(ui.LastError()));

  if (const std::string error = WriteFileAtomically(a.csv, CsvOf(session)); !error.empty())
    return Fail(1, error);
  std::fprintf(stderr, "align: %d frames graded, %d included, written to %s\n", session.FrameCount,
               session.IncludedCount, a.csv.c_str());
  return 0;
}

}  // namespace kalvinor::cli
