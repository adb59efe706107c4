// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "batch/headless_ui.h"

namespace kalvinor::cli {

bool ParseInt(const std::string& text, int& value);

// A decimal number from lowest to highest.
bool ParseReal(const std::string& text, double lowest, double highest, double& value);

// Prints "kalvinor-cli: COMMAND: reason" on stderr and returns the status.
int Fail(const std::string& command, int status, const std::string& reason);

// The options every processing command shares: the sources, the feature with its box and how
// progress is shown.
struct FeatureArgs {
  std::vector<std::string> sources;
  int x = 0, y = 0;
  bool haveX = false, haveY = false;
  int box = 64;
  int estimator = 4;  // "Градиент"
  ProgressStyle progress = ProgressStyle::Auto;
  bool haveProgress = false, quiet = false;
};

// --keep N | --keep-percent P | --keep auto: how many of the aligned frames go on (default all).
struct KeepArgs {
  int keep = 0;
  int keepPercent = 0;
  bool autoKeep = false;
  bool haveKeep = false, havePercent = false;
};

// Takes args[i] when it is a keep option (moving i past its value); `reason` is set when it is
// malformed.
bool TakeKeepArg(const std::vector<std::string>& args, size_t& i, KeepArgs& k, std::string& reason);
// The range checks of the keep options; empty when they hold.
std::string CheckKeepArgs(const KeepArgs& k);

// Takes args[i] when it is a source or a shared option (moving i past its value). Returns
// false when args[i] is none of them; `reason` is set when it is one but malformed.
bool TakeFeatureArg(const std::vector<std::string>& args, size_t& i, FeatureArgs& a,
                    std::string& reason);
// The range checks of the shared options; empty when they hold.
std::string CheckFeatureArgs(const FeatureArgs& a);

}  // namespace kalvinor::cli
