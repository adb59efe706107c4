// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "batch/unattended_run.h"
#include "samples/sequence.h"
#include "support/image_metrics.h"
#include "support/scene_comparison.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

samples::SequenceSpec Planet() {
  samples::SequenceSpec spec;
  spec.width = 224;
  spec.height = 176;
  spec.frames = 32;
  spec.blurMax = 3;
  spec.noise = 8;
  return spec;
}

// Each format gets its own TempDir, so the SER run's files cannot be read by the AVI run; both
// must pass the same checks.
TEST(UnattendedRun, WholeChainOnSerAndAviBeatsTheSharpestFrame) {
  for (const char* format : {"ser", "avi"}) {
    TempDir dir;
    const samples::SequenceSpec spec = Planet();
    std::string error;
    // Dereferenced without a check, so both "ser" and "avi" must be known sample formats; the
    // sequence is written at the first depth the format lists.
    const samples::SampleFormat& f = *samples::FindSampleFormat(format);
    ASSERT_TRUE(samples::WriteSampleSequence(spec, f, f.depths.front(), dir.Path(), error))
        << error;
    UnattendedPlan plan;
    // The source name depends on WriteSampleSequence writing "sequence.<format>" into the
    // directory.
    plan.sources = {dir.File(std::string("sequence.") + format)};
    plan.box = 128;
    // With 32 frames, keeping 30 percent asks for 9.6 frames, which the check below expects to
    // become 10.
    plan.keepPercent = 30;
    plan.reference = true;
    plan.refFrames = 4;
    plan.layers = std::array<int, 6>{14, 12, 10, 10, 10, 10};
    plan.output = dir.File("result.png");
    Workbench bench;
    HeadlessUi ui("test", "run");
    UnattendedResult result;
    ASSERT_TRUE(Ok(RunUnattended(plan, bench, ui, result))) << format;
    EXPECT_EQ(result.stacked, 10) << format;  // 30 % of 32, rounded up
    // The run must report exactly one written file, and it must be the requested output path.
    ASSERT_EQ(result.files, std::vector<std::string>{plan.output});
    EXPECT_TRUE(bench.optimizerState.ReferenceMade);
    const Picture written = ReadPicture(plan.output);
    EXPECT_EQ(written.width, spec.width);
    EXPECT_EQ(written.height, spec.height);
    // The written picture is scored against the scene the sequence was drawn from, next to the
    // best single frame; the chain must lead by more than 2.
    const auto [pResult, pBest] = CompareWithScene(spec, written, 14);
    const std::string figures =
        std::string(format) + ": " + PsnrFigures({{"chain", pResult}, {"sharpest frame", pBest}});
    EXPECT_GT(pResult, pBest + 2) << figures;
    // Printed even on success, so the log keeps both figures for each format.
    std::printf("[ figures  ] %s\n", figures.c_str());
  }
}

TEST(UnattendedRun, FailuresComeBackAsReasons) {
  TempDir dir;
  samples::SequenceSpec spec = Planet();
  // Four frames are enough here because every case fails before any stacking result is checked.
  spec.frames = 4;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 8, dir.Path(), error))
      << error;
  struct Case {
    const char* name;
    UnattendedPlan plan;
    const char* reason;
  };
  UnattendedPlan base;
  base.sources = {dir.File("sequence.ser")};
  base.box = 64;
  base.output = dir.File("out.png");
  std::vector<Case> cases;
  // Each case copies base and then changes one field through back(), so every case has exactly one
  // thing wrong.
  cases.push_back({"missing source", base, "none.ser"});
  cases.back().plan.sources = {dir.File("none.ser")};
  cases.push_back({"missing scheme", base, "s.kwv"});
  cases.back().plan.scheme = dir.File("s.kwv");
  // The 64-pixel box moved to 10, 10 must be refused with a reason containing "does not lie
  // inside".
  cases.push_back({"box outside", base, "does not lie inside"});
  cases.back().plan.x = 10;
  cases.back().plan.y = 10;
  cases.push_back({"unwritable output", base, "no/such"});
  // The parent folders "no/such" are never created, so writing the output must fail.
  cases.back().plan.output = dir.File("no/such/out.png");
  for (const Case& c : cases) {
    Workbench bench;
    HeadlessUi ui("test", "run");
    UnattendedResult result;
    const std::string reason = RunUnattended(c.plan, bench, ui, result).reason();
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    // A reason must stay on one line, because it is shown as a single message.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
  }
}

#ifdef KALVINOR_APP
// The test treats the return value as the program's exit code. Clearing the display variables
// makes any attempt to open a window fail.
int RunApp(const std::string& args, std::string* output) {
  // No display at all: an "-EX" run must not need one.
  return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                        std::string(KALVINOR_APP) + " " + args,
                    output);
}

TEST(UnattendedRun, SwitchesRunTheSequenceWithoutAWindow) {
  TempDir dir;
  samples::SequenceSpec spec = Planet();
  spec.frames = 12;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("avi"), 8, dir.Path(), error))
      << error;
  std::string output;
  // Exit code 0 is success. The stacked picture is expected next to the source as sequence.bmp,
  // and the printed line must report the 6 frames asked for by -NF6.
  ASSERT_EQ(RunApp(dir.File("sequence.avi") + " -NF6 -AS -EX", &output), 0) << output;
  EXPECT_TRUE(std::filesystem::exists(dir.File("sequence.bmp"))) << output;
  EXPECT_NE(output.find("kalvinor: 6 frames stacked, written to " + dir.File("sequence.bmp")),
            std::string::npos)
      << output;

  EXPECT_EQ(RunApp(dir.File("missing.avi") + " -NF6 -AS -EX", &output), 1);
  // rfind at position 0 returns 0 only when the output starts with "kalvinor: ".
  EXPECT_EQ(output.rfind("kalvinor: ", 0), 0u) << output;
  EXPECT_NE(output.find("missing.avi"), std::string::npos) << output;
  // Exit code 2 separates a malformed switch from exit code 1, which means the run itself failed
  // (the missing file above).
  EXPECT_EQ(RunApp(dir.File("sequence.avi") + " -NFx -EX", &output), 2);
  EXPECT_NE(output.find("-NFx: 'x' is not a whole number"), std::string::npos) << output;
}
#endif

}  // namespace
}  // namespace kalvinor
