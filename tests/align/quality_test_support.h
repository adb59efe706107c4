// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the quality tests: a private plug-in folder and tiny plug-ins built on the spot.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "align/quality_plugin.h"
#include "support/temp_dir.h"

namespace kalvinor {

// Points $XDG_DATA_HOME at a fresh folder for the life of the object, so that the plug-in
// folder is the test's own.
class PluginHome {
 public:
  PluginHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", home_.Path().c_str(), 1);
  }
  ~PluginHome() {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  const TempDir& Dir() const { return home_; }

  // Compiles C source against the plug-in header into `path` (default: the plug-in file of
  // this home); returns the compiler's output when it fails, empty on success.
  std::string Build(const std::string& source, std::string path = "") const {
    if (path.empty()) {
      std::filesystem::create_directories(QualityPluginDir());
      path = QualityPluginPath();
    }
    const std::string file = home_.File("plugin.c");
    WriteBytes(file, source);
    const std::string include =
        (std::filesystem::path(__FILE__).parent_path() / "../../src").string();
    std::string output;
    const int status = RunCommand("cc -std=c99 -Wall -Werror -shared -fPIC -I'" + include +
                                      "' -o '" + path + "' '" + file + "'",
                                  &output);
    return status == 0 ? "" : output.empty() ? "compiler failed" : output;
  }

 private:
  TempDir home_;
  std::optional<std::string> saved_;
};

// A plug-in that grades by the sum of squared horizontal differences of the green bytes.
inline constexpr const char* kSharpnessPlugin = R"(
#include "align/quality_plugin_abi.h"
double Estimator(const unsigned char* pixels, int width, int height, int stride) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + y * stride;
    for (int x = 0; x + 1 < width; ++x) {
      const double d = (double)row[3 * x + 1] - row[3 * x + 4];
      sum += d * d;
    }
  }
  return sum;
}
)";

}  // namespace kalvinor
