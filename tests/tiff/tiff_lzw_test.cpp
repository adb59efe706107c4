// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/status_assert.h"
#include "tiff/tiff_lzw.h"

#include <gtest/gtest.h>

#include <random>

#include "tiff_test_fixture.h"

namespace kalvinor {
namespace {

using tifftest::LzwEncode;
using tifftest::PackCodes;

// out's size is the decode limit and no length is returned, so each test sizes out to the output
// it expects.
Status Decode(TLZW& lzw, const std::string& in, std::string& out) {
  return lzw.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                    reinterpret_cast<uint8_t*>(out.data()), out.size());
}

TEST(TiffLzw, DecodesAHandMadeStreamWithARepeatedString) {
  // A, B, AB, then ABA: the code the decoder has not entered yet (the KwKwK case).
  const std::string stream = PackCodes({256, 'A', 'B', 258, 260, 257});
  TLZW lzw;
  std::string out(7, '?');
  // Trace: A, then B (adds 258 = AB), then 258 gives AB (adds 259 = BA). Code 260 is the next
  // entry to be added, so it decodes as AB plus its own first byte, ABA. That makes seven bytes in
  // all.
  ASSERT_TRUE(Ok(Decode(lzw, stream, out)));
  EXPECT_EQ(out, "ABABABA");
}

TEST(TiffLzw, RoundTripsThroughEveryCodeWidthAndFullTables) {
  std::mt19937 random(12345);
  std::string noise(60000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 7);  // long tables, many Clears
  std::string runs;
  for (int i = 0; i < 300; ++i) runs += std::string(static_cast<size_t>(i * 37 % 500), char(i));
  struct Case {
    const char* name;
    std::string input;
    bool clearWhenFull;
  };
  TLZW lzw;  // one decoder for all, as for the strips of a file
  for (const Case& c : {Case{"noise", noise, true}, Case{"noise, full table kept", noise, false},
                        Case{"runs", runs, true}, Case{"one byte", "x", true}}) {
    std::string out(c.input.size(), '\0');
    // The decoder is reused across streams, so table state left by one stream must not change how
    // the next one decodes.
    ASSERT_TRUE(Ok(Decode(lzw, LzwEncode(c.input, c.clearWhenFull), out))) << c.name;
    EXPECT_TRUE(out == c.input) << c.name;
  }
}

// A 5000-byte input into a 1234-byte buffer still succeeds, with exactly the first 1234 bytes
// written.
TEST(TiffLzw, OutputStopsAtTheBufferEnd) {
  const std::string input(5000, 'q');
  TLZW lzw;
  std::string out(1234, '\0');
  ASSERT_TRUE(Ok(Decode(lzw, LzwEncode(input), out)));
  EXPECT_EQ(out, input.substr(0, 1234));
}

// Only a substring of each reason is checked. In "code beyond the table", the next free code after
// A and B is 259, so 300 has no entry.
TEST(TiffLzw, CorruptStreamsAreReported) {
  struct Case {
    const char* name;
    std::string stream;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"string code after Clear", PackCodes({256, 300}), "follows a table reset"},
      {"code beyond the table", PackCodes({256, 'A', 'B', 300}), "beyond the table"},
      {"end of information too soon", PackCodes({256, 'A', 257}), "ends early"},
      {"stream cut short", PackCodes({256, 'A', 'B'}), "ends early"},
      {"empty", "", "ends early"},
  };
  TLZW lzw;
  for (const Case& c : cases) {
    std::string out(16, '\0');
    const std::string error = Decode(lzw, c.stream, out).reason();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace kalvinor
