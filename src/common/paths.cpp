// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/paths.h"

#include <cstdlib>
#include <filesystem>

namespace kalvinor {

namespace {

std::string XdgDir(const char* variable, const char* homeFallback) {
  const char* value = std::getenv(variable);
  std::string base;
  // Only an absolute value is used; an unset, empty or relative variable falls back to a folder
  // under HOME.
  if (value && *value == '/') {
    base = value;
  } else {
    const char* home = std::getenv("HOME");
    // When HOME is unset or empty, /tmp is used as the base.
    base = std::string(home && *home ? home : "/tmp") + "/" + homeFallback;
  }
  return base + "/kalvinor";
}

}  // namespace

std::string ConfigDir() {
  return XdgDir("XDG_CONFIG_HOME", ".config");
}
std::string CacheDir() {
  return XdgDir("XDG_CACHE_HOME", ".cache");
}
std::string DataDir() {
  return XdgDir("XDG_DATA_HOME", ".local/share");
}

bool EnsureDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The result comes from is_directory, so a folder that already exists counts as success; the
  // error_code overloads keep both calls from throwing.
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace kalvinor
