// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Runs the align command of the command-line tool on synthetic 16-bit PNG sequences written to a
// temporary folder, then checks its CSV against the shifts and blur the sequence was generated
// with. Helpers parse the two CSV layouts, compute a Spearman rank correlation between grades and
// known sharpness, and build the frame paths appended to the command. Other tests check that each
// argument or input error gives one output line with the tool and command prefix and the right
// exit status. The optimizer, alignment points, a failed write and the help text are covered as
// well.
struct CsvRow {
  int frame = 0, x = 0, y = 0;
  double q = 0, d = 0, peak = 0, brightness = 0;
  int ex = 0;
  double xf = 0, yf = 0;
};

// Parses the whole-frame CSV. The char c swallows each comma, and the stream must sit exactly at
// its end after the last field, so a missing, extra or non-numeric field fails that row.
std::vector<CsvRow> ParseCsv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "frame,X,Y,Q,D,Peak,Brightness,Ex,XF,YF");
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    CsvRow r;
    char c;
    std::istringstream fields(line);
    fields >> r.frame >> c >> r.x >> c >> r.y >> c >> r.q >> c >> r.d >> c >> r.peak >> c >>
        r.brightness >> c >> r.ex >> c >> r.xf >> c >> r.yf;
    EXPECT_TRUE(fields && fields.eof()) << line;
    rows.push_back(r);
  }
  return rows;
}

// Ranks of the values (0 for the smallest); values here are distinct.
std::vector<double> Ranks(const std::vector<double>& values) {
  // Sorts indices by value and gives each value its position: {0.3, 0.1, 0.2} orders as {1, 2, 0}
  // and ranks as {2, 0, 1}. Equal values would get distinct, arbitrary ranks.
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (size_t r = 0; r < order.size(); ++r) ranks[order[r]] = static_cast<double>(r);
  return ranks;
}

// Spearman's rho from squared rank differences, exact only without ties. Equal orders give 1;
// three values in reverse order give differences 2, 0, -2, so d2 = 8 and the result is 1 - 48/24 =
// -1. Fewer than two values divide by zero.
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

// Each path gets a leading space so the result appends straight after the command name; frame
// numbers are zero-padded to four digits, matching names such as frame_0000.png used below.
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
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  std::string output;
  // The 128 box is centred in the 192x160 frame.
  ASSERT_EQ(RunCli("align" + FrameFiles(dir, spec.frames) + " --x 96 --y 80 --box 128 --csv " +
                       dir.File("out.csv"),
                   &output),
            0)
      << output;
  // The progress line must report 29 of 29 for the thirty frames.
  EXPECT_NE(output.find("align: 29 of 29\n"), std::string::npos) << output;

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
    // Blur is negated so the sharpest frame has the largest value, matching a grade that should
    // rise with sharpness.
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
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  // Three hundred bytes of text and an empty file both serve as unreadable SER sources.
  WriteBytes(dir.File("junk.ser"), std::string(300, 'x'));
  WriteBytes(dir.File("empty.ser"), "");
  const std::string frames = FrameFiles(dir, 3);
  const std::string csv = " --csv " + dir.File("out.csv");
  struct Case {
    std::string args;
    int status;
    std::string reason;  // part of the one line
  };
  // Exit status 2 marks an error in the arguments, and 1 a failure met while reading sources,
  // points or frames. p.kap is never written, so the two cases naming it must fail on their
  // arguments before any read is tried.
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
      {"align" + frames + " --x 20 --y 80 --box 64" + csv, 1,
       "does not lie inside the 192x160 frame"},
      {"align" + frames + " --x 96 --y 80 --box 256" + csv, 1, "does not fit the 192x160 frame"},
      {"align" + frames + " --x 96 --y 80 --optimize --margin 11" + csv, 2,
       "--margin must be 1..10"},
      {"align" + frames + " --x 96 --y 80 --optimize --resample 4.5" + csv, 2,
       "--resample takes a factor 1..4"},
      {"align" + frames + " --x 96 --y 80 --optimize --resample two" + csv, 2,
       "--resample takes a factor 1..4"},
      {"align" + frames + " --x 96 --y 80 --resample 2" + csv, 2,
       "--resample goes with --optimize"},
      {"align" + frames + " --points " + dir.File("p.kap") + " --optimize --resample 2" + csv, 2,
       "not with --points"},
      {"align" + frames + " --x 96 --points " + dir.File("p.kap") + csv, 2,
       "--x and --y go together"},
      {"align" + frames + " --points " + dir.File("missing.kap") + csv, 1, "cannot read"},
      {"align" + frames + " --points " + dir.File("outside.kap") + csv, 1,
       "outside.kap: point 1 (180, 80, box 64): the box does not lie inside the 192x160 frame"},
  };
  // Written after the table but before the loop runs. Point 1 at x 180 with a 64 box reaches past
  // the 192-wide frame.
  WriteBytes(dir.File("outside.kap"), "[Points]\nNumber=2\nX1=180\nY1=80\nFFT1=64\n");
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    // Exactly one newline in the whole output, and the output starts with the tool and command
    // prefix.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.args << "\n" << output;
    EXPECT_EQ(output.rfind("kalvinor-cli: align: ", 0), 0u) << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
  // No case, not even one with valid arguments, may create the CSV.
  EXPECT_FALSE(std::ifstream(dir.File("out.csv")).good());
}

// Rows of a CSV file as numbers, after checking its header.
std::vector<std::vector<double>> CsvNumbers(const std::string& text, const std::string& header) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, header);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

// Noise and blur enough that the registration misses some whole-pixel shifts.
samples::SequenceSpec HardSpec() {
  samples::SequenceSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.frames = 16;
  spec.blurMax = 2.5;
  spec.noise = 3;
  return spec;
}

TEST(AlignCommand, OptimizeWritesTheRefinedShiftsAndTheirRemainders) {
  TempDir dir;
  const samples::SequenceSpec spec = HardSpec();
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  // Both passes overwrite the same out.csv, once without --resample and once with a factor of 2.
  for (const std::string resample : {"", " --resample 2"}) {
    std::string output;
    ASSERT_EQ(RunCli("align" + FrameFiles(dir, spec.frames) + " --x 160 --y 120 --box 128" +
                         " --optimize" + resample + " --csv " + dir.File("out.csv"),
                     &output),
              0)
        << output;
    EXPECT_NE(output.find("optimize: 1 of"), std::string::npos) << output;
    const auto rows =
        CsvNumbers(ReadBytes(dir.File("out.csv")), "frame,X,Y,Q,D,Peak,Brightness,Ex,XF,YF");
    ASSERT_EQ(rows.size(), static_cast<size_t>(spec.frames));
    for (int n = 0; n < spec.frames; ++n) {
      const samples::FrameTruth truth = samples::SequenceTruth(spec, n);
      ASSERT_EQ(rows[n].size(), 10u);
      // Columns 1 and 2 hold the whole-pixel shift, and columns 8 and 9 the remainders XF and YF,
      // which must stay within half a pixel.
      EXPECT_EQ(rows[n][1], truth.dx) << "frame " << n << resample;
      EXPECT_EQ(rows[n][2], truth.dy) << "frame " << n << resample;
      EXPECT_LE(std::abs(rows[n][8]), 0.5) << "frame " << n << resample;
      EXPECT_LE(std::abs(rows[n][9]), 0.5) << "frame " << n << resample;
    }
  }
}

TEST(AlignCommand, PointsGiveOneRowPerFrameAndPoint) {
  TempDir dir;
  const samples::SequenceSpec spec = HardSpec();
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  // The file declares three points but defines two, and the CSV carries two rows per frame, so
  // only the defined points are aligned.
  WriteBytes(dir.File("disc.kap"),
             "[Frame]\nNumber=0\n[Points]\nNumber=3\nX1=130\nY1=120\nFFT1=64\n"
             "X2=190\nY2=110\nFFT2=64\n");
  std::string output;
  ASSERT_EQ(RunCli("align" + FrameFiles(dir, spec.frames) + " --points " + dir.File("disc.kap") +
                       " --optimize --csv " + dir.File("points.csv"),
                   &output),
            0)
      << output;
  // The back-reference \2 requires the two counts in the point 2 progress line to be equal.
  EXPECT_TRUE(std::regex_search(output, std::regex(R"((^|\n)align point 2: (\d+) of \2\n)")))
      << output;
  const auto rows = CsvNumbers(ReadBytes(dir.File("points.csv")), "frame,point,X,Y,Q,D,Ex,XF,YF");
  ASSERT_EQ(rows.size(), 2u * spec.frames);
  int excluded = 0;
  for (int n = 0; n < spec.frames; ++n) {
    const samples::FrameTruth truth = samples::SequenceTruth(spec, n);
    for (int p = 1; p <= 2; ++p) {
      // Rows are frame-major: frame n, point p is row 2n + p - 1, so frame 3, point 2 is row 7.
      const std::vector<double>& row = rows[2 * n + p - 1];
      EXPECT_EQ(row[0], n);
      EXPECT_EQ(row[1], p);
      // A frame whose point the registration lost leaves the selection and is not optimised.
      if (row[6] == 1) {
        // Only exclusions of point 1 are counted, and at most one frame may lose that point.
        excluded += p == 1;
        continue;
      }
      EXPECT_EQ(row[2], truth.dx) << "frame " << n << " point " << p;
      EXPECT_EQ(row[3], truth.dy) << "frame " << n << " point " << p;
    }
  }
  EXPECT_LE(excluded, 1);
}

TEST(AlignCommand, AFailedWriteLeavesNoFileAndSaysWhy) {
  TempDir dir;
  samples::SequenceSpec spec = Spec();
  spec.frames = 3;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  std::string output;
  // The CSV goes into a folder that does not exist, so the write fails with status 1.
  EXPECT_EQ(
      RunCli("align" + FrameFiles(dir, 3) + " --x 96 --y 80 --csv " + dir.File("no/such/out.csv"),
             &output),
      1);
  // Only the last message is checked, since other output may come before it.
  const std::string last = output.substr(output.rfind("kalvinor-cli: align: "));
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << output;
  EXPECT_NE(last.find("no/such/out.csv"), std::string::npos) << output;
}

TEST(AlignCommand, HelpDescribesTheCommand) {
  std::string output;
  EXPECT_EQ(RunCli("align --help", &output), 0);
  // The usage line, the points option and the text "default 64" must all appear.
  EXPECT_NE(output.find(
                "align SOURCE... --x X --y Y [--box N] [--estimator K] [--optimize [--margin M]]"),
            std::string::npos);
  EXPECT_NE(output.find("[--points FILE.KAP] --csv OUT.csv"), std::string::npos);
  EXPECT_NE(output.find("default 64"), std::string::npos);
}

}  // namespace
}  // namespace kalvinor
