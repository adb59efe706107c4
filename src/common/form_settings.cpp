// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/form_settings.h"

#include <sstream>

#include "common/ini_file.h"

namespace kalvinor {

// Maps each stored key of section "Form" to the FormSettings field behind it, so Read and Write
// are one loop over a single table. Each entry holds a member pointer in a variant; ForEachField
// resolves it to a field reference, going through ToolWindows for window positions, and the
// callers choose the IniFile call by the field's type. ParseNormpos checks the stored placement
// string separately.
const std::vector<FormSettingKey>& FormSettingKeys() {
  // The table is built once, on the first call, and the same vector is returned after that.
  static const std::vector<FormSettingKey> keys = [] {
    using F = FormSettings;
    std::vector<FormSettingKey> k = {
        {"FFTsizeGroup_ItemIndex", &F::FFTsizeGroup_ItemIndex},
        {"CopyAlignmethods_ItemIndex", &F::CopyAlignmethods_ItemIndex},
        {"Processarea_Text", &F::Processarea_Text},
        {"HoldProcesarea_Checked", &F::HoldProcesarea_Checked},
        {"Autoprocess_Checked", &F::Autoprocess_Checked},
        {"Trackobject_Checked", &F::Trackobject_Checked},
        {"predicttrack_Checked", &F::predicttrack_Checked},
        {"Misalignwarning_Checked", &F::Misalignwarning_Checked},
        {"Ignoredefault_Checked", &F::Ignoredefault_Checked},
        {"Autolanguage_Checked", &F::Autolanguage_Checked},
        {"Languagebox_Text", &F::Languagebox_Text},
        {"Histostretch_Checked", &F::Histostretch_Checked},
        {"Compresfactor_Value", &F::Compresfactor_Value},
        {"QualityFilter_Value", &F::QualityFilter_Value},
        {"QualFilterDX_Value", &F::QualFilterDX_Value},
        {"Autofilter_Checked", &F::Autofilter_Checked},
        {"OptimizeQualitySpin_Value", &F::OptimizeQualitySpin_Value},
        {"FastOptim_Checked", &F::FastOptim_Checked},
        {"IntensBalance_Checked", &F::IntensBalance_Checked},
        {"Optimizegraph_Checked", &F::Optimizegraph_Checked},
        {"HoldWavelets_Checked", &F::HoldWavelets_Checked},
        {"HoldContrastBrightness_Checked", &F::HoldContrastBrightness_Checked},
        {"Colourstack_Checked", &F::Colourstack_Checked},
        {"AutoDetectColour_Checked", &F::AutoDetectColour_Checked},
        {"Warnings_Checked", &F::Warnings_Checked},
        {"CreateRefMessage_Checked", &F::CreateRefMessage_Checked},
        {"Fittifstretch_ItemIndex", &F::Fittifstretch_ItemIndex},
        {"SeamWidths_Value", &F::SeamWidths_Value},
        {"Subpixel_Checked", &F::Subpixel_Checked},
        {"Sigmaeventsigma_Value", &F::Sigmaeventsigma_Value},
        {"SigmaEdge_Value", &F::SigmaEdge_Value},
        {"Lowpixdetect_Value", &F::Lowpixdetect_Value},
        {"LevelStep_Value", &F::LevelStep_Value},
        {"Multiplicant_Value", &F::Multiplicant_Value},
        {"CopyConvolveMethod_ItemIndex", &F::CopyConvolveMethod_ItemIndex},
        {"Filter22_Value", &F::Filter22_Value},
        {"CopyResize_ItemIndex", &F::CopyResize_ItemIndex},
        {"HistoSmoother_Value", &F::HistoSmoother_Value},
        {"ShowWaveletscheme_Checked", &F::ShowWaveletscheme_Checked},
        {"Showwaveletvalues_Checked", &F::Showwaveletvalues_Checked},
        {"Showcontrastbrightness_Checked", &F::Showcontrastbrightness_Checked},
        {"Savesubcontrol_Checked", &F::Savesubcontrol_Checked},
        {"Subdirname_Text", &F::Subdirname_Text},
        {"Formmessage_Checked", &F::Formmessage_Checked},
        {"Messagesound_Checked", &F::Messagesound_Checked},
        {"Checkupdates_Checked", &F::Checkupdates_Checked},
        {"Threads_Value", &F::Threads_Value},
        {"ShowCmd", &F::ShowCmd},
        {"Normpos", &F::Normpos},
        {"ErrorReport_Address", &F::ErrorReport_Address},
    };
    // Each tool window adds two keys after the form keys, such as "FFTWindow_Left" with window
    // index 1, so the 19 windows give 38 keys.
    for (int w = 0; w < static_cast<int>(kToolWindows.size()); ++w) {
      k.push_back({std::string(kToolWindows[w]) + "_Left", &WindowPosition::Left, w});
      k.push_back({std::string(kToolWindows[w]) + "_Top", &WindowPosition::Top, w});
    }
    return k;
  }();
  return keys;
}

namespace {

template <class Visit>
void ForEachField(FormSettings& settings, const FormSettingKey& key, Visit&& visit) {
  std::visit(
      [&](auto member) {
        // A window member pointer applies to the tool window the key names; every other
        // alternative is a member of FormSettings itself.
        if constexpr (std::is_same_v<decltype(member), int WindowPosition::*>)
          visit(settings.ToolWindows[key.window].*member);
        else
          visit(settings.*member);
      },
      key.field);
}

}  // namespace

void FormSettings::Read(const IniFile& ini) {
  for (const FormSettingKey& key : FormSettingKeys()) {
    ForEachField(*this, key, [&](auto& field) {
      using T = std::decay_t<decltype(field)>;
      // A missing or unreadable key makes each read return the field's current value, so the
      // default stays.
      if constexpr (std::is_same_v<T, int>)
        field = ini.ReadInteger(kFormSection, key.key, field);
      else if constexpr (std::is_same_v<T, bool>)
        field = ini.ReadBool(kFormSection, key.key, field);
      else if constexpr (std::is_same_v<T, double>)
        field = ini.ReadFloat(kFormSection, key.key, field);
      else
        field = ini.ReadString(kFormSection, key.key, field);
    });
  }
}

void FormSettings::Write(IniFile& ini) const {
  // ForEachField takes a non-const settings object; the writing callback only reads the fields.
  auto& self = const_cast<FormSettings&>(*this);  // visited read-only
  for (const FormSettingKey& key : FormSettingKeys()) {
    ForEachField(self, key, [&](auto& field) {
      using T = std::decay_t<decltype(field)>;
      if constexpr (std::is_same_v<T, int>)
        ini.WriteInteger(kFormSection, key.key, field);
      else if constexpr (std::is_same_v<T, bool>)
        ini.WriteBool(kFormSection, key.key, field);
      else if constexpr (std::is_same_v<T, double>)
        ini.WriteFloat(kFormSection, key.key, field);
      else
        ini.WriteString(kFormSection, key.key, field);
    });
  }
}

bool ParseNormpos(const std::string& text, NormalPosition& position) {
  std::vector<long> numbers;
  std::stringstream in(text);
  std::string part;
  // "10,20,300,400" gives left 10, top 20, right 300, bottom 400 and succeeds; any part that is
  // not a whole number within ±100000 fails at once.
  while (std::getline(in, part, ',')) {
    long value;
    if (!ParseInteger(part, value) || value < -100000 || value > 100000) return false;
    numbers.push_back(value);
  }
  // The stored "0" gives one number and fails here, leaving position as it was.
  if (numbers.size() != 4) return false;
  // position is assigned before the ordering check, so it is also changed when the result is
  // false.
  position = {static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
              static_cast<int>(numbers[2]), static_cast<int>(numbers[3])};
  return position.right > position.left && position.bottom > position.top;
}

}  // namespace kalvinor
