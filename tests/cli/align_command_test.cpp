// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

int RunCli(const std::string& args, std::string* output = nullptr) {
  return RunCommand(std::string(KALVINOR_CLI) + " " + args, output);
}

struct CsvRow {
  int frame = 0, x = 0, y = 0;
  double q = 0, d = 0, peak = 0, brightness = 0;
  int ex = 0;
};

std::vector<CsvRow> ParseCsv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "frame,X,Y,Q,D,Peak,Brightness,Ex");
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    CsvRow r;
    char c;
    std::istringstream fields(line);
    fields >> r.frame >> c >> r.x >> c >> r.y >> c >> r.q >> c >> r.d >> c >> r.peak >> c >>
        r.brightness >> c >> r.ex;
    EXPECT_TRUE(fields && fields.eof()) << line;
    rows.push_back(r);
  }
  return rows;
}

// Ranks of the values (0 for the smallest); values here are distinct.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (size_t r = 0; r < order.size(); ++r) ranks[order[r]] = static_cast<double>(r);
  return ranks;
}

double Spearman(const std::vector<double>& a, const std::vector<double>& b) {
  const std::vector<double> ra = Ranks(a), rb = Ranks(b);
  const double n = static_cast<double>(a.size());
  double d2 = 0;
  for (size_t i = 0; i < a.size(); ++i) d2 += (ra[i] - rb[i]) * (ra[i] - rb[i]);
  return 1 - 6 * d2 / (n * (n * n - 1));
}

// The planet's disc lies wholly inside the 128 box with room for every shift.
samples::SequenceSpec Spec() {
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 160;
  spec.frames = 30;
  return spec;
}

std::string FrameFiles(const TempDir& dir, int frames) {
  std::string files;
  for (int n = 0; n < frames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.png", n);
    files += " " + dir.Path() + name;
  }
  return files;
}

TEST(AlignCommand, WritesTheTrueShiftsAndGradesThatFollowSharpness) {
  TempDir dir;
  const samples::SequenceSpec spec = Spec();
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16, dir.Path(), error))
      << error;
  std::string output;
  ASSERT_EQ(RunCli("align" + FrameFiles(dir, spec.frames) + " --x 96 --y 80 --box 128 --csv " +
                       dir.File("out.csv"),
                   &output),
            0)
      << output;
  EXPECT_NE(output.find("align: frame 29 of 29\n"), std::string::npos) << output;

  const std::vector<CsvRow> rows = ParseCsv(ReadBytes(dir.File("out.csv")));
  ASSERT_EQ(rows.size(), 30u);
  std::vector<double> grades, sharpness;
  for (int n = 0; n < spec.frames; ++n) {
    const samples::FrameTruth truth = samples::SequenceTruth(spec, n);
    EXPECT_EQ(rows[n].frame, n);
    EXPECT_EQ(rows[n].x, truth.dx) << "frame " << n;  // both: p of frame 0 lies at p + shift
    EXPECT_EQ(rows[n].y, truth.dy) << "frame " << n;
    EXPECT_EQ(rows[n].ex, 0) << "frame " << n;
    EXPECT_GT(rows[n].peak, 0) << "frame " << n;
    EXPECT_NEAR(rows[n].brightness, 1.0, 0.05) << "frame " << n;
    grades.push_back(rows[n].q);
    sharpness.push_back(-truth.blur);
  }
  // Noise and the box sampling may swap frames of nearly equal blur, nothing more: the gradient
  // grade must follow the known sharpness with a rank correlation of at least 0.9.
  EXPECT_GE(Spearman(grades, sharpness), 0.9);
}

TEST(AlignCommand, FailsWithOneLineReasons) {
  TempDir dir;
  samples::SequenceSpec spec = Spec();
  spec.frames = 3;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16, dir.Path(), error))
      << error;
  WriteBytes(dir.File("junk.ser"), std::string(300, 'x'));
  WriteBytes(dir.File("empty.ser"), "");
  const std::string frames = FrameFiles(dir, 3);
  const std::string csv = " --csv " + dir.File("out.csv");
  struct Case {
    std::string args;
    int status;
    std::string reason;  // part of the one line
  };
  const Case cases[] = {
      {"align", 2, "no source given"},
      {"align" + frames + " --x 96 --y 80", 2, "--csv is required"},
      {"align" + frames + " --y 80" + csv, 2, "--x and --y are required"},
      {"align" + frames + " --x 9x6 --y 80" + csv, 2, "--x '9x6' is not a whole number"},
      {"align" + frames + " --x 96 --y 80 --box 100" + csv, 2, "--box must be"},
      {"align" + frames + " --x 96 --y 80 --estimator 7" + csv, 2, "--estimator must be 0..6"},
      {"align" + frames + " --x 96 --y 80 --speed 3" + csv, 2, "unknown option --speed"},
      {"align" + frames + " --x 96 --y 80 --csv", 2, "--csv needs a value"},
      {"align " + dir.File("missing.png") + " " + dir.File("other.png") + " --x 96 --y 80" + csv, 1,
       "missing.png"},
      {"align " + dir.File("junk.ser") + " --x 96 --y 80" + csv, 1, "junk.ser"},
      {"align " + dir.File("empty.ser") + " --x 96 --y 80" + csv, 1, "empty.ser"},
      {"align " + dir.File("frame_0000.png") + " --x 96 --y 80" + csv, 1, "single still image"},
      {"align" + frames + " --x 20 --y 80 --box 64" + csv, 1, "does not lie inside the 192x160 frame"},
      {"align" + frames + " --x 96 --y 80 --box 256" + csv, 1, "does not fit the 192x160 frame"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.args << "\n" << output;
    EXPECT_EQ(output.rfind("kalvinor-cli: align: ", 0), 0u) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
  EXPECT_FALSE(std::ifstream(dir.File("out.csv")).good());
}

TEST(AlignCommand, AFailedWriteLeavesNoFileAndSaysWhy) {
  TempDir dir;
  samples::SequenceSpec spec = Spec();
  spec.frames = 3;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16, dir.Path(), error))
      << error;
  std::string output;
  EXPECT_EQ(RunCli("align" + FrameFiles(dir, 3) + " --x 96 --y 80 --csv " + dir.File("no/such/out.csv"),
                   &output),
            1);
  const std::string last = output.substr(output.rfind("kalvinor-cli: align: "));
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << output;
  EXPECT_NE(last.find("no/such/out.csv"), std::string::npos) << output;
}

TEST(AlignCommand, HelpDescribesTheCommand) {
  std::string output;
  EXPECT_EQ(RunCli("align --help", &output), 0);
  EXPECT_NE(output.find("align SOURCE... --x X --y Y [--box N] [--estimator K] --csv OUT.csv"),
            std::string::npos);
  EXPECT_NE(output.find("default 64"), std::string::npos);
}

}  // namespace
}  // namespace kalvinor
