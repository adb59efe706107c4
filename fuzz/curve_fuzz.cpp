// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/tone_curve.h"
#include "enhance/tone_curve_file.h"
#include "fuzz_file.h"

// A curve the file gives is drawn both ways, as the curve windows do.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::SplineCurve curve = kalvinor::MakeTonalCurve();
  if (!kalvinor::ReadGammaCurveFile(kalvinor::fuzz::InputFile(data, size, "curve.kgs"), curve).ok())
    return 0;
  for (bool linear : {false, true}) (void)curve.Polyline(linear);
  return 0;
}
