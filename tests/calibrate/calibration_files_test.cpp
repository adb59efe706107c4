// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "calibrate/calibration_files.h"
#include "calibrate_test_support.h"
#include "output/bmp_writer.h"
#include "output/png_writer.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

using testing::Card;
using testing::FitsBytes;
using testing::ImageCards;
using testing::MakePlanes;

// Most loads here are made as darks; flats get a different scaling and different messages.
constexpr auto kDark = CalibrationRole::Dark;
constexpr auto kFlat = CalibrationRole::Flat;

// A dark of 20, 30, 40 (red, green, blue) in 8-bit units: 257 times that on the 16-bit scale.
TEST(CalibrationFile, BitmapDarkKeepsEachChannel) {
  TempDir dir;
  Bitmap24 bitmap(3, 2);
  // Fill(0) makes every other pixel a zero dark, which the last check relies on.
  bitmap.Fill(0);
  bitmap.SetPixel(2, 1, 20, 30, 40);
  const Status written = WriteBmp(dir.File("dark.bmp"), bitmap, true);
  ASSERT_TRUE(written.ok()) << written.reason();
  ColourPlanes dark;
  const CalibrationLoad load =
      LoadCalibrationFile(dir.File("dark.bmp"), CalibrationFileType::Bmp, kDark, dark);
  ASSERT_EQ(load.status, CalibrationLoadStatus::Loaded) << load.reason;
  // SetPixel(2, 1) reads back at Row(1)[2]: rows are indexed by y and columns by x, in the same
  // top-down order as the bitmap.
  EXPECT_EQ(dark[0].Row(1)[2], 20 * 257);
  EXPECT_EQ(dark[1].Row(1)[2], 30 * 257);
  EXPECT_EQ(dark[2].Row(1)[2], 40 * 257);
  EXPECT_EQ(dark[1].Row(0)[0], 0);
}

TEST(CalibrationFile, SixteenBitPngDarkKeepsItsSamples) {
  TempDir dir;
  // The picture holds two 16-bit samples. The loop below expects both of them in all three planes,
  // with no rescaling.
  PngImage png{2, 1, 1, 16, {12345, 65535}, {}};
  const Status written = WritePng(dir.File("dark.png"), png);
  ASSERT_TRUE(written.ok()) << written.reason();
  ColourPlanes dark;
  ASSERT_TRUE(
      LoadCalibrationFile(dir.File("dark.png"), CalibrationFileType::Png, kDark, dark).Usable());
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(dark[c].Row(0)[0], 12345);
    EXPECT_EQ(dark[c].Row(0)[1], 65535);
  }
}

// A flat whose pixel is 200 where the mean is 100 holds 2.0; one mean over all channels.
TEST(CalibrationFile, BitmapFlatIsDividedByItsMean) {
  TempDir dir;
  Bitmap24 bitmap(2, 1);
  bitmap.SetPixel(0, 0, 200, 200, 200);
  bitmap.SetPixel(1, 0, 0, 0, 0);
  const Status written = WriteBmp(dir.File("flat.bmp"), bitmap, true);
  ASSERT_TRUE(written.ok()) << written.reason();
  ColourPlanes flat;
  ASSERT_TRUE(
      LoadCalibrationFile(dir.File("flat.bmp"), CalibrationFileType::Bmp, kFlat, flat).Usable());
  // The mean over both pixels and all three channels is (200 + 0) / 2 = 100. The same ratio holds
  // after the ×257 scaling, so the lit pixel gets 200 / 100 = 2.
  EXPECT_FLOAT_EQ(flat[0].Row(0)[0], 2.0f);
  EXPECT_FLOAT_EQ(flat[2].Row(0)[1], 1.0f) << "a dead pixel stays uncorrected";
}

TEST(CalibrationFile, FitsSamplesTakeTheirZeroPoint) {
  TempDir dir;
  // BITPIX 16 with BZERO 32768: stored −32768 reads 0, stored 0 reads 32768. The first row in
  // the file is the image's bottom row.
  WriteBytes(dir.File("dark.fit"),
             FitsBytes(ImageCards(16, 2, 2, {Card("BZERO", "32768")}), {-32768, 0, 100, 200}, 2));
  ColourPlanes dark;
  ASSERT_TRUE(
      LoadCalibrationFile(dir.File("dark.fit"), CalibrationFileType::Fits, kDark, dark).Usable());
  // The first stored sample, −32768, lands in image row 1 of 2 because the file lists the bottom
  // row first.
  EXPECT_EQ(dark[1].Row(1)[0], 0);
  EXPECT_EQ(dark[1].Row(1)[1], 32768);
  // The fourth stored sample is 200 + 32768 = 32968. It appears in the red plane too, so a
  // single-plane FITS fills every channel.
  EXPECT_EQ(dark[0].Row(0)[1], 32968);
  // The program's own file holds 128 steps per 8-bit unit: 2560 is a dark of 20.
  WriteBytes(dir.File("dark.fitk"), FitsBytes(ImageCards(16, 1, 1), {2560}, 2));
  ASSERT_TRUE(
      LoadCalibrationFile(dir.File("dark.fitk"), CalibrationFileType::Fitk, kDark, dark).Usable());
  // 2560 / 128 = 20 eight-bit units, which is 20 × 257 = 5140 on the 16-bit scale.
  EXPECT_FLOAT_EQ(dark[2].Row(0)[0], 20 * 257);
}

struct MasterCase {
  const char* name;
  MasterFormat format;
  bool colour;
  const char* file;
  float tolerance;  // .fitk keeps 128 steps per 8-bit unit: half a step is 1.004 16-bit steps
};

class MasterRoundTrip : public ::testing::TestWithParam<MasterCase> {};

TEST_P(MasterRoundTrip, ReadsBackWhatWasWritten) {
  const MasterCase& c = GetParam();
  TempDir dir;
  // Values carry fractions (channel 0 at 0, 0 is 100.25) and differ per channel. Float masters
  // must return them exactly, while .fitk may round within the tolerance.
  const ColourPlanes master = MakePlanes(
      5, 3, [](int ch, int x, int y) { return 100.25f * (ch + 1) + 1000.f * x + 7.5f * y; });
  {
    const Status written = WriteMaster(dir.File(c.file), master, c.colour, c.format);
    ASSERT_TRUE(written.ok()) << written.reason();
  }
  // One file for a mono master and three for a colour master, as the size check below requires.
  const std::vector<std::string> names = MasterFileNames(dir.File(c.file), c.colour, c.format);
  ASSERT_EQ(names.size(), c.colour ? 3u : 1u);
  const CalibrationFileType type =
      c.format == MasterFormat::Fitk ? CalibrationFileType::Fitk : CalibrationFileType::Fits;
  ColourPlanes read;
  // Any one of a colour master's files names all three.
  const CalibrationLoad load = LoadCalibrationFile(names.back(), type, kDark, read);
  ASSERT_EQ(load.status, CalibrationLoadStatus::Loaded) << load.reason;
  for (int ch = 0; ch < 3; ++ch)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(read[ch].Row(y)[x], master[c.colour ? ch : 1].Row(y)[x], c.tolerance)
            << ch << " " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MasterRoundTrip,
    ::testing::Values(MasterCase{"FloatMono", MasterFormat::Float, false, "dark.fit", 0},
                      MasterCase{"FloatColour", MasterFormat::Float, true, "dark.fits", 0},
                      MasterCase{"FitkMono", MasterFormat::Fitk, false, "dark", 1.004f},
                      MasterCase{"FitkColour", MasterFormat::Fitk, true, "dark.fitk", 1.004f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationFile, MasterNamesFollowTheColourConvention) {
  EXPECT_EQ(MasterFileNames("/d/dark", false, MasterFormat::Fitk),
            std::vector<std::string>{"/d/dark.fitk"});
  EXPECT_EQ(MasterFileNames("/d/flat.fit", true, MasterFormat::Float),
            (std::vector<std::string>{"/d/flat_R.fit", "/d/flat_G.fit", "/d/flat_B.fit"}));
}

struct HostileFile {
  const char* name;
  CalibrationFileType type;
  std::string bytes;
  CalibrationLoadStatus status;
  const char* title;  // of the message shown for a dark
};

class CalibrationFileHostile : public ::testing::TestWithParam<HostileFile> {};

// A damaged file is refused with a message and leaves the frame loaded before it in place.
TEST_P(CalibrationFileHostile, RefusedWithAMessage) {
  const HostileFile& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File("bad"), c.bytes);
  // A 2 × 2 frame of 7s is loaded beforehand so the checks can tell whether a refused load changed
  // it.
  ColourPlanes planes = testing::Uniform(2, 2, 7);
  const CalibrationLoad load = LoadCalibrationFile(dir.File("bad"), c.type, kDark, planes);
  EXPECT_EQ(load.status, c.status) << load.reason;
  EXPECT_EQ(LoadMessage(load, kDark).title, c.title);
  EXPECT_EQ(planes[1].Columns(), 2);
  EXPECT_EQ(planes[1].Row(1)[1], 7);
}

using S = CalibrationLoadStatus;
using T = CalibrationFileType;

// The cases are: empty files; a BMP header cut short; a 100 × 100 image with only 6 data bytes;
// two header blocks with no END card; zero or negative sides; sides of 2147483647, whose product
// overflows; a BZERO of 1e999, beyond float range; and an unknown BITPIX, which gets its own
// title. Only the 5000-wide image is reported as TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationFileHostile,
    ::testing::Values(
        HostileFile{"EmptyFits", T::Fits, "", S::Unreadable, "Darkframe error"},
        HostileFile{"EmptyBmp", T::Bmp, "", S::Unreadable, "Darkframe error"},
        HostileFile{"EmptyPng", T::Png, "", S::Unreadable, "Darkframe error"},
        HostileFile{"TruncatedBmp", T::Bmp, "BM\x36\0\0\0\0\0", S::Unreadable, "Darkframe error"},
        HostileFile{"TruncatedData", T::Fits, FitsBytes(ImageCards(16, 100, 100), {1, 2, 3}, 2, 6),
                    S::Unreadable, "Darkframe error"},
        HostileFile{"NoEnd", T::Fitk, std::string(2880 * 2, ' ').replace(0, 6, "SIMPLE"),
                    S::Unreadable, "Darkframe error"},
        HostileFile{"ZeroWidth", T::Fits, FitsBytes(ImageCards(16, 0, 4), {}, 2), S::Unreadable,
                    "Darkframe error"},
        HostileFile{"NegativeHeight", T::Fits, FitsBytes(ImageCards(16, 4, -5), {}, 2),
                    S::Unreadable, "Darkframe error"},
        HostileFile{"AbsurdSize", T::Fits,
                    FitsBytes(ImageCards(-32, 2147483647, 2147483647), {0}, 4), S::Unreadable,
                    "Darkframe error"},
        HostileFile{"BadNumber", T::Fits,
                    FitsBytes(ImageCards(16, 1, 1, {Card("BZERO", "1e999")}), {1}, 2),
                    S::Unreadable, "Darkframe error"},
        HostileFile{"UnsupportedBitpix", T::Fits, FitsBytes(ImageCards(12, 1, 1), {1}, 2),
                    S::Unreadable, "Fits format error"},
        // Wider than 4096: a FITS dark is refused, not cut.
        HostileFile{"TooWide", T::Fits,
                    FitsBytes(ImageCards(8, 5000, 1), std::vector<int64_t>(5000, 3), 1),
                    S::TooLarge, "Frame size error"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a FITS file, a 4100-wide bitmap is loaded and cut to 4096 columns with a warning. The
// exact texts for flat and dark are checked character for character, spaces included.
TEST(CalibrationFile, LargePicturesAreCut) {
  TempDir dir;
  Bitmap24 bitmap(4100, 1);
  bitmap.Fill(9);
  const Status written = WriteBmp(dir.File("wide.bmp"), bitmap, true);
  ASSERT_TRUE(written.ok()) << written.reason();
  ColourPlanes flat;
  const CalibrationLoad load = LoadCalibrationFile(dir.File("wide.bmp"), T::Bmp, kFlat, flat);
  EXPECT_EQ(load.status, S::Truncated);
  EXPECT_EQ(flat[0].Columns(), 4096);
  const CalibrationMessage message = LoadMessage(load, kFlat);
  EXPECT_EQ(message.title, "Flatfield error");
  EXPECT_EQ(message.text, " Warning: flatfield too large , truncated !");
  EXPECT_EQ(LoadMessage(load, kDark).text, " Warning : darkframe too large , truncated !");
}

TEST(CalibrationFile, ABlackFlatIsRefused) {
  TempDir dir;
  Bitmap24 bitmap(2, 2);
  bitmap.Fill(0);
  const Status written = WriteBmp(dir.File("black.bmp"), bitmap, true);
  ASSERT_TRUE(written.ok()) << written.reason();
  ColourPlanes flat;
  const CalibrationLoad load = LoadCalibrationFile(dir.File("black.bmp"), T::Bmp, kFlat, flat);
  // A flat with a zero mean cannot be normalised, so it is refused and the planes stay empty.
  EXPECT_EQ(load.status, S::NoLight);
  EXPECT_TRUE(flat[1].Empty());
  EXPECT_EQ(LoadMessage(load, kFlat).title, "Flatfield error");
}

TEST(CalibrationFile, ProjectAndRegistryNames) {
  CalibrationFileType type;
  // −1, 0 and 5 are not stored file-type numbers; 2 maps to Fitk.
  for (int n : {-1, 0, 5}) EXPECT_FALSE(CalibrationFileTypeFrom(n, type)) << n;
  ASSERT_TRUE(CalibrationFileTypeFrom(2, type));
  EXPECT_EQ(type, T::Fitk);
  EXPECT_STREQ(LastDarkFlattype(T::Fitk), "FTR");
  EXPECT_STREQ(LastDarkFlattype(T::Png), "PNG");
  EXPECT_EQ(SizeMismatchMessage(kFlat).text, " flatfield size does not match imagesize !!");
}

}  // namespace
}  // namespace kalvinor
