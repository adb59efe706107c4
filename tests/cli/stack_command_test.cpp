// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/image_metrics.h"
#include "support/scene_comparison.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Forty frames at 25 percent kept leaves 10 to stack, so the summary line must read "10 of 40";
// the stack is then held to beat the sharpest single frame by more than 3 dB of PSNR against the
// scene.
TEST(StackCommand, SixteenBitStackCloserToTheSceneThanTheBestFrame) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 256;
  spec.height = 192;
  spec.frames = 40;
  spec.blurMax = 3;
  spec.noise = 8;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 16, dir.Path(), error))
      << error;
  std::string output;
  // The command is checked for a zero exit before anything else, so the captured output is printed
  // when the run itself fails.
  ASSERT_EQ(RunCli("stack " + dir.File("sequence.ser") +
                       " --x 128 --y 96 --box 128 --keep-percent 25 --optimize -o " +
                       dir.File("moon.png"),
                   &output),
            0)
      << output;
  EXPECT_NE(output.find("stack: 10 of 40 frames stacked, written to " + dir.File("moon.png")),
            std::string::npos)
      << output;
  // The PNG is read back at full size and must still be marked high-bit after a 16-bit stack.
  const Picture stacked = ReadPicture(dir.File("moon.png"));
  ASSERT_EQ(stacked.width, spec.width);
  ASSERT_EQ(stacked.height, spec.height);
  EXPECT_TRUE(stacked.hiBit);

  const SceneComparison psnr = CompareWithScene(spec, stacked, 12);
  // psnr.result scores the stack and psnr.sharpest the best single frame, both against the same
  // scene.
  const double pStack = psnr.result, pBest = psnr.sharpest;
  const std::string figures = PsnrFigures({{"stack", pStack}, {"sharpest frame", pBest}});
  EXPECT_GT(pStack, pBest + 3) << figures;
  // The figures are printed even when the test passes, so the margin over the best frame shows in
  // every log.
  std::printf("[ figures  ] %s\n", figures.c_str());
}

// Each extension picks its writer: TIFF, PNG and FITS keep more than 8 bits, while BMP and JPEG
// come back as 8-bit pictures.
TEST(StackCommand, EveryOutputTypeIsWritten) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 6;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  std::string frames;
  // The png16 sample is one file per frame, named frame_000 plus the index; with 6 frames this
  // gives frame_0000.png to frame_0005.png, all one digit.
  for (int n = 0; n < spec.frames; ++n)
    frames += " " + dir.File("frame_000" + std::to_string(n) + ".png");
  struct Case {
    const char* name;
    bool hiBit;
  };
  // One source list is stacked once per output name; only the extension after -o changes between
  // runs.
  for (const Case c : {Case{"out.tif", true}, Case{"out.png", true}, Case{"out.fit", true},
                       Case{"out.bmp", false}, Case{"out.jpg", false}}) {
    std::string output;
    ASSERT_EQ(RunCli("stack" + frames + " --x 80 --y 64 --box 64 -o " + dir.File(c.name), &output),
              0)
        << c.name << "\n"
        << output;
    const Picture p = ReadPicture(dir.File(c.name));
    EXPECT_EQ(p.width, 160) << c.name;
    EXPECT_EQ(p.height, 128) << c.name;
    EXPECT_EQ(p.hiBit, c.hiBit) << c.name;
  }
}

// Energy of the difference between neighbouring pixels: what sharpening raises.
double DetailEnergy(const Picture& p) {
  // Only horizontal neighbours are compared, so each row adds width minus one squared steps; a row
  // 10, 20, 20 adds 100 plus 0.
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 1; x < p.width; ++x) {
      // The row offset is computed in size_t so y times width cannot overflow int on large
      // pictures.
      const double d = p.grey[static_cast<size_t>(y) * p.width + x] -
                       p.grey[static_cast<size_t>(y) * p.width + x - 1];
      sum += d * d;
    }
  return sum;
}

// Four stacks of the same capture are built: plain, with equal layers, with sharpening layers, and
// with a scheme file holding the sharpening layers.
TEST(StackCommand, LayersSharpenTheStackAndNeutralLayersLeaveIt) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 8;
  spec.blurMax = 2;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 16, dir.Path(), error))
      << error;
  const std::string common = "stack " + dir.File("sequence.ser") + " --x 80 --y 64 --box 64";
  std::string output;
  ASSERT_EQ(RunCli(common + " -o " + dir.File("plain.png"), &output), 0) << output;
  // Six equal values of 10 are the neutral setting; the test holds this render to within 45 dB of
  // the plain stack.
  ASSERT_EQ(RunCli(common + " --layers 10,10,10,10,10,10 -o " + dir.File("neutral.png"), &output),
            0)
      << output;
  // Weights falling from 40 to 10 over the six layers are the sharpening setting compared below.
  ASSERT_EQ(RunCli(common + " --layers 40,30,20,10,10,10 -o " + dir.File("sharp.png"), &output), 0)
      << output;
  // The same settings as a scheme file: linear spacing, every layer on.
  std::string kwv = "[scheme]\nitemindex=1\ninitial=1\nstep=0\n[checkbox]\n";
  // All six layer check boxes are switched on, matching --layers, which gives every layer a value.
  for (int n = 1; n <= 6; ++n) kwv += "layer" + std::to_string(n) + "=True\n";
  // The slider values repeat the 40,30,20,10,10,10 given to the sharp run, so the two renders
  // should match.
  kwv += "[slider]\nlayer1=40\nlayer2=30\nlayer3=20\nlayer4=10\nlayer5=10\nlayer6=10\n";
  WriteBytes(dir.File("sharp.kwv"), kwv);
  ASSERT_EQ(RunCli(common + " --scheme " + dir.File("sharp.kwv") + " -o " + dir.File("scheme.png"),
                   &output),
            0)
      << output;
  const Picture plain = ReadPicture(dir.File("plain.png"));
  const Picture neutral = ReadPicture(dir.File("neutral.png"));
  const Picture sharp = ReadPicture(dir.File("sharp.png"));
  const Picture scheme = ReadPicture(dir.File("scheme.png"));
  ASSERT_EQ(neutral.grey.size(), plain.grey.size());
  // Neutral layers render the stack itself: the same picture, to the 8-bit step.
  const double pNeutral = FittedPsnr(plain.grey, neutral.grey);
  EXPECT_GT(pNeutral, 45) << PsnrFigures({{"neutral vs stack", pNeutral}});
  // Sharpening must raise the neighbour-difference energy by more than half over the neutral
  // render.
  EXPECT_GT(DetailEnergy(sharp), 1.5 * DetailEnergy(neutral));
  // The scheme render must carry the same detail energy as the --layers render, within 5 percent.
  EXPECT_NEAR(DetailEnergy(scheme) / DetailEnergy(sharp), 1, 0.05);
}

// The capture comes from the sample maker with local distortion, and the stack runs with neither
// --x nor --y so the feature and points are chosen automatically.
TEST(StackCommand, AutomaticPointsFeatureAndStackSizeOnALocallyWarpedCapture) {
  TempDir dir;
  // std::system returns 0 only when the sample maker succeeded; its own output is sent to
  // /dev/null.
  ASSERT_EQ(std::system((std::string(KALVINOR_SAMPLE_MAKER) + " seeing ser " + dir.File("seeing") +
                         " --scene lunar --size 320x240 --frames 12 --distortion 1.0 > /dev/null")
                            .c_str()),
            0);
  std::string output;
  ASSERT_EQ(RunCli("stack " + dir.File("seeing/sequence.ser") + " --points auto --keep auto -o " +
                       dir.File("out.tif"),
                   &output),
            0)
      << output;
  // Without --x/--y the feature is chosen and named; the points cover the surface.
  EXPECT_TRUE(
      std::regex_search(output, std::regex("feature: most textured area at \\(\\d+, \\d+\\)")))
      << output;
  std::smatch placed;
  // The first capture group holds the count of points placed; std::stoi turns it into a number.
  ASSERT_TRUE(std::regex_search(output, placed, std::regex("(\\d+) alignment points placed")))
      << output;
  // A 320x240 surface must get at least 12 alignment points.
  EXPECT_GE(std::stoi(placed[1]), 12);
  EXPECT_NE(output.find("alignment points (smooth warp)"), std::string::npos) << output;
  // The stack size chosen is said with what each candidate scored.
  EXPECT_TRUE(std::regex_search(
      output,
      std::regex("Stack size: automatic, \\d+ frames at most points \\(2: -?\\d+\\.\\d dB, 4: ")))
      << output;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.tif")));
}

// The mean of each factor x factor block: a fine-grid result back on the frames' grid.
std::vector<double> Binned(const Picture& p, int factor) {
  const int w = p.width / factor, h = p.height / factor;
  std::vector<double> out(size_t(w) * h);
  for (int y = 0; y < h * factor; ++y)
    for (int x = 0; x < w * factor; ++x)
      out[size_t(y / factor) * w + x / factor] +=
          p.grey[size_t(y) * p.width + x] / (factor * factor);
  return out;
}

// A 160x120 capture stacked on a grid twice as fine must come out 320x240, and binned back down it
// must still match the plain stack.
TEST(StackCommand, DrizzleAndResamplingStackOnAGridTwiceAsFine) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(KALVINOR_SAMPLE_MAKER) + " seeing ser " + dir.File("seeing") +
                         " --scene lunar --size 160x120 --frames 16 --seeing 1.2 --distortion 0"
                         " > /dev/null")
                            .c_str()),
            0);
  const std::string stack =
      "stack " + dir.File("seeing/sequence.ser") + " --x 80 --y 60 --box 64 --optimize ";
  std::string output;
  ASSERT_EQ(RunCli(stack + "-o " + dir.File("plain.png"), &output), 0) << output;
  const Picture plain = ReadPicture(dir.File("plain.png"));
  // Drizzle with and without a pixfrac, and plain resampling, are each held to the same checks.
  for (const std::string variant : {"--drizzle 2", "--drizzle 2 --pixfrac 60", "--resample 2"}) {
    SCOPED_TRACE(variant);
    // Each variant overwrites fine.png, so the picture read next is always the current variant's.
    ASSERT_EQ(RunCli(stack + variant + " -o " + dir.File("fine.png"), &output), 0) << output;
    const Picture fine = ReadPicture(dir.File("fine.png"));
    ASSERT_EQ(fine.width, 320);
    ASSERT_EQ(fine.height, 240);
    // Every 2 x 2 block of output pixels splits one frame pixel, so the binned result is the
    // plain stack again but for the sub-pixel detail and edges.
    const std::vector<double> binned = Binned(fine, 2);
    std::vector<double> inner, innerBinned;
    // A 12-pixel border is left out, where the fine-grid edges differ most; the binned picture is
    // 160 wide like the plain one, so one index serves both.
    for (int y = 12; y < 108; ++y)
      for (int x = 12; x < 148; ++x) {
        inner.push_back(plain.grey[size_t(y) * 160 + x]);
        innerBinned.push_back(binned[size_t(y) * 160 + x]);
      }
    // The fitted PSNR of the inner area must exceed 35 dB.
    EXPECT_GT(FittedPsnr(inner, innerBinned), 35) << output;
  }
}

// Usage mistakes exit with 2, failures on files with 1, and either way the last thing printed is
// one line naming the reason.
TEST(StackCommand, FailsWithOneLineReasons) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 3;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 8, dir.Path(), error))
      << error;
  const std::string ser = " " + dir.File("sequence.ser");
  struct Case {
    std::string args;
    int status;
    std::string reason;
  };
  // Each case gives the arguments, the expected exit status, and a part of the reason the final
  // error line must contain.
  const Case cases[] = {
      {"stack", 2, "no source given"},
      {"stack" + ser + " --x 80 --y 64", 2, "-o is required"},
      {"stack" + ser + " --x 80 --y 64 -o out.gif", 2, "-o must end in"},
      {"stack" + ser + " --x 80 -o out.png", 2, "--x and --y go together"},
      {"stack" + ser + " --x 80 --y 64 --keep 3 --keep-percent 5 -o out.png", 2,
       "exclude each other"},
      {"stack" + ser + " --x 80 --y 64 --keep 0 -o out.png", 2, "--keep must be at least 1"},
      {"stack" + ser + " --x 80 --y 64 --keep auto --keep-percent 5 -o out.png", 2,
       "exclude each other"},
      {"stack" + ser + " --x 80 --y 64 --weight heavy -o out.png", 2,
       "--weight takes quality or equal"},
      {"stack" + ser + " --x 80 --y 64 --keep-percent 101 -o out.png", 2,
       "--keep-percent must be 1..100"},
      {"stack" + ser + " --x 80 --y 64 --drizzle 2 --resample 2 -o out.png", 2,
       "--drizzle and --resample exclude each other"},
      {"stack" + ser + " --x 80 --y 64 --drizzle 3.5 -o out.png", 2,
       "--drizzle takes a factor 1..3, like 2"},
      {"stack" + ser + " --x 80 --y 64 --resample 0.5 -o out.png", 2,
       "--resample takes a factor 1..4, like 2"},
      {"stack" + ser + " --x 80 --y 64 --pixfrac 80 -o out.png", 2,
       "--pixfrac goes with --drizzle"},
      {"stack" + ser + " --x 80 --y 64 --drizzle 2 --pixfrac 5 -o out.png", 2,
       "--pixfrac takes a percentage 10..100, like 80"},
      {"stack" + ser + " --drizzle 2 --points auto -o out.png", 2, "not with --points"},
      {"stack" + ser + " --x 80 --y 64 --resample 2 --sigma 2 -o out.png", 2,
       "do not combine with --sigma"},
      {"stack " + dir.File("none.ser") + " --x 80 --y 64 -o " + dir.File("o.png"), 1, "none.ser"},
      {"stack" + ser + " --x 80 --y 64 --box 64 -o " + dir.File("no/such/dir/o.png"), 1,
       "no/such/dir"},
      {"stack" + ser + " --x 80 --y 64 --layers 10,10,10 -o out.png", 2,
       "--layers needs six whole numbers"},
      {"stack" + ser + " --x 80 --y 64 --layers 10,10,10,10,10,2000 -o out.png", 2,
       "--layers needs six"},
      {"stack" + ser + " --x 80 --y 64 --scheme a.kwv --layers 1,1,1,1,1,1 -o out.png", 2,
       "exclude each other"},
      {"stack" + ser + " --x 80 --y 64 --box 64 --scheme " + dir.File("none.kwv") + " -o " +
           dir.File("o.png"),
       1, "none.kwv"},
      {"stack" + ser + " --x 80 --y 64 --progress xml -o out.png", 2,
       "--progress must be auto, plain or json"},
      {"stack" + ser + " --x 80 --y 64 --quiet --progress json -o out.png", 2,
       "exclude each other"},
      {"stack " + dir.File("none.ser") + " --x 80 --y 64 --quiet -o " + dir.File("o.png"), 1,
       "none.ser"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    // If the error prefix is absent, rfind gives npos and std::min clamps it to the output size,
    // leaving an empty tail that fails the count check instead of throwing.
    const std::string last =
        output.substr(std::min(output.rfind("kalvinor-cli: stack: "), output.size()));
    // Exactly one newline in the tail means the reason is on a single line and nothing follows it.
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << c.args << "\n" << output;
    EXPECT_NE(last.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

// A log or a JSON reader on the other end of a pipe: plain lines without carriage returns, JSON
// lines that Python's reader takes, and with --quiet no progress at all.
TEST(StackCommand, ProgressThroughAPipeSuitsLogsAndJsonReaders) {
  TempDir dir;
  samples::SequenceSpec spec;
  spec.width = 160;
  spec.height = 128;
  spec.frames = 6;
  std::string error;
  ASSERT_TRUE(
      samples::WriteSampleSequence(spec, *samples::FindSampleFormat("ser"), 8, dir.Path(), error))
      << error;
  // One command line is run three ways: with default progress into the pipe, with --progress json,
  // and with --quiet.
  const std::string common = "stack " + dir.File("sequence.ser") +
                             " --x 80 --y 64 --box 64 --optimize -o " + dir.File("o.png");
  std::string plain, json, quiet;
  ASSERT_EQ(RunCli(common, &plain), 0) << plain;
  ASSERT_EQ(RunCli(common + " --progress json", &json), 0) << json;
  ASSERT_EQ(RunCli(common + " --quiet", &quiet), 0) << quiet;

  // A progress line is a whole line of stage name, done count, "of" and total, such as "align: 12
  // of 12".
  const std::regex progress(R"((\w+): (\d+) of (\d+))");
  std::string ended;  // stages with a line that says all was done
  std::istringstream lines(plain);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // A stage counts as ended only when its done count equals its total as text; regex_match needs
    // the whole line to fit.
    if (std::regex_match(line, m, progress) && m[2] == m[3]) ended += m[1].str() + " ";
  }
  // Output into a pipe must be line-based, with no carriage returns that would rewrite a line in
  // place.
  EXPECT_EQ(plain.find('\r'), std::string::npos) << plain;
  EXPECT_NE(ended.find("align "), std::string::npos) << plain;
  EXPECT_NE(ended.find("optimize "), std::string::npos) << plain;
  EXPECT_NE(ended.find("stack "), std::string::npos) << plain;

  // The JSON output is saved to a file so the script below can read it line by line.
  WriteBytes(dir.File("progress.json"), json);
  // In the script, lines not opening with a brace must be the summary; each object has exactly
  // done, elapsed, stage and total, with done within 0 to total and elapsed not negative, and
  // stages are kept in first-seen order.
  WriteBytes(dir.File("check.py"),
             "import json, sys\n"
             "stages = []\n"
             "for line in open(sys.argv[1]):\n"
             "    if not line.startswith('{'):\n"
             "        assert 'frames stacked' in line, line\n"
             "        continue\n"
             "    o = json.loads(line)\n"
             "    assert sorted(o) == ['done', 'elapsed', 'stage', 'total'], line\n"
             "    assert 0 <= o['done'] <= o['total'] and o['elapsed'] >= 0, line\n"
             "    if o['stage'] not in stages: stages.append(o['stage'])\n"
             "print(' '.join(stages))\n");
  std::string stages;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + dir.File("check.py") + " " + dir.File("progress.json"),
                       &stages),
            0)
      << stages << json;
  // The stages must appear in the order align, optimize, stack; the trailing newline comes from
  // the script's print.
  EXPECT_EQ(stages, "align optimize stack\n") << json;

  // With --quiet, every line left must be the summary that reports the frames stacked.
  std::istringstream quietLines(quiet);
  for (std::string line; std::getline(quietLines, line);)
    EXPECT_NE(line.find("frames stacked"), std::string::npos) << quiet;
}

}  // namespace
}  // namespace kalvinor
