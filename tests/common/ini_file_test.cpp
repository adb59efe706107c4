// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "common/ini_file.h"

namespace kalvinor {
namespace {

TEST(IniFile, LineEndsOfEveryKindGiveTheSameValue) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"[S]\nkey=value\n", "value"},
      {"[S]\r\nkey=value\r\n", "value"},
      {"[S]\r\nkey=value\r\r\r\n", "value"},  // a damaged file's stray CRs
      {"[S]\nkey=value \n", "value "},        // other blanks are the value's own
      {"[S]\nkey=\r\r\n", ""},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.Parse(c.text);
    EXPECT_EQ(ini.ReadString("S", "key", "?"), c.value) << c.text;
  }
}

// Whatever a file held, saving what was read and reading it back changes nothing.
TEST(IniFile, WhatIsWrittenReadsBackUnchanged) {
  const std::string damaged =
      "\r\r\rq\n[[\xFF\xFF]\x0B\xFFv1\n20q\n[[\xFF\xFF]\x0B[yy\rs\n$$$$\r\r\r=\r\r\r\r\n"
      "[s]\nA = 1\na=2\n[ S ]\nb=x\r\n";
  IniFile first;
  first.Parse(damaged);
  const std::string text = first.Serialize();
  IniFile again;
  again.Parse(text);
  EXPECT_EQ(again.Serialize(), text);
}

}  // namespace
}  // namespace kalvinor
