// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/align_all.h"
#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/ini_file.h"
#include "common/session.h"
#include "input/load_source.h"
#include "chain/processing_chain.h"
#include "project/project_file.h"
#include "samples/sequence.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor::testing {

// Builds a sample source on disk and a bench holding one window's session, settings and processing
// parts, then drives that bench through feature choice, alignment, optimisation and stacking so
// that project tests can save and reload a session at a known stage. MakeSource writes frames from
// the PlanetSpec description and returns the paths that LoadSource takes. ProjectBench::Open must
// come before Advance, and each stage of Advance relies on the session state the stage before it
// left. ExpectSameProjectState compares two benches field by field, and SettingsText turns
// settings into INI text so that whole settings compare as one string.
inline samples::SequenceSpec PlanetSpec(int frames) {
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 160;
  spec.frames = frames;
  spec.blurMax = 2;
  spec.noise = 4;
  return spec;
}

// Writes a sample source of `frames` frames in `format` into dir/name and returns its files.
inline std::vector<std::string> MakeSource(const TempDir& dir, const std::string& format,
                                           int frames, const std::string& name = "src") {
  const samples::SampleFormat* f = samples::FindSampleFormat(format);
  const std::string out = dir.File(name);
  std::string error;
  EXPECT_TRUE(f && samples::WriteSampleSequence(PlanetSpec(frames), *f, f->depths[0], out, error))
      << error;
  // A format that writes one sequence file gives a single path; any other format gives one file
  // per frame.
  if (f->writeSequence) return {out + "/sequence" + f->extension};
  std::vector<std::string> files;
  for (int n = 0; n < frames; ++n)
    files.push_back(out + "/frame_000" + std::to_string(n) + f->extension);
  return files;
}

// One window's worth of processing state.
struct ProjectBench : Workbench {
  ScriptedUi ui;
  // ui is declared before parts, so it is already constructed when Parts(ui) runs in the member
  // initialiser.
  ChainParts parts{Parts(ui)};

  // Every bench starts with this setting off, so a saved bench and a loaded bench agree on it when
  // SettingsText compares them.
  ProjectBench() { settings.Misalignwarning_Checked = false; }

  bool Open(const std::vector<std::string>& files) {
    return LoadSource(session, settings, ui, files, SourceOrigin::Dialog);
  }

  // Brings an open source to `status`: 1 feature chosen, 2 aligned (frame 5 excluded
  // afterwards), 3 optimised, 4 stacked and processed.
  bool Advance(int status) {
    if (status >= 1) {
      // Box size 2 is chosen before the feature is picked at (96, 80), which is the centre of the
      // 192 x 160 PlanetSpec frames.
      ChooseBoxSize(session, settings, align, ui, 2);
      if (ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, 96, 80) !=
          FeatureChoice::Accepted)
        return false;
    }
    if (status >= 2) {
      if (AlignAllRun(session, settings, align, ranking, ui).Alignallframes() !=
          AlignRunStatus::Completed)
        return false;
      // The exclusion is set only after the align run, so a source needs at least six frames to
      // reach stage 2.
      session.Tables.Frames[5].Ex = true;
      // The slider is set to the last frame index, for example 9 for ten frames.
      ranking.SliderMaximum = session.Source.FrameCount - 1;
    }
    if (status >= 3 && Optimizer(session, settings, align, ranking, optimizer, optimizerState, ui)
                               .Optimize_Alignpoint() != OptimizeStatus::Completed)
      return false;
    if (status >= 4) {
      waveletControls.Layerslider = {30, 20, 10, 10, 10, 10};
      waveletControls.ContrastSlider = 300;
      if (StackAndProcess(parts) != ChainStatus::Completed) return false;
    }
    // Every stage can report Completed and Advance can still fail; it succeeds only when the
    // session's progress status equals the requested number, so Advance(2) needs the status to
    // read 2.
    return session.Progress.Status == static_cast<ProgStatus>(status);
  }
};

inline std::string SettingsText(const FormSettings& settings) {
  IniFile ini;
  settings.Write(ini);
  return ini.Serialize();
}

// What a project carries, compared between the saved and the loaded session.
// Before an align run the rank table means nothing and is saved in frame order.
inline void ExpectSameProjectState(const ProjectBench& a, const ProjectBench& b,
                                   bool ranked = true) {
  const Session& s = a.session;
  const Session& t = b.session;
  // This is an ASSERT rather than an EXPECT because the loop below indexes both frame tables by
  // the first session's count.
  ASSERT_EQ(s.Source.FrameCount, t.Source.FrameCount);
  EXPECT_EQ(s.Progress.Status, t.Progress.Status);
  EXPECT_EQ(s.Source.InputType, t.Source.InputType);
  EXPECT_EQ(s.Tables.IncludedCount, t.Tables.IncludedCount);
  EXPECT_EQ(s.Geometry.AlignCentreX, t.Geometry.AlignCentreX);
  EXPECT_EQ(s.Geometry.AlignCentreY, t.Geometry.AlignCentreY);
  EXPECT_EQ(a.align.FeatureFrame, b.align.FeatureFrame);
  for (int i = 0; i < s.Source.FrameCount; ++i) {
    const AlignEntry& e = s.Tables.Frames[i].Entries[0];
    const AlignEntry& f = t.Tables.Frames[i].Entries[0];
    EXPECT_EQ(s.Tables.Frames[i].Ex, t.Tables.Frames[i].Ex) << i;
    EXPECT_EQ(e.X, f.X) << i;
    EXPECT_EQ(e.Y, f.Y) << i;
    EXPECT_EQ(e.Q, f.Q) << i;
    EXPECT_EQ(e.D, f.D) << i;
    EXPECT_EQ(s.Tables.Frames[i].Entries[0].XF, t.Tables.Frames[i].Entries[0].XF) << i;
    EXPECT_EQ(s.Tables.Frames[i].Entries[0].YF, t.Tables.Frames[i].Entries[0].YF) << i;
    // Unranked, loaded rank i must hold frame i, whatever the saved table holds.
    EXPECT_EQ(ranked ? s.Tables.Ranks[i].Frame : i, t.Tables.Ranks[i].Frame) << i;
  }
  EXPECT_EQ(SettingsText(a.settings), SettingsText(b.settings));
}

}  // namespace kalvinor::testing
