// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

namespace kalvinor {

// A benchmark's input file, written once into a temporary folder that is removed at exit.
class BenchCapture {
 public:
  using Writer = std::function<bool(const std::string& path, std::string& error)>;

  BenchCapture(const std::string& name, const Writer& write) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kalvinor-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      error_ = "cannot create a temporary folder";
      return;
    }
    folder_ = pattern;
    path_ = folder_ + "/" + name;
    if (!write(path_, error_)) path_.clear();
  }
  ~BenchCapture() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  BenchCapture(const BenchCapture&) = delete;
  BenchCapture& operator=(const BenchCapture&) = delete;

  // Empty when the file could not be made; Error() says why.
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string folder_;
  std::string path_;
  std::string error_;
};

}  // namespace kalvinor
