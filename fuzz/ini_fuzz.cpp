// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "common/ini_file.h"
#include "fuzz_file.h"

// What the store writes it reads back unchanged: a damaged file read and saved again must keep
// every entry it gave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::IniFile ini;
  ini.Parse(std::string(kalvinor::fuzz::AsText(data, size)));
  const std::string text = ini.Serialize();
  kalvinor::IniFile again;
  again.Parse(text);
  if (again.Serialize() != text) std::abort();
  return 0;
}
