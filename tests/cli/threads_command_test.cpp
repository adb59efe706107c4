// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

samples::SequenceSpec Spec() {
  samples::SequenceSpec spec;
  spec.width = 200;  // not a multiple of any band size
  spec.height = 152;
  spec.frames = 10;
  spec.noise = 4;
  return spec;
}

struct ThreadsCase {
  const char* name;
  const char* format;  // sample format; "mpeg4" is the AVI re-encoded by FFmpeg
  const char* command;
  const char* output;
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
  *os << c.format << ": " << c.command;
}

// Every part of the chain that runs on several threads (reading ahead, the decoder, the stack,
// the alignment points, the wavelets) gives the same bytes on one thread and on two.
class ThreadsCommand : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsCommand, SameBytesOnOneAndTwoThreads) {
  const ThreadsCase& c = GetParam();
  TempDir dir;
  std::string error, output;
  const bool mpeg4 = std::string(c.format) == "mpeg4";
  ASSERT_TRUE(samples::WriteSampleSequence(
      Spec(), *samples::FindSampleFormat(mpeg4 ? "avi" : c.format),
      mpeg4 || std::string(c.format) == "avi" ? 8 : 16, dir.Path(), error))
      << error;
  std::string source = dir.File("sequence.ser");
  if (std::string(c.format) == "png16") {
    source.clear();
    for (int n = 0; n < Spec().frames; ++n)
      source += " " + dir.File("frame_000" + std::to_string(n) + ".png");
  } else if (std::string(c.format) == "avi") {
    source = dir.File("sequence.avi");
  } else if (mpeg4) {
    source = dir.File("mpeg4.avi");
    ASSERT_EQ(RunCommand("ffmpeg -v error -i " + dir.File("sequence.avi") +
                             " -c:v mpeg4 -q:v 3 -bf 2 " + source,
                         &output),
              0)
        << output;
  }
  // The transform plans measured by the first run are the second's too (a shared cache could
  // hold another test's measurement).
  const std::string cli = "XDG_CACHE_HOME=" + dir.File("cache") + " " + KALVINOR_CLI + " ";
  for (const char* threads : {"1", "2"}) {
    ASSERT_EQ(RunCommand(cli + c.command + " " + source + " --threads " + threads + " -o " +
                             dir.File(std::string(threads) + c.output),
                         &output),
              0)
        << output;
  }
  const std::string one = ReadBytes(dir.File(std::string("1") + c.output));
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one == ReadBytes(dir.File(std::string("2") + c.output)))
      << c.command << " on " << c.format;
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ThreadsCommand,
    ::testing::Values(
        ThreadsCase{"run", "ser", "run --box 64 --keep 5", ".tif"},
        ThreadsCase{"sigma", "ser", "stack --box 64 --sigma 2", ".tif"},
        ThreadsCase{"points", "png16", "stack --points auto --keep-percent 50", ".tif"},
        ThreadsCase{"pointsAvi", "avi", "run --box 64 --points auto --keep auto", ".png"},
        ThreadsCase{"drizzleMpeg4", "mpeg4", "run --box 64 --keep 5 --drizzle 2", ".tif"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadsOption, RefusesWhatIsNotACount) {
  for (const char* value : {"0", "-1", "257", "two", "3x", ""}) {
    std::string output;
    EXPECT_EQ(RunCli(std::string("info x.ser --threads ") + value, &output), 2) << value;
    EXPECT_NE(output.find("--threads takes a number from 1 to 256"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kalvinor
