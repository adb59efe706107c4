// SPDX-License-Identifier: GPL-3.0-or-later
#include "lang/charsets.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace kalvinor {

const CharsetItem kCharsetItems[17] = {
    {"  ANSI_CHARSET", 0},          {"  DEFAULT_CHARSET", 1},      {"  SYMBOL_CHARSET", 2},
    {"  SHIFTJIS_CHARSET", 128},    {"  HANGEUL_CHARSET", 129},    {"  GB2312_CHARSET", 134},
    {"  CHINESEBIG5_CHARSET", 136}, {"  OEM_CHARSET", 255},        {"  JOHAB_CHARSET", 130},
    {"  HEBREW_CHARSET", 177},      {"  ARABIC_CHARSET", 178},     {"  GREEK_CHARSET", 161},
    {"  TURKISH_CHARSET", 162},     {"  VIETNAMESE_CHARSET", 163}, {"  THAI_CHARSET", 222},
    {"  EASTEUROPE_CHARSET", 238},  {"  RUSSIAN_CHARSET ", 204}};

// The code must be "lang_" followed by exactly two letters. Entries in a row are two-letter codes
// one blank apart, hence the step of 3: "lang_hk" misses "sg" at 0, matches at 3, and gives 134.
int CharsetForCode(std::string_view code) {
  static const struct {
    const char* codes;
    int charset;
  } kTable[] = {{"kr", 129}, {"gr", 161},       {"cn", 136},    {"sg hk", 134},      {"jp", 128},
                {"tr", 162}, {"sr ru bg", 204}, {"ee lt", 186}, {"pl hu ro sk", 238}};
  if (code.size() != 7 || code.substr(0, 5) != "lang_") return 1;
  const std::string_view country = code.substr(5);
  for (const auto& row : kTable) {
    const std::string_view codes = row.codes;
    for (size_t at = 0; at + 2 <= codes.size(); at += 3)
      if (codes.substr(at, 2) == country) return row.charset;
  }
  return 1;
}

// Every number not listed, 0, 1, 2 and 255 included, falls to CP1252.
const char* CodecForCharset(int charset) {
  switch (charset) {
    case 128:
      return "SHIFT_JIS";
    case 129:
      return "CP949";
    case 130:
      return "JOHAB";
    case 134:
      return "GBK";
    case 136:
      return "BIG5";
    case 161:
      return "CP1253";
    case 162:
      return "CP1254";
    case 163:
      return "CP1258";
    case 177:
      return "CP1255";
    case 178:
      return "CP1256";
    case 186:
      return "CP1257";
    case 204:
      return "CP1251";
    case 222:
      return "CP874";
    case 238:
      return "CP1250";
    default:
      return "CP1252";
  }
}

namespace {

// Lead bytes C0, C1 and F5..FF are refused outright; every other lead byte must be followed by its
// count of 10xxxxxx bytes.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int follow = 0;
    if (c < 0x80)
      follow = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      follow = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      follow = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      follow = 3;
    else
      return false;
    // A sequence cut off at the end fails: text ending in a lone 0xC3 is not UTF-8.
    if (i + follow >= text.size()) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += follow + 1;
  }
  return true;
}

}  // namespace

std::string DecodeLanguageText(std::string_view bytes, int charset) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Plain ASCII passes this test and is returned unchanged.
  if (IsUtf8(bytes)) return std::string(bytes);
  iconv_t codec = iconv_open("UTF-8", CodecForCharset(charset));
  // If even CP1252 cannot be opened, the result is an empty string.
  if (codec == reinterpret_cast<iconv_t>(-1)) codec = iconv_open("UTF-8", "CP1252");
  if (codec == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* to = buffer.data();
    size_t toLeft = buffer.size();
    // Output goes through a 4096-byte buffer, and whatever was written is appended after every
    // call, failing ones included.
    const size_t done = iconv(codec, &in, &inLeft, &to, &toLeft);
    out.append(buffer.data(), to);
    if (done != static_cast<size_t>(-1)) continue;
    // E2BIG only means the buffer filled; the next pass continues with a fresh one.
    if (errno == E2BIG) continue;
    // A byte the code page lacks, or a sequence cut off at the end: mark it and go on.
    out += "\xEF\xBF\xBD";
    // Skipping the one offending byte lets the conversion resume after it.
    ++in;
    --inLeft;
  }
  iconv_close(codec);
  return out;
}

}  // namespace kalvinor
