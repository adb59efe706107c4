// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/scene_comparison.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Grey samples are stored row by row, y * width + x.
double At(const Picture& p, int x, int y) {
  return p.grey[size_t(y) * p.width + x];
}

TEST(RunFinalOptions, TurnFlipCropAndResizeInTheFinalPagesOrder) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 4;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 16, dir.Path(), error))
      << error;
  // (80, 64) is the centre of the 160x128 frames. The options under test follow, and then -o.
  const std::string run = "run " + dir.File("sequence.ser") + " --x 80 --y 64 --box 64 ";
  std::string output;
  // Every run writes to output, and a failing run reports it. The picture is read back from the
  // named file either way.
  const auto make = [&](const std::string& options, const std::string& name) {
    EXPECT_EQ(RunCli(run + options + " -o " + dir.File(name), &output), 0) << output;
    return ReadPicture(dir.File(name));
  };
  const Picture plain = make("", "plain.png");
  ASSERT_EQ(plain.width, 160);
  // Both flips are the half turn.
  const Picture flipped = make("--flip xy", "flipped.png"), half = make("--rotate 180", "half.png");
  ASSERT_EQ(flipped.width, 160);
  // Samples every seventh row and fifth column. Flipping both axes sends (x, y) to (159 - x, 127 -
  // y), and the half turn must match that exactly.
  for (int y = 0; y < 128; y += 7)
    for (int x = 0; x < 160; x += 5) {
      EXPECT_EQ(At(flipped, x, y), At(plain, 159 - x, 127 - y));
      EXPECT_EQ(At(half, x, y), At(flipped, x, y));
    }
  // The crop is taken from the mirrored picture, then resized.
  const Picture cut = make("--flip x --crop 0,0,40,30", "cut.png");
  ASSERT_EQ(cut.width, 40);
  ASSERT_EQ(cut.height, 30);
  // After the x flip, column 0 holds plain column 159 and column 39 holds plain column 159 - 39 =
  // 120. Rows are unchanged.
  EXPECT_EQ(At(cut, 0, 0), At(plain, 159, 0));
  EXPECT_EQ(At(cut, 39, 29), At(plain, 120, 29));
  const Picture small = make("--flip x --crop 0,0,40,30 --resize 50", "small.png");
  // 50 % of the 40x30 crop gives 20x15.
  EXPECT_EQ(small.width, 20);
  EXPECT_EQ(small.height, 15);
  // A quarter turn keeps the size; its corners are black.
  const Picture turned = make("--rotate 90", "turned.png");
  EXPECT_EQ(turned.width, 160);
  EXPECT_EQ(At(turned, 0, 0), 0);
}

TEST(RunFinalOptions, BadValuesAreRefusedInOneLine) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.frames = 3;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 8, dir.Path(), error))
      << error;
  const std::string run = "run " + dir.File("sequence.ser") + " --box 32 ";
  const std::string out = " -o " + dir.File("o.png");
  struct Case {
    std::string args;
    int status;
    std::string reason;
  };
  // Malformed values exit with 2. A crop starting at x = 200 is well-formed, so it is refused with
  // status 1 only once the 96x64 picture's size is known. stack has no --rotate option.
  const Case cases[] = {
      {run + "--rotate abc" + out, 2, "--rotate takes degrees -360..360"},
      {run + "--flip z" + out, 2, "--flip takes x, y or xy"},
      {run + "--crop 1,2,3" + out, 2, "--crop takes X,Y,W,H"},
      {run + "--crop 1,2,0,5" + out, 2, "--crop takes X,Y,W,H"},
      {run + "--resize 0" + out, 2, "--resize takes a percentage 1..400"},
      {run + "--crop 200,10,5,5" + out, 1, "the crop starts outside the 96x64 picture"},
      {"stack " + dir.File("sequence.ser") + " --x 48 --y 32 --rotate 10" + out, 2,
       "unknown option --rotate"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvinor
