// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/render_options.h"

#include <vector>

#include "batch/number_list.h"
#include "common/ini_file.h"
#include "enhance/colour_actions.h"
#include "enhance/tone_curve_file.h"

namespace kalvinor {

bool IsRenderOption(const std::string& name) {
  return name == "--curve" || name == "--gamma" || name == "--balance" || name == "--rgb-shift";
}

Status ParseRenderOption(const std::string& name, const std::string& value, RenderOptions& o) {
  std::vector<int> values;
  if (name == "--curve") {
    // The two options exclude each other whichever comes second, and --gamma is refused before its
    // value is even read.
    if (o.gamma) return "--curve and --gamma exclude each other";
    o.curve = value;
  } else if (name == "--gamma") {
    double gamma = 0;
    if (!o.curve.empty()) return "--curve and --gamma exclude each other";
    // The negated range test also fails for a NaN.
    if (!ParseReal(value, gamma) || !(gamma >= 0.1 && gamma <= 10))
      return "--gamma takes a number 0.1..10, like 1.5";
    o.gamma = gamma;
  } else if (name == "--balance") {
    // Only the exact lowercase "auto" selects the automatic balance; anything else must be three
    // numbers, taken as red, green and blue.
    o.autoBalance = value == "auto";
    if (!o.autoBalance) {
      if (!ParseNumberList(value, 3, -100, 100, values))
        return "--balance takes auto or three offsets -100..100, like 5,0,-8";
      o.balance = std::array<int, 3>{values[0], values[1], values[2]};
    }
  } else if (name == "--rgb-shift") {
    o.autoRgbShift = value == "auto";
    if (!o.autoRgbShift) {
      if (!ParseNumberList(value, 4, -100, 100, values))
        return "--rgb-shift takes auto or four shifts -100..100, like 2,-1,0,1";
      o.rgbShift = RgbShiftSpins{values[0], values[1], values[2], values[3]};
    }
  } else {
    return "unknown option " + name;
  }
  return {};
}

// At most one of curve and gamma is set, because parsing excludes the pair.
Status ApplyRenderOptions(const RenderOptions& o, Workbench& b) {
  RenderTools& tools = b.wavelets.Tools;
  if (!o.curve.empty()) {
    // A curve that cannot be read returns before any control is changed.
    if (Status read = ReadGammaCurveFile(o.curve, tools.GammaCurve); !read.ok()) return read;
    tools.GammaCurveChanged();
  }
  if (o.gamma) tools.Gamma1spinChange(*o.gamma);
  WaveletControls& controls = b.waveletControls;
  if (o.balance) {
    controls.RedSlider = (*o.balance)[0];
    controls.GreenSlider = (*o.balance)[1];
    controls.blueslider = (*o.balance)[2];
  }
  if (o.rgbShift) o.rgbShift->ApplyTo(controls);
  return {};
}

Status FindRenderOptions(const RenderOptions& o, Workbench& b, HeadlessUi& ui) {
  Session& s = b.session;
  // The shift is searched before the balance. Each found value is noted in the comma-separated
  // form its option takes, so it can be given back to a later run.
  if (o.autoRgbShift) {
    ui.SetStage("rgb shift");
    RgbShiftSpins spins;
    if (Status found = RGBShifterClick(b.wavelets, s, b.waveletControls,
                                       FeatureShiftAreaOf(s, b.wavelets.Stack()), spins, &ui);
        !found.ok())
      return "--rgb-shift auto: " + found.reason();
    ui.Note("rgb shift: " + std::to_string(spins.RDXSpin) + "," + std::to_string(spins.RdySpin) +
            "," + std::to_string(spins.BDXspin) + "," + std::to_string(spins.BDYSpin));
  }
  if (o.autoBalance) {
    if (Status found = AutobalancebuttonClick(b.wavelets, s, b.waveletControls); !found.ok())
      return "--balance auto: " + found.reason();
    const WaveletControls& c = b.waveletControls;
    ui.Note("balance: " + std::to_string(c.RedSlider) + "," + std::to_string(c.GreenSlider) + "," +
            std::to_string(c.blueslider));
  }
  return {};
}

}  // namespace kalvinor
