// SPDX-License-Identifier: GPL-3.0-or-later
#include <utility>

#include "input/fits_reader.h"
#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// One round-trip case: astropy writes `data` to <name>.fits, and the reader must give back
// `values` and report `note`.
struct AstropyCase {
  const char* name;
  const char* data;  // numpy expression, rows as stored: the first row is the image's bottom row
  // One Python statement run after the HDU is built and before it is written; it is empty when the
  // case needs no extra card.
  const char* extraHeader;
  std::vector<double> values;  // as the reader should keep them, file order (blank → 0)
  // The expected Info().note: BITPIX (negative for reals), then the lowest and highest sample.
  // Blank, NaN and infinite samples are left out, so Blank16 gives lo -3 hi 10 rather than -32768.
  const char* note;
};

const AstropyCase kTypes[] = {
    {"Bitpix8",
     "np.array([[0,17,255],[128,1,200]], dtype=np.uint8)",
     "",
     {0, 17, 255, 128, 1, 200},
     "8bits, lo:0 hi:255"},
    {"SignedBytesWithBzero",
     "np.array([[-128,-1,0],[1,127,5]], dtype=np.int8)",
     "",
     {-128, -1, 0, 1, 127, 5},
     "8bits, lo:-128 hi:127"},
    {"Unsigned16",
     "np.array([[0,4095,65535],[32768,1,12345]], dtype=np.uint16)",
     "",
     {0, 4095, 65535, 32768, 1, 12345},
     "16bits, lo:0 hi:65535"},
    {"Signed16",
     "np.array([[-32768,-1,0],[1,32767,100]], dtype=np.int16)",
     "",
     {-32768, -1, 0, 1, 32767, 100},
     "16bits, lo:-32768 hi:32767"},
    {"Blank16",
     "np.array([[-32768,5,10],[-3,7,0]], dtype=np.int16)",
     "hdu.header['BLANK'] = -32768",
     {0, 5, 10, -3, 7, 0},
     "16bits, lo:-3 hi:10"},
    {"Signed32",
     "np.array([[-2147483647,-5,0],[7,16777216,123456]], dtype=np.int32)",
     "",
     {-2147483647.0, -5, 0, 7, 16777216, 123456},
     "32bits, lo:-2147483648 hi:16777216"},
    {"Unsigned32WithBzero2147483648",
     "np.array([[0,1,2147483648],[4294967040,65536,3000000000]], dtype=np.uint32)",
     "",
     {0, 1, 2147483648.0, 4294967040.0, 65536, 3000000000.0},
     "32bits, lo:0 hi:4294967040"},
    {"Signed64",
     "np.array([[-5,0,1<<40],[3,4,5]], dtype=np.int64)",
     "",
     {-5, 0, 1099511627776.0, 3, 4, 5},
     "64bits, lo:-5 hi:1099511627776"},
    {"Real32WithNanAndInfinity",
     "np.array([[1.4,1.6,np.nan],[-2.5,np.inf,0.25]], dtype=np.float32)",
     "",
     {1.4, 1.6, 0, -2.5, 0, 0.25},
     "-32bits, lo:-2.5 hi:1.6"},
    {"Real64",
     "np.array([[1e-3,2.5,np.nan],[-1e10,0,3]], dtype=np.float64)",
     "",
     {1e-3, 2.5, 0, -1e10, 0, 3},
     "-64bits, lo:-10000000000 hi:3"},
};

// Fixtures of the scaling tests, not round trips.
const std::pair<const char*, const char*> kScalingFiles[] = {
    {"StretchInteger", "np.array([[0,1000,4095]], dtype=np.uint16)"},
    {"StretchReal", "np.array([[0,0.5,1]], dtype=np.float32)"},
    {"Colour",
     "np.array([[[0,4,8],[12,16,20]], [[400,404,408],[412,416,420]],"
     " [[1000,1004,1008],[1012,1016,1019]]], dtype=np.uint16)"},
};

// Every astropy fixture is written by one python run (the interpreter takes a second to start).
const TempDir& AstropyFiles() {
  // Both statics are initialised once, on the first call. `dir` is declared first so it exists
  // when the lambda below writes into it, and it lives until the program ends.
  static const TempDir dir;
  static const bool made = [] {
    std::string program = "import numpy as np\nfrom astropy.io import fits\n";
    auto add = [&](const std::string& name, const std::string& data, const std::string& extra) {
      // Each fixture adds three lines to the script: build the HDU, the optional extra line, and
      // write it to its path inside a single-quoted Python string.
      program += "hdu = fits.PrimaryHDU(" + data + ")\n" + extra + "\nhdu.writeto('" +
                 dir.File(name + ".fits") + "')\n";
    };
    for (const AstropyCase& c : kTypes) add(c.name, c.data, c.extraHeader);
    for (const auto& [name, data] : kScalingFiles) add(name, data, "");
    // A single interpreter run writes all thirteen fixtures: the ten round-trip cases and the
    // three scaling files.
    RunPython(dir, program);
    return true;
  }();
  (void)made;
  return dir;
}
// The first call from any test triggers the one-off generation of all the fixtures.
std::string AstropyFile(const std::string& name) {
  return AstropyFiles().File(name + ".fits");
}

class FitsAstropyRoundTrip : public ::testing::TestWithParam<AstropyCase> {};

// Each file holds two stored rows of three samples. The reader puts the first stored row at the
// bottom, so stored row r is checked at image row 1 - r; stored (0, 0) is real[0][1].
TEST_P(FitsAstropyRoundTrip, KeepsTheScaledSampleValues) {
  const AstropyCase& c = GetParam();
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({AstropyFile(c.name)})));
  EXPECT_EQ(reader.Info().format, "FIT");
  EXPECT_EQ(reader.Info().note, c.note);
  EXPECT_FALSE(reader.Info().colour);
  TestFrame frame;
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  ASSERT_TRUE(frame.result.floatData);
  ASSERT_EQ(frame.result.width, 3);
  ASSERT_EQ(frame.result.height, 2);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(frame.real[x][1 - row], static_cast<float>(c.values[row * 3 + x]))
          << x << "," << row;
}

// The generator names each instance after its case, giving names such as
// Types/FitsAstropyRoundTrip.Signed16/….
INSTANTIATE_TEST_SUITE_P(Types, FitsAstropyRoundTrip, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// The bitmap holds three bytes per pixel, so bytes 3x to 3x+2 belong to pixel x. For 0, 1000 and
// 4095 the span is 4096, which gives 0, 1000 × 255 / 4096 = 62.3 → 62, and 4095 × 255 / 4096 =
// 254.94 → 255.
TEST(FitsReader, DisplayStretchesFromLowestToHighest) {
  TestFrame frame;
  // Integer samples: (v - lo) / (hi - lo + 1) × 255, rounded half to even.
  ASSERT_TRUE(Ok(ReadStill(AstropyFile("StretchInteger"), frame)));
  EXPECT_EQ(frame.bitmap.Row(0)[0], 0);
  EXPECT_EQ(frame.bitmap.Row(0)[3], 62);
  EXPECT_EQ(frame.bitmap.Row(0)[7], 255);
  EXPECT_FALSE(frame.result.hiBit);
  // Real samples span the whole range: (v - lo) / (hi - lo) × 255.
  ASSERT_TRUE(Ok(ReadStill(AstropyFile("StretchReal"), frame)));
  EXPECT_EQ(frame.bitmap.Row(0)[0], 0);
  EXPECT_EQ(frame.bitmap.Row(0)[4], 128);
  EXPECT_EQ(frame.bitmap.Row(0)[8], 255);
}

// NAXIS3 = 3 gives three 3 × 2 planes: red 0..20, green 400..420 and blue 1000..1019. One lo/hi
// pair covers all three planes.
TEST(FitsReader, ThreePlanesAreReadAsColour) {
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({AstropyFile("Colour")})));
  EXPECT_TRUE(reader.Info().colour);
  EXPECT_EQ(reader.Info().bitsPerSample, 16);
  TestFrame frame;
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  ASSERT_TRUE(frame.result.hiBit);
  ASSERT_TRUE(frame.result.floatData);
  // lo 0, hi 1019: the span is 1020, so the display value is v / 4 and the high-bit sample
  // v / 4 × 257. Image row 1 is the first row in the file.
  const uint8_t* bgr = frame.bitmap.Row(1) + 3;
  // Pixel 1 of the first stored row holds red 4, green 404 and blue 1004. The bitmap stores blue,
  // green, red in that order, while the high-bit rows below store red, green, blue.
  EXPECT_EQ(bgr[2], 1);
  EXPECT_EQ(bgr[1], 101);
  EXPECT_EQ(bgr[0], 251);
  const uint16_t* rgb = frame.hi.Row(1) + 3;
  EXPECT_EQ(rgb[0], 257);
  EXPECT_EQ(rgb[1], 101 * 257);
  EXPECT_EQ(rgb[2], 251 * 257);
  EXPECT_EQ(frame.hi.Row(0)[8], 65471);  // 1019 / 1020 × 65535
  // The float plane holds the luminance of the unstretched samples, weighted 0.299, 0.587 and
  // 0.114.
  EXPECT_FLOAT_EQ(frame.real[1][1], 0.299f * 4 + 0.587f * 404 + 0.114f * 1004);
}

// Cards of a hand-made file: each padded to 80 characters, END added, blocks padded.
std::string Card(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}
// The key is padded to 8 characters, then "= ", then the value right-aligned in 20 columns, so it
// ends at column 30. A value longer than 20 gets no padding.
std::string Value(const std::string& key, const std::string& value) {
  return Card(key + std::string(8 - key.size(), ' ') + "= " +
              std::string(20 - std::min<size_t>(20, value.size()), ' ') + value);
}
// Starts with the SIMPLE card and ends with END unless `end` is false. Both header and data are
// padded to 2880-byte blocks, the header with spaces and the data with zeros; a 5-card header of
// 400 bytes grows to 2880.
std::string Fits(const std::vector<std::string>& cards, std::string data, bool end = true) {
  std::string header = Card("SIMPLE  =                    T");
  for (const std::string& card : cards) header += card;
  if (end) header += Card("END");
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  return header + data;
}
// The sizes are strings so that the hostile cases can write values that are not valid numbers.
std::vector<std::string> Image16(const std::string& width, const std::string& height) {
  return {Value("BITPIX", "16"), Value("NAXIS", "2"), Value("NAXIS1", width),
          Value("NAXIS2", height)};
}

// SIMPLE, 34 cards and END make 36 × 80 = 2880 bytes, so END fills the last slot of block one. The
// big-endian sample 0x0102 reads as 258 only if the data starts at byte 2880.
TEST(FitsReader, EndAsLastCardOfItsBlockStartsTheDataAtTheNextBlock) {
  std::vector<std::string> cards = Image16("1", "1");
  while (cards.size() < 34) cards.push_back(Card("COMMENT filler"));
  const std::string file = Fits(cards, std::string("\x01\x02", 2));
  ASSERT_EQ(file.size(), 2 * 2880u);
  TempDir dir;
  WriteBytes(dir.File("end.fit"), file);
  TestFrame frame;
  ASSERT_TRUE(Ok(ReadStill(dir.File("end.fit"), frame)));
  EXPECT_EQ(frame.real[0][0], 258.f);
}

// The variants are a point, a comma, a Fortran D exponent and no decimal part. Stored 0x8000 is
// -32768 + 32768 = 0, and 0x7FFF is 32767 + 32768 = 65535.
TEST(FitsReader, BzeroWithEitherDecimalSeparator) {
  TempDir dir;
  for (const char* bzero : {"32768.0", "32768,0", "3.2768D4", "32768"}) {
    std::vector<std::string> cards = Image16("2", "1");
    cards.push_back(Value("BZERO", bzero));
    WriteBytes(dir.File("z.fit"), Fits(cards, std::string("\x80\x00\x7F\xFF", 4)));
    TestFrame frame;
    ASSERT_TRUE(Ok(ReadStill(dir.File("z.fit"), frame))) << bzero;
    EXPECT_EQ(frame.real[0][0], 0.f) << bzero;
    EXPECT_EQ(frame.real[1][0], 65535.f) << bzero;
  }
}

// A 2 × 2 cap keeps the first two stored rows and the first two columns. Stored row 1, column 1
// holds 10 × 1 + 1 = 11 and ends up on top.
TEST(FitsReader, LargeFramesKeepTheFirstRowsOfTheFile) {
  // 3 × 4, one byte per sample: file row r holds 10 r + x.
  std::string data;
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 3; ++x) data += static_cast<char>(10 * r + x);
  TempDir dir;
  WriteBytes(dir.File("big.fit"), Fits({Value("BITPIX", "8"), Value("NAXIS", "2"),
                                        Value("NAXIS1", "3"), Value("NAXIS2", "4")},
                                       data));
  ReadOptions options;
  options.maxWidth = 2;
  options.maxHeight = 2;
  TestFrame frame;
  ASSERT_TRUE(Ok(ReadStill(dir.File("big.fit"), frame, options)));
  ASSERT_EQ(frame.result.width, 2);
  ASSERT_EQ(frame.result.height, 2);
  EXPECT_EQ(frame.real[0][1], 0.f);   // first row in the file, at the bottom
  EXPECT_EQ(frame.real[1][0], 11.f);  // second row in the file, at the top
}

// The channel comes from a suffix after "_" or "." in the file name, in any case: R or red is 0, G
// is 1, B or blue is 2, L or luminance is 3. A directory name such as mars.reduced does not count,
// and a bare "R.fit" with no separator falls back to 1.
TEST(FitsReader, ChannelFromTheFileName) {
  const struct {
    const char* path;
    int channel;
  } cases[] = {
      {"/x/jupiter_R.fit", 0},
      {"/x/jupiter_g.fits", 1},
      {"/x/jupiter_b.fts", 2},
      {"/x/jupiter_L.fit", 3},
      {"/x/jupiter.fit", 1},
      {"/x/m42.red.fit", 0},
      {"/x/m42.Blue.fit", 2},
      {"/x/m42.luminance.fit", 3},
      {"/data/mars.reduced/f1.fit", 1},
      {"R.fit", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FitsChannelFromName(c.path), c.channel) << c.path;
}

// The data needs more than `pixels` holds. A 64 × 64 image at 16 bits needs 8192 bytes against 64,
// and three 4 × 4 planes need 96 bytes where the cut leaves 40.
TEST(FitsReader, HostileFilesFailWithOneLine) {
  const std::string pixels(64, '\x11');
  // Takes the card list by value and appends one card, so each case builds its own list.
  auto with = [](std::vector<std::string> cards, const std::string& card) {
    cards.push_back(card);
    return cards;
  };
  const std::vector<HostileFile> cases = {
      {"zero length", ""},
      {"not FITS", std::string(2880, 'x')},
      {"header without END", Fits(Image16("4", "4"), pixels, false)},
      {"header cut inside its block", Fits(Image16("4", "4"), pixels).substr(0, 1000)},
      {"absurd NAXIS1", Fits(Image16("1000000000", "1"), pixels)},
      {"absurd NAXIS1 and NAXIS2", Fits(Image16("1000000000", "1000000000"), pixels)},
      {"NAXIS1 beyond 64 bits", Fits(Image16("99999999999999999999", "1"), pixels)},
      {"negative NAXIS1", Fits(Image16("-5", "4"), pixels)},
      {"zero NAXIS2", Fits(Image16("4", "0"), pixels)},
      {"no NAXIS1", Fits({Value("BITPIX", "16"), Value("NAXIS2", "4")}, pixels)},
      {"one axis", Fits({Value("BITPIX", "8"), Value("NAXIS", "1"), Value("NAXIS1", "4")}, pixels)},
      {"unsupported BITPIX", Fits(with(Image16("4", "4"), Value("BITPIX", "12")), pixels)},
      {"missing BITPIX", Fits({Value("NAXIS1", "4"), Value("NAXIS2", "4")}, pixels)},
      {"bad BZERO", Fits(with(Image16("4", "4"), Value("BZERO", "abc")), pixels)},
      {"line break in a value", Fits(with(Image16("4", "4"), Value("BZERO", "1\n2")), pixels)},
      {"data cut short", Fits(Image16("64", "64"), pixels)},
      {"colour planes cut short",
       Fits(with(with(Image16("4", "4"), Value("NAXIS", "3")), Value("NAXIS3", "3")), pixels)
           .substr(0, 2880 + 40)},
  };
  TempDir dir;
  ExpectRefused(dir, "hostile.fits", cases);
  // A second BITPIX card of 12 after the first 16 must be the one that counts, and the reason has
  // to be exactly the path followed by this fixed text.
  WriteBytes(dir.File("twelve.fit"), Fits(with(Image16("4", "4"), Value("BITPIX", "12")), pixels));
  TestFrame frame;
  EXPECT_EQ(ReadStill(dir.File("twelve.fit"), frame).reason(),
            dir.File("twelve.fit") + ": Unsupported fits format");
}

}  // namespace
}  // namespace kalvinor
