// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "common/status.h"

namespace kalvinor {

// EXPECT_TRUE(Ok(status)) shows the reason when it fails; EXPECT_FALSE(Ok(status)) a refusal.
inline ::testing::AssertionResult Ok(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess() << "succeeded";
  return ::testing::AssertionFailure() << status.reason();
}

}  // namespace kalvinor
