// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "batch/headless_ui.h"

namespace kalvinor {
struct Session;
struct FormSettings;
struct AlignState;
}  // namespace kalvinor

namespace kalvinor::cli {

std::string OneLine(std::string text);
bool ParseInt(const std::string& text, int& value);

// Prints "kalvinor-cli: COMMAND: reason" on stderr and returns the status.
int Fail(const std::string& command, int status, const std::string& reason);

// Quiet unattended answers; progress lines and the run's warnings on stderr.
class ProgressUi : public HeadlessUi {
 public:
  explicit ProgressUi(std::string command) : HeadlessUi(true), command_(std::move(command)), stage_(command_) {}
  MessageAnswer Ask(const Message& message) override;
  void SetProgress(int position, int maximum) override;
  // What the progress lines say is running: "align", "optimize", "stack" ...
  void SetStage(std::string stage);
  // The last error message, or `fallback` when there was none.
  std::string Reason(const std::string& fallback) const;

 private:
  std::string command_;
  std::string stage_;
  int last_ = -1;
};

// The options every processing command shares: the sources and the feature with its box.
struct FeatureArgs {
  std::vector<std::string> sources;
  int x = 0, y = 0;
  bool haveX = false, haveY = false;
  int box = 64;
  int estimator = 4;  // "Градиент"
};

// Takes args[i] when it is a source or a feature option (moving i past its value). Returns
// false when args[i] is none of them; `reason` is set when it is one but malformed.
bool TakeFeatureArg(const std::vector<std::string>& args, size_t& i, FeatureArgs& a,
                    std::string& reason);
// The range checks of the shared options; empty when they hold.
std::string CheckFeatureArgs(const FeatureArgs& a);

// Opens the sources for an unattended run. Empty on success, else the reason.
std::string OpenForAlignment(const FeatureArgs& a, Session& session, FormSettings& settings,
                             ProgressUi& ui);
// Chooses the feature as a click at (x, y) on frame 0 would. Empty on success, else the reason.
std::string ChooseFeature(const FeatureArgs& a, Session& session, FormSettings& settings,
                          AlignState& align, ProgressUi& ui);

}  // namespace kalvinor::cli
