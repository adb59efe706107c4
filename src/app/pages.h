// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kalvinor {

// The six pages of the window, in tab order. Each lays out its controls under their names;
// the window and the stage code find them by objectName.
QWidget* BuildAlignPage();
QWidget* BuildOptimizePage();
QWidget* BuildStackPage();
QWidget* BuildWaveletsPage();
QWidget* BuildFinalPage();
QWidget* BuildAboutPage();

// The estimator names in item order; the first five are offered outside developer mode.
extern const char* const kQualityEstimators[7];

}  // namespace kalvinor
