// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// The help text must contain each render option together with the form of its argument, and any
// option that is missing is printed with the failure.
TEST(RunRenderOptions, HelpListsThem) {
  std::string output;
  ASSERT_EQ(RunCli("--help", &output), 0);
  for (const char* option :
       {"--curve FILE.kgs", "--gamma G", "--balance auto|R,G,B", "--rgb-shift auto|RX,RY,BX,BY"})
    EXPECT_NE(output.find(option), std::string::npos) << option;
}

TEST(RunRenderOptions, GammaAndBalanceChangeTheWrittenImageAndBadValuesAreRefused) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 4;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 8, dir.Path(), error))
      << error;
  // Every render below reuses this prefix: the generated SER file and a 64 box. The trailing space
  // lets the options that follow be joined on directly.
  const std::string run = "run " + dir.File("sequence.ser") + " --box 64 ";
  std::string output;
  ASSERT_EQ(RunCli(run + "-o " + dir.File("plain.bmp"), &output), 0) << output;
  ASSERT_EQ(RunCli(run + "--gamma 2 --balance 0,10,0 -o " + dir.File("toned.bmp"), &output), 0)
      << output;
  // A gamma of 2 and a green offset of 10 lift every grey above black.
  EXPECT_NE(ReadBytes(dir.File("plain.bmp")), ReadBytes(dir.File("toned.bmp")));

  struct Case {
    std::string args;
    int status;
    std::string reason;
  };
  // Status 2 is for values that do not parse, and 1 for values that parse but fail when used: a
  // curve file that does not exist, or auto shift on a grey sequence. The last case checks that
  // the stack command refuses --gamma.
  const Case cases[] = {
      {run + "--gamma 0", 2, "--gamma takes a number 0.1..10"},
      {run + "--balance 1,2", 2, "--balance takes auto or three offsets"},
      {run + "--rgb-shift 1,2,3,x", 2, "--rgb-shift takes auto or four shifts"},
      {run + "--curve " + dir.File("none.kgs"), 1, "none.kgs"},
      {run + "--rgb-shift auto", 1,
       "--rgb-shift auto: A mono stack has no colour planes to shift."},
      {"stack " + dir.File("sequence.ser") + " --gamma 2 -o " + dir.File("s.tif"), 2,
       "unknown option --gamma"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    // rfind takes the last line with the tool's prefix, so progress lines printed earlier are
    // skipped.
    const size_t line = output.rfind("kalvinor-cli: ");
    ASSERT_NE(line, std::string::npos) << output;
    const std::string last = output.substr(line);
    // Exactly one newline from that prefix to the end means the reason fits on one line and
    // nothing is printed after it.
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << c.args << "\n" << output;
    EXPECT_NE(last.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvinor
