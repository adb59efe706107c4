// SPDX-License-Identifier: GPL-3.0-or-later
// FITS files read back by astropy: header cards, stored and scaled samples, naming, failures.
#include "output/fits_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/session.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "writer_test_support.h"

namespace kalvinor {
namespace {

// Verifies the file, prints header values, then the stored (unscaled) samples in file order, then
// the samples as a reader sees them after BZERO/BSCALE, both flattened row by row from the first
// file row.
constexpr const char* kAstropy = R"(import sys, warnings
from astropy.io import fits
warnings.simplefilter('ignore')
with fits.open(sys.argv[1], do_not_scale_image_data=True) as f:
    f.verify('exception')  # a standard-conforming header
    h = f[0].header
    print(h['BITPIX'], h['NAXIS'], h['NAXIS1'], h['NAXIS2'], h['BZERO'], h['BSCALE'])
    print(h['DATE-OBS'], h['TIME-OBS'], len(f[0].header.tostring()) % 2880)
    print(*f[0].data.flatten().tolist())
with fits.open(sys.argv[1]) as f:
    print(*[int(round(v)) for v in f[0].data.flatten().tolist()])
)";

// One parsed run of the astropy script: the six integer header values, the raw second line
// ("DATE-OBS TIME-OBS header-length-mod-2880"), the integer samples as stored in the file, and the
// samples a reader sees after BZERO/BSCALE, rounded to integers.
struct FitsFile {
  std::vector<int64_t> header;  // BITPIX NAXIS NAXIS1 NAXIS2 BZERO BSCALE
  std::string dateLine;
  std::vector<int64_t> stored;  // file order: bottom image row first
  std::vector<int64_t> scaled;
};

// Reads the script's four output lines in the order it prints them, so reordering the prints in
// kAstropy means reordering these reads.
FitsFile ReadFits(const TempDir& dir, const std::string& file) {
  std::istringstream out(RunPython(dir, kAstropy, file));
  FitsFile fits;
  std::string line;
  std::getline(out, line);
  fits.header = Numbers(line);
  std::getline(out, fits.dateLine);
  std::getline(out, line);
  fits.stored = Numbers(line);
  std::getline(out, line);
  fits.scaled = Numbers(line);
  return fits;
}

class FitsWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test of this fixture needs astropy, including the header test whose first half only
    // inspects the header string.
    if (!HavePython("astropy")) GTEST_SKIP() << "python3 astropy is not installed";
  }

  // 5 x 3 planes and raster; sample (x, y, c) is distinct for every position.
  void MakeImage(float scale, float offset) {
    // A 5 x 3 image; the 16-bit raster is the processed source, the StackSum planes the stack
    // source.
    session_.Geometry.ImageWidth = 5;
    session_.Geometry.ImageHeight = 3;
    session_.Wavelets.HiBitImage = DistinctRaster();
    for (int c = 0; c < 3; ++c) {
      // The planes are 6 x 4, larger than the image, so the writer must take only the top-left 5 x
      // 3 area. With scale 0.5 and offset -3, sample (4, 2, 2) is -3 + 0.5 x 44 = 19.
      session_.Stack.StackSum[c].Create(6, 4);  // planes carry a margin
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
          session_.Stack.StackSum[c][x][y] = offset + scale * Index(x, y, c);
      }
    }
  }
  // Interleaved position of a sample: (0, 0, 0) gives 0 and (4, 2, 2) gives (10 + 4) x 3 + 2 = 44,
  // the largest.
  static int Index(int x, int y, int c) { return (y * 5 + x) * 3 + c; }

  // Values of channel c in file order (rows from the bottom).
  template <typename F>
  std::vector<int64_t> FileOrder(int c, F value) const {
    std::vector<int64_t> out;
    // FITS stores the bottom row first, so y runs 2, 1, 0: entries 0..4 are image row 2 and
    // entries 10..14 are image row 0.
    for (int y = 2; y >= 0; --y) {
      for (int x = 0; x < 5; ++x) out.push_back(value(x, y, c));
    }
    return out;
  }

  // Width 5 and height 3 are passed explicitly; calibration_ is handed over as the fixture's own
  // flag, which the special-depth test expects the writer to have set afterwards.
  FitsSaveResult Write(const std::string& name, FitsMode mode, FitsDepth depth, bool colour) {
    return WriteFitsImage(session_.Stack, session_.Wavelets, ui_, dir_.File(name), 5, mode, depth,
                          3, colour, calibration_);
  }

  TempDir dir_;
  Session session_;
  ScriptedUi ui_;
  bool calibration_ = false;
};

TEST_F(FitsWriter, ProcessedSamplesRoundTripExactlyThroughBzero) {
  MakeImage(1, 0);
  const FitsSaveResult result = Write("sat.FIT", FitsMode::Processed, FitsDepth::Bits16, true);
  ASSERT_TRUE(result.error.empty()) << result.error;
  ASSERT_EQ(result.written,
            (std::vector<std::string>{dir_.File("sat_R.fit"), dir_.File("sat_G.fit"),
                                      dir_.File("sat_B.fit")}));
  for (int c = 0; c < 3; ++c) {
    const FitsFile fits = ReadFits(dir_, result.written[c]);
    // BITPIX 16, two axes of 5 and 3, BZERO 32768 and BSCALE 1: each stored value is the sample
    // minus 32768, and the reader adds it back.
    EXPECT_EQ(fits.header, (std::vector<int64_t>{16, 2, 5, 3, 32768, 1}));
    const auto sample = [&](int x, int y, int ch) {
      return int64_t(session_.Wavelets.HiBitImage.Row(y)[3 * x + ch]);
    };
    EXPECT_EQ(fits.scaled, FileOrder(c, sample)) << "channel " << c;
    EXPECT_EQ(fits.stored,
              FileOrder(c, [&](int x, int y, int ch) { return sample(x, y, ch) - 32768; }));
  }
  // Sample 0 is stored as -32768 and 65535 as 32767.
  EXPECT_EQ(ReadFits(dir_, result.written[0]).stored[10], -32768);  // red of pixel (0, 0)
  // Entry 4 is the last pixel of file row 0, i.e. image pixel (4, 2).
  EXPECT_EQ(ReadFits(dir_, result.written[2]).stored[4], 32767);    // blue of pixel (4, 2)
}

TEST_F(FitsWriter, HeaderIsWholeBlocksWithIsoDate) {
  MakeImage(1, 0);
  // Years count from 1900 and months from 0, so this is 2004-05-12 22:15:30; tm_isdst -1 lets
  // mktime decide daylight saving so the local time comes back unchanged.
  std::tm when{};
  when.tm_year = 104, when.tm_mon = 4, when.tm_mday = 12, when.tm_hour = 22, when.tm_min = 15,
  when.tm_sec = 30, when.tm_isdst = -1;
  // Width 5, height 3, 16 bits, BZERO 32768, and the time from mktime.
  const FitsLayout layout{5, 3, 16, 32768, std::mktime(&when)};
  const std::string header = FitsHeader(layout);
  // The header fills exactly one 2880-byte block.
  ASSERT_EQ(header.size(), kFitsBlock);
  // Each card is 80 characters with its value right-justified to column 30.
  EXPECT_EQ(header.substr(0, 80), "SIMPLE  =                    T" + std::string(50, ' '));
  EXPECT_EQ(header.substr(6 * 80, 30), "BZERO   =                32768");
  EXPECT_EQ(header.substr(8 * 80, 22), "DATE-OBS= '2004-05-12'");
  EXPECT_EQ(header.substr(9 * 80, 20), "TIME-OBS= '22:15:30'");
  // END is the seventeenth card; everything after it up to the block end must be spaces.
  EXPECT_EQ(header.substr(16 * 80, 80), "END" + std::string(77, ' '));
  EXPECT_EQ(header.find_first_not_of(' ', 17 * 80), std::string::npos);

  const FitsSaveResult result = WriteFitsImage(
      session_.Stack, session_.Wavelets, ui_, dir_.File("h.fit"), 5, FitsMode::Processed,
      FitsDepth::Bits16, 3, false, calibration_, true, layout.when);
  ASSERT_TRUE(result.error.empty()) << result.error;
  const FitsFile fits = ReadFits(dir_, dir_.File("h.fit"));
  // The trailing 0 is the header length modulo 2880 as astropy sees it.
  EXPECT_EQ(fits.dateLine, "2004-05-12 22:15:30 0");
  // One header block plus 5 x 3 x 2 = 30 data bytes padded to a second block.
  EXPECT_EQ(ReadBytes(dir_.File("h.fit")).size(), 2 * kFitsBlock);
}

TEST_F(FitsWriter, FileSizeIsPaddedToWholeBlocks) {
  session_.Geometry.ImageWidth = 640;
  session_.Geometry.ImageHeight = 480;
  session_.Wavelets.HiBitImage.Allocate(640, 480);
  const FitsSaveResult result =
      WriteFitsImage(session_.Stack, session_.Wavelets, ui_, dir_.File("big"), 640,
                     FitsMode::Processed, FitsDepth::Bits16, 480, false, calibration_);
  ASSERT_EQ(result.written, std::vector<std::string>{dir_.File("big.fit")});
  // 640 x 480 x 2 = 614400 data bytes leave 960 bytes in the last block, so 1920 bytes of padding
  // follow; a name without extension gains ".fit" and a mono save gets no channel suffix.
  EXPECT_EQ(ReadBytes(dir_.File("big.fit")).size(), 619200u);  // 2880 + 614400 + 1920
}

// Stack mode maps the range of the written planes, widened by 10 %, onto the integer range; with
// scale 0.5 and offset -3 colour sums run from -3 to 19, span 22.
TEST_F(FitsWriter, StackModeScalesToTheRangeOfTheWrittenChannels) {
  MakeImage(0.5f, -3.0f);  // sums -3 .. 19
  const double minimum = -3, span = 22 * 1.1;
  struct Case {
    FitsDepth depth;
    bool colour;
  };
  for (const Case& k : {Case{FitsDepth::Bits16, true}, Case{FitsDepth::Bits32, true},
                        Case{FitsDepth::Bits16, false}}) {
    // A distinct name per case avoids overwrite questions between cases.
    const std::string name =
        "stack" + std::to_string(static_cast<int>(k.depth)) + (k.colour ? "c" : "m");
    const FitsSaveResult result = Write(name, FitsMode::Stack, k.depth, k.colour);
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.written.size(), k.colour ? 3u : 1u);
    // A mono stack takes its range from the green plane alone.
    const double low = k.colour ? minimum : minimum + 0.5, width = k.colour ? span : 21 * 1.1;
    for (size_t i = 0; i < result.written.size(); ++i) {
      // A mono file is compared against the green plane.
      const int c = k.colour ? int(i) : 1;
      const FitsFile fits = ReadFits(dir_, result.written[i]);
      const bool deep = k.depth == FitsDepth::Bits32;
      // 32-bit files carry BZERO 0, 16-bit files BZERO 32768.
      EXPECT_EQ(fits.header, (std::vector<int64_t>{deep ? 32 : 16, 2, 5, 3, deep ? 0 : 32768, 1}));
      EXPECT_EQ(fits.stored, FileOrder(c, [&](int x, int y, int ch) -> int64_t {
                  const double v = session_.Stack.StackSum[ch][x][y];
                  // For 16 bits the fraction is shifted by -0.5 so BZERO 32768 restores it: the
                  // colour minimum -3 gives -0.5 x 65535 = -32767.5, rounded to -32768, and the
                  // maximum 19 gives about 26810, leaving the top unused.
                  return deep ? std::llrint((v - low) / width * 2147483645.0)
                              : std::llrint(((v - low) / width - 0.5) * 65535);
                }));
    }
  }
}

TEST_F(FitsWriter, SpecialVariantWritesRawTimes128AndKeepsCalibrationForStackSaves) {
  MakeImage(2, 0);
  // Green sums are 2 x Index, at most 86 x 128 = 11008; this one becomes 300 x 128 = 38400 and is
  // expected clipped to 32767.
  session_.Stack.StackSum[1][0][0] = 300;  // 300 x 128 does not fit 16 bits: saturated
  FitsSaveResult result = Write("dark", FitsMode::Stack, FitsDepth::Special, false);
  // A mono special save uses the ".fitk" extension.
  ASSERT_EQ(result.written, std::vector<std::string>{dir_.File("dark.fitk")});
  // After a special save the calibration flag is set, and it changes later saves.
  EXPECT_TRUE(calibration_);
  FitsFile fits = ReadFits(dir_, dir_.File("dark.fitk"));
  // Special files hold raw values: BZERO 0.
  EXPECT_EQ(fits.header, (std::vector<int64_t>{16, 2, 5, 3, 0, 1}));
  EXPECT_EQ(fits.stored, FileOrder(1, [&](int x, int y, int) -> int64_t {
              return x == 0 && y == 0 ? 32767 : 2 * Index(x, y, 1) * 128;
            }));

  // A following 16-bit stack save also writes raw values, BZERO 0.
  result = Write("next.fit", FitsMode::Stack, FitsDepth::Bits16, false);
  ASSERT_EQ(result.written, std::vector<std::string>{dir_.File("next.fit")});
  fits = ReadFits(dir_, dir_.File("next.fit"));
  EXPECT_EQ(fits.header[4], 0);
  // Entry 10 is image pixel (0, 0), stored unscaled as 300 because the calibration flag is still
  // set.
  EXPECT_EQ(fits.stored[10], 300);
  // The processed image stays processed.
  result = Write("wave.fit", FitsMode::Processed, FitsDepth::Bits16, false);
  fits = ReadFits(dir_, dir_.File("wave.fit"));
  // The calibration flag does not affect processed saves, which keep BZERO 32768.
  EXPECT_EQ(fits.header[4], 32768);

  // A colour special save still uses channel suffixes and ".fit", not ".fitk".
  result = Write("darkc", FitsMode::Stack, FitsDepth::Special, true);
  EXPECT_EQ(result.written,
            (std::vector<std::string>{dir_.File("darkc_R.fit"), dir_.File("darkc_G.fit"),
                                      dir_.File("darkc_B.fit")}));
}

TEST_F(FitsWriter, DeclinedOverwriteKeepsThatFileAndAsksForTheOthers) {
  MakeImage(1, 0);
  WriteBytes(dir_.File("sat_R.fit"), "red");
  WriteBytes(dir_.File("sat_B.fit"), "blue");
  // Answers are used in order: No for sat_R.fit, Yes for sat_B.fit; sat_G.fit does not exist, so
  // no question is asked for it.
  ui_.QueueAnswer(mrNo);
  ui_.QueueAnswer(mrYes);
  const FitsSaveResult result = Write("sat.fit", FitsMode::Processed, FitsDepth::Bits16, true);
  EXPECT_TRUE(result.error.empty());
  EXPECT_EQ(result.declined, std::vector<std::string>{dir_.File("sat_R.fit")});
  EXPECT_EQ(result.written,
            (std::vector<std::string>{dir_.File("sat_G.fit"), dir_.File("sat_B.fit")}));
  EXPECT_EQ(ReadBytes(dir_.File("sat_R.fit")), "red");
  // Only the two existing files raise a question.
  ASSERT_EQ(ui_.Messages().size(), 2u);
  EXPECT_EQ(ui_.Messages()[0].title, "Ахтунг !!! ");
  EXPECT_EQ(ui_.Messages()[0].text,
            " Переписать файл ?       ( " + dir_.File("sat_R.fit") + " )  ");
  // The accepted file was replaced by a valid FITS file.
  EXPECT_EQ(ReadFits(dir_, dir_.File("sat_B.fit")).header[0], 16);
}

TEST_F(FitsWriter, FailedWriteStopsTheChannelsAndKeepsTheOldFile) {
  MakeImage(1, 0);
  WriteBytes(dir_.File("sat_G.fit"), "old green");
  // sat_G.fit exists, so its overwrite question comes first and takes the queued Yes; its write
  // then fails.
  BlockWrites(dir_.File("sat_G.fit"));
  ui_.QueueAnswer(mrYes);
  const FitsSaveResult result = Write("sat.fit", FitsMode::Processed, FitsDepth::Bits16, true);
  EXPECT_NE(result.error.find("cannot create"), std::string::npos) << result.error;
  // Red is written before the failure and blue is never attempted.
  EXPECT_EQ(result.written, std::vector<std::string>{dir_.File("sat_R.fit")});
  EXPECT_EQ(ReadBytes(dir_.File("sat_G.fit")), "old green");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("sat_B.fit")));
  ASSERT_EQ(ui_.Messages().size(), 2u);
  // The second message is the writer's failure notice after the overwrite question.
  EXPECT_EQ(ui_.Messages()[1].title, "FIT not SAVED");
  EXPECT_EQ(ui_.Messages()[1].text, "An error occured during fitsave");
}

TEST_F(FitsWriter, ImageLargerThanItsBuffersIsRefused) {
  MakeImage(1, 0);
  // Width 7 exceeds both the 6-wide planes and the 5-wide image, so the save is refused before any
  // file is created.
  const FitsSaveResult result =
      WriteFitsImage(session_.Stack, session_.Wavelets, ui_, dir_.File("x.fit"), 7, FitsMode::Stack,
                     FitsDepth::Bits16, 3, true, calibration_);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(result.written.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.fit")));
}

}  // namespace
}  // namespace kalvinor
