// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "common/form_settings.h"
#include "common/ini_file.h"
#include "common/registry_store.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Changes every stored field to a value unlike its default.
FormSettings Distinct() {
  FormSettings s;
  // n rises for every numeric field, so no two int or double fields share a value; a key read back
  // into the wrong field would then differ in the round trip.
  int n = 100;
  // Each key carries its field as a variant of member pointers, and the visitor chooses its branch
  // from the pointer's type at compile time.
  for (const FormSettingKey& key : FormSettingKeys()) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          // A pointer to an int of WindowPosition names a tool-window coordinate. It is applied to
          // the window entry that key.window selects, not to FormSettings itself.
          if constexpr (std::is_same_v<M, int WindowPosition::*>) {
            s.ToolWindows[key.window].*member = ++n;
          } else {
            auto& field = s.*member;
            using T = std::decay_t<decltype(field)>;
            // Bools are flipped, and ints and doubles take the next n, with doubles given a .25
            // fraction. Any other field is assigned a string that contains inner and trailing
            // blanks, to check that spacing survives the file.
            if constexpr (std::is_same_v<T, bool>)
              field = !field;
            else if constexpr (std::is_same_v<T, int>)
              field = ++n;
            else if constexpr (std::is_same_v<T, double>)
              field = ++n + 0.25;
            else
              field = "text " + std::to_string(++n) + " with blanks  ";
          }
        },
        key.field);
  }
  return s;
}

TEST(FormSettings, EveryKeyRoundTripsThroughTheFile) {
  TempDir dir;
  const FormSettings written = Distinct();
  IniFile out(dir.File("kalvinor.ini"));
  written.Write(out);
  // Save returns a status whose reason is empty when it succeeds.
  ASSERT_EQ(out.Save().reason(), "");

  IniFile in(dir.File("kalvinor.ini"));
  ASSERT_TRUE(in.Load());
  FormSettings read;
  read.Read(in);
  // Serialising both settings into fresh in-memory files compares every key without listing them.
  // The two direct field checks below also confirm that values are read back into their own
  // fields.
  IniFile a, b;
  written.Write(a);
  read.Write(b);
  EXPECT_EQ(a.Serialize(), b.Serialize());
  EXPECT_EQ(read.Fittifstretch_ItemIndex, written.Fittifstretch_ItemIndex);
  EXPECT_EQ(read.ToolWindows[18].Top, written.ToolWindows[18].Top);
}

TEST(FormSettings, KeyTableHoldsEveryStoredPropertyOnce) {
  std::set<std::string> keys;
  // insert(...).second is false for a duplicate key, so every name must occur once. The list then
  // checks that each named key is present.
  for (const auto& key : FormSettingKeys()) EXPECT_TRUE(keys.insert(key.key).second) << key.key;
  for (const char* expected : {"FFTsizeGroup_ItemIndex",
                               "CopyAlignmethods_ItemIndex",
                               "Processarea_Text",
                               "HoldProcesarea_Checked",
                               "Autoprocess_Checked",
                               "Trackobject_Checked",
                               "predicttrack_Checked",
                               "Misalignwarning_Checked",
                               "Ignoredefault_Checked",
                               "Autolanguage_Checked",
                               "Languagebox_Text",
                               "Histostretch_Checked",
                               "Compresfactor_Value",
                               "QualityFilter_Value",
                               "QualFilterDX_Value",
                               "Autofilter_Checked",
                               "OptimizeQualitySpin_Value",
                               "FastOptim_Checked",
                               "IntensBalance_Checked",
                               "Optimizegraph_Checked",
                               "HoldWavelets_Checked",
                               "HoldContrastBrightness_Checked",
                               "Colourstack_Checked",
                               "AutoDetectColour_Checked",
                               "Warnings_Checked",
                               "CreateRefMessage_Checked",
                               "Fittifstretch_ItemIndex",
                               "SeamWidths_Value",
                               "Sigmaeventsigma_Value",
                               "SigmaEdge_Value",
                               "Lowpixdetect_Value",
                               "LevelStep_Value",
                               "Multiplicant_Value",
                               "CopyConvolveMethod_ItemIndex",
                               "Filter22_Value",
                               "CopyResize_ItemIndex",
                               "HistoSmoother_Value",
                               "ShowWaveletscheme_Checked",
                               "Showwaveletvalues_Checked",
                               "Showcontrastbrightness_Checked",
                               "Formmessage_Checked",
                               "Checkupdates_Checked",
                               "ShowCmd",
                               "Normpos",
                               "Shrinkview_Left",
                               "Shrinkview_Top",
                               "FFTWindow_Left",
                               "MultiAlignprogresswindow_Top"})
    EXPECT_TRUE(keys.count(expected)) << expected;
}

TEST(FormSettings, MissingFileGivesTheFreshInstallationValues) {
  TempDir dir;
  IniFile in(dir.File("absent.ini"));
  // For a missing file Load returns false, and Read on the empty file leaves each field at its
  // fresh value.
  EXPECT_FALSE(in.Load());
  FormSettings s;
  s.Read(in);
  EXPECT_EQ(s.FFTsizeGroup_ItemIndex, 0);
  EXPECT_EQ(s.CopyAlignmethods_ItemIndex, 4);
  EXPECT_EQ(s.Compresfactor_Value, 60);
  EXPECT_EQ(s.QualityFilter_Value, 12);
  EXPECT_EQ(s.QualFilterDX_Value, 5);
  EXPECT_EQ(s.OptimizeQualitySpin_Value, 80);
  EXPECT_EQ(s.SeamWidths_Value, 5);
  EXPECT_DOUBLE_EQ(s.Sigmaeventsigma_Value, 2);
  EXPECT_EQ(s.SigmaEdge_Value, 10);
  EXPECT_EQ(s.Lowpixdetect_Value, 100);
  EXPECT_DOUBLE_EQ(s.Filter22_Value, 50);
  EXPECT_EQ(s.HistoSmoother_Value, 5);
  EXPECT_TRUE(s.Trackobject_Checked);
  EXPECT_TRUE(s.Misalignwarning_Checked);
  EXPECT_TRUE(s.Autofilter_Checked);
  EXPECT_TRUE(s.FastOptim_Checked);
  EXPECT_TRUE(s.Optimizegraph_Checked);
  EXPECT_TRUE(s.Warnings_Checked);
  EXPECT_TRUE(s.CreateRefMessage_Checked);
  EXPECT_FALSE(s.Colourstack_Checked);
  EXPECT_EQ(s.ShowCmd, "0");
  EXPECT_EQ(s.Normpos, "0");
  EXPECT_EQ(s.ErrorReport_Address, "");
}

TEST(FormSettings, CorruptFileKeepsDefaultsForWhatItCannotRead) {
  IniFile ini;
  // The text holds a line with no '=', an unclosed header, a lower-case section with a value that
  // is not a number, an upper-case key, a bool that is neither true nor false, a comma decimal, an
  // empty key, a line of non-text bytes and an int too large for its range.
  ini.Parse(
      std::string("garbage\n[Form\nCompresfactor_Value=77\n[form]\n") +
      "compresfactor_value=abc\nQUALITYFILTER_VALUE=14\nColourstack_Checked=Perhaps\n" +
      "Multiplicant_Value=1,25\n=orphan\n\x01\x02\xff\n[Form]\nSeamWidths_Value=99999999999\n");
  FormSettings s;
  s.Read(ini);
  EXPECT_EQ(s.Compresfactor_Value, 60);  // under a broken header, then not a number
  // The key is read from the "[form]" section, so section names match without regard to case as
  // well.
  EXPECT_EQ(s.QualityFilter_Value, 14);  // keys match without regard to case
  // Colourstack keeps its default of false because "Perhaps" is not read as a bool.
  EXPECT_FALSE(s.Colourstack_Checked);
  EXPECT_DOUBLE_EQ(s.Multiplicant_Value, 1.25);  // written under a comma locale
  EXPECT_EQ(s.SeamWidths_Value, 5);              // out of range
}

TEST(FormSettings, RealsAreWrittenWithAPointWhateverTheLocale) {
  FormSettings s;
  s.LevelStep_Value = 0.5;
  IniFile ini;
  s.Write(ini);
  // Reading back the stored strings shows a point as the decimal mark and bools written as "True".
  EXPECT_EQ(ini.ReadString(kFormSection, "LevelStep_Value", ""), "0.5");
  EXPECT_EQ(ini.ReadString(kFormSection, "Trackobject_Checked", ""), "True");
}

TEST(Normpos, OnlyFourOrderedNumbersArePlacement) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"10,20,810,620", true},
               {"0", false},
               {"10,20,5,620", false},
               {"1,2,3", false},
               {"a,b,c,d", false},
               {"10,20,810,620,1", false},
               {"", false}};
  // Valid placement needs exactly four numbers where right is not below left: "10,20,5,620" fails
  // because 5 < 10. Three or five numbers, letters and empty text all fail.
  for (const Case& c : cases) {
    NormalPosition p;
    EXPECT_EQ(ParseNormpos(c.text, p), c.valid) << c.text;
  }
  NormalPosition p;
  // Blanks around the numbers are accepted. The fields are read as left, top, right and bottom,
  // which here gives 800 × 600.
  ASSERT_TRUE(ParseNormpos(" 10, 20 ,810,620", p));
  EXPECT_EQ(p.right - p.left, 800);
  EXPECT_EQ(p.bottom - p.top, 600);
}

TEST(RegistryStore, AbsentValuesAreCreatedWithTheirDefaults) {
  TempDir dir;
  ScriptedUi ui;
  {
    RegistryStore store(dir.File("registry.ini"));
    // With an empty store, the directories fall back to the path passed in and LastResizetype to
    // "BMP", and no message is shown.
    const RememberedFiles files = RestoreRememberedFiles(store, dir.Path(), ui);
    EXPECT_EQ(files.Dir, dir.Path());
    EXPECT_EQ(files.LastResizetype, "BMP");
    EXPECT_EQ(files.SaveDir, dir.Path());
    ASSERT_EQ(store.Save().reason(), "");
  }
  EXPECT_TRUE(ui.Messages().empty());
  // The saved file holds all five Files keys, so the defaults are written to the store as well as
  // returned.
  IniFile saved(dir.File("registry.ini"));
  ASSERT_TRUE(saved.Load());
  for (const char* name :
       {"Dir", "Laststacksavetype", "Lastwaveletsavetype", "LastDarkFlattype", "LastResizetype"})
    EXPECT_TRUE(saved.HasKey("Files", name)) << name;
}

TEST(RegistryStore, AVanishedDirectoryIsReportedAndTheShownOneStays) {
  TempDir dir;
  ScriptedUi ui;
  RegistryStore store(dir.File("registry.ini"));
  // A remembered directory that does not exist gives exactly one message, and Dir keeps the path
  // passed in.
  store.Write("Files", "Dir", "/no/such/folder");
  const RememberedFiles files = RestoreRememberedFiles(store, dir.Path(), ui);
  EXPECT_EQ(files.Dir, dir.Path());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Missing directory");
  EXPECT_EQ(ui.Messages()[0].text, "Previously used directory /no/such/folder not found");
}

TEST(RegistryStore, TypeStringsPickDialogFilters) {
  struct Case {
    FileDialog dialog;
    const char* type;
    int index;
  } cases[] = {{FileDialog::Open, "AVI", 1},      {FileDialog::Open, "SER", 7},
               {FileDialog::Open, "XYZ", 0},      {FileDialog::StackSave, "TIF", 6},
               {FileDialog::StackSave, "PNG", 7}, {FileDialog::WaveletSave, "TIF", 4},
               {FileDialog::DarkFlat, "FTR", 2},  {FileDialog::Resize, "PNG", 3},
               {FileDialog::Resize, "FIT", 0}};
  // The same type maps to a different index in each dialog, for example TIF gives 6 for stack
  // saving but 4 for wavelet saving. An unknown type, or one a dialog lacks such as FIT in Resize,
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(DialogFilterIndex(c.dialog, c.type), c.index) << c.type;
}

}  // namespace
}  // namespace kalvinor
