// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_support.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"

namespace kalvinor::cli {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

bool ParseInt(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int Fail(const std::string& command, int status, const std::string& reason) {
  std::fprintf(stderr, "kalvinor-cli: %s: %s\n", command.c_str(), OneLine(reason).c_str());
  return status;
}

MessageAnswer ProgressUi::Ask(const Message& message) {
  if (message.kind == MsgKind::Warning)
    std::fprintf(stderr, "kalvinor-cli: %s: %s\n", command_.c_str(),
                 OneLine(message.title + ": " + message.text).c_str());
  return HeadlessUi::Ask(message);
}

void ProgressUi::SetProgress(int position, int maximum) {
  if (position == last_) return;
  last_ = position;
  std::fprintf(stderr, "\r%s: frame %d of %d", stage_.c_str(), position, maximum);
  if (position >= maximum) std::fputc('\n', stderr);
}

void ProgressUi::SetStage(std::string stage) {
  stage_ = std::move(stage);
  last_ = -1;
}

std::string ProgressUi::Reason(const std::string& fallback) const {
  return LastError().empty() ? fallback : OneLine(LastError());
}

bool TakeFeatureArg(const std::vector<std::string>& args, size_t& i, FeatureArgs& a,
                    std::string& reason) {
  const std::string& arg = args[i];
  if (arg.rfind("-", 0) != 0) {
    a.sources.push_back(arg);
    return true;
  }
  const std::map<std::string, int*> numbers = {
      {"--x", &a.x}, {"--y", &a.y}, {"--box", &a.box}, {"--estimator", &a.estimator}};
  const auto it = numbers.find(arg);
  if (it == numbers.end()) return false;
  if (i + 1 == args.size()) {
    reason = arg + " needs a value";
    return true;
  }
  const std::string& value = args[++i];
  if (!ParseInt(value, *it->second)) reason = arg + " '" + value + "' is not a whole number";
  a.haveX = a.haveX || arg == "--x";
  a.haveY = a.haveY || arg == "--y";
  return true;
}

std::string CheckFeatureArgs(const FeatureArgs& a) {
  if (a.sources.empty()) return "no source given";
  if (a.box < 32 || a.box > 512 || (a.box & (a.box - 1)) != 0)
    return "--box must be 32, 64, 128, 256 or 512";
  if (a.estimator < 0 || a.estimator > 6) return "--estimator must be 0..6";
  return {};
}

std::string OpenForAlignment(const FeatureArgs& a, Session& session, FormSettings& settings,
                             ProgressUi& ui) {
  session.CommandLineRun = true;
  settings.QualityMethodCombo_ItemIndex = a.estimator;
  if (!LoadSource(session, settings, ui, a.sources, SourceOrigin::Dialog))
    return ui.Reason("cannot open " + a.sources.front());
  if (session.SingleImage) return "a single still image has nothing to align";
  return {};
}

std::string ChooseFeature(const FeatureArgs& a, Session& session, FormSettings& settings,
                          AlignState& align, ProgressUi& ui) {
  int item = 0;
  while (BoxSizeForItem(item) < a.box) ++item;
  const std::string frameSize = std::to_string(session.FrameWidth) + "x" + std::to_string(session.FrameHeight);
  if (ChooseBoxSize(session, settings, align, ui, item) != item)
    return "a box of " + std::to_string(a.box) + " does not fit the " + frameSize + " frame";
  const std::string at = "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")";
  if (!FeatureClickInside(a.x, a.y, a.box / 2, session.FrameWidth, session.FrameHeight))
    return "the " + std::to_string(a.box) + " box at " + at + " does not lie inside the " + frameSize + " frame";
  if (ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, a.x, a.y) != FeatureChoice::Accepted)
    return "the feature at " + at + " was refused";
  return {};
}

}  // namespace kalvinor::cli
