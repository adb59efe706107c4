// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>

#include <memory>

#include "app/main_window.h"
#include "app_test_support.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {

// A window with a 320 x 240 sample series open and aligned on its centre, for the calibration
// menu, switches and runs.
class CalibrationWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ =
        OpenAlignedWindow(dir_, "--frames 12 --size 320x240 --noise 6 --seed 3", QPoint(160, 120));
    ASSERT_TRUE(window_);
  }
};

}  // namespace kalvinor
