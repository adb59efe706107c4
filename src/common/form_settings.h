// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "common/prefilter_kernel.h"

namespace kalvinor {

class IniFile;

// The floating tool windows whose positions are remembered.
inline constexpr std::array<const char*, 19> kToolWindows = {"SelectFrameswindow",
                                                             "FFTWindow",
                                                             "Stackgraphpanel",
                                                             "StackFrameswindow",
                                                             "Filterwindow",
                                                             "Gammawindow",
                                                             "HistoRGBWindow",
                                                             "Registration2",
                                                             "Registrationgraphwindow",
                                                             "Imageinfowindow",
                                                             "Zoomwindow",
                                                             "movements",
                                                             "HLSwindow",
                                                             "Multialignwindow",
                                                             "HistoWindow",
                                                             "Sigmaevents",
                                                             "MultiAlignprogresswindow",
                                                             "Alignmentpointswindow",
                                                             "Shrinkview"};

struct WindowPosition {
  int Left = -1;  // -1: never placed, the window picks its own spot
  int Top = -1;
};

// The values that live in the window's controls and persist in section "Form" of
// "kalvinor.ini". Each field is named as its key: control name, underscore, property.
struct FormSettings {
  int FFTsizeGroup_ItemIndex = 0;
  int CopyAlignmethods_ItemIndex = 4;
  std::string Processarea_Text;
  bool HoldProcesarea_Checked = false;
  bool Autoprocess_Checked = false;
  bool Trackobject_Checked = true;
  bool predicttrack_Checked = false;
  bool Misalignwarning_Checked = true;
  bool Ignoredefault_Checked = false;
  bool Autolanguage_Checked = false;
  std::string Languagebox_Text;
  bool Histostretch_Checked = false;
  int Compresfactor_Value = 60;
  int QualityFilter_Value = 12;
  int QualFilterDX_Value = 5;
  bool Autofilter_Checked = true;
  int OptimizeQualitySpin_Value = 80;
  bool FastOptim_Checked = true;
  bool IntensBalance_Checked = false;
  bool Optimizegraph_Checked = true;
  bool HoldWavelets_Checked = false;
  bool HoldContrastBrightness_Checked = false;
  bool Colourstack_Checked = false;
  bool AutoDetectColour_Checked = false;
  bool Warnings_Checked = true;
  bool CreateRefMessage_Checked = true;
  int Fittifstretch_ItemIndex = 0;  // 0 ask, 1 yes, 2 no
  int SeamWidths_Value = 5;
  bool Subpixel_Checked = true;  // stack frames at their sub-pixel shifts
  double Sigmaeventsigma_Value = 2;
  int SigmaEdge_Value = 10;
  int Lowpixdetect_Value = 100;
  double LevelStep_Value = 1;
  double Multiplicant_Value = 0;
  int CopyConvolveMethod_ItemIndex = 0;
  double Filter22_Value = 50;
  int CopyResize_ItemIndex = 0;
  int HistoSmoother_Value = 5;
  bool ShowWaveletscheme_Checked = false;
  bool Showwaveletvalues_Checked = false;
  bool Showcontrastbrightness_Checked = false;
  bool Savesubcontrol_Checked = false;        // image saves go to the source's subfolder
  std::string Subdirname_Text = "processed";  // that subfolder
  bool Formmessage_Checked = false;
  bool Messagesound_Checked = false;  // the desktop's sound with every message
  bool Checkupdates_Checked = false;
  int Threads_Value = 0;  // threads the processing uses; 0: every core
  std::array<WindowPosition, kToolWindows.size()> ToolWindows{};

  // Window placement: "3" maximised, "0" nothing stored; Normpos "left,top,right,bottom" or "0".
  std::string ShowCmd = "0";
  std::string Normpos = "0";

  // Recipient of the About page's error report; the link stays hidden while it is empty.
  std::string ErrorReport_Address;

  // Values the controls hold that are not stored: processing reads them all the same.
  int QualityMethodCombo_ItemIndex = 4;
  int Processarea_ItemIndex = 2;
  bool Avidebay_Checked = false;   // debayer the frames of a mosaic source
  int debayergroup_ItemIndex = 0;  // the mosaic arrangement: GR, RG, BG, GB
  // The one prefilter kernel: the optimizer (Filteralignment) and the stack (Stackfilterset)
  // both apply the kernel taken last, from the Optimize page or the Stack page.
  PrefilterKernel Prefilter;

  // Reads every stored key of section "Form"; a missing or unreadable value keeps its default.
  void Read(const IniFile& ini);
  void Write(IniFile& ini) const;
};

// One stored key and the field behind it.
struct FormSettingKey {
  std::string key;
  std::variant<int FormSettings::*, bool FormSettings::*, double FormSettings::*,
               std::string FormSettings::*, int WindowPosition::*>
      field;
  int window = -1;  // index into ToolWindows for window positions
};

// The key table, in the order the file lists them.
const std::vector<FormSettingKey>& FormSettingKeys();

inline constexpr const char* kFormSection = "Form";

// Placement stored in "Normpos"; false unless it holds four numbers with right > left and
// bottom > top.
struct NormalPosition {
  int left = 0, top = 0, right = 0, bottom = 0;
};
bool ParseNormpos(const std::string& text, NormalPosition& position);

}  // namespace kalvinor
