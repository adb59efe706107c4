// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/status.h"

#include "enhance/tone_curve.h"

namespace kalvinor {

class UiPort;

// Gamma curve files (".kgs"): plain text, one whole number a line: the point count, then x and
// y of each point on lines of their own, in graph pixels (y downwards).
//
// Reading checks the whole file before it touches the curve: a count outside 2..the graph's
// limit, a missing or extra line, a number that is not whole, or points that do not make a
// valid curve (see SplineCurve::Check) refuse the file with the reason, and the curve stays.
Status ReadGammaCurveFile(const std::string& path, SplineCurve& curve);
Status WriteGammaCurveFile(const std::string& path, const SplineCurve& curve);

// The buttons "Загрузить" and "Сохранить": they ask and report through the port and return true
// when the curve was loaded or saved. The caller then rebuilds the gamma table and renders.
bool LoadgammabuttonClick(UiPort& ui, const std::string& path, SplineCurve& curve);
bool savegammabuttonClick(UiPort& ui, const std::string& path, const SplineCurve& curve);

}  // namespace kalvinor
