// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

namespace kalvinor {

// The outcome of a core operation that can fail: success, or a one-line reason the caller can
// show as it is. Every fallible core function returns one (or a richer type carrying one), so a
// dropped result is a compile warning rather than a silent loss.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  // A reason; an empty one is success, so a function can `return "";` or `return reason;`.
  Status(std::string reason) : reason_(std::move(reason)) {}
  Status(const char* reason) : reason_(reason) {}

  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace kalvinor
