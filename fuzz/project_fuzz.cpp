// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/form_settings.h"
#include "common/ini_file.h"
#include "fuzz_file.h"
#include "project/project_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvinor::IniFile ini;
  // The input is parsed as INI text in memory, with no file written. It is then read as a project
  // against default form settings.
  ini.Parse(std::string(kalvinor::fuzz::AsText(data, size)));
  kalvinor::ProjectData project;
  (void)kalvinor::ReadProject(ini, kalvinor::FormSettings{}, project);
  return 0;
}
