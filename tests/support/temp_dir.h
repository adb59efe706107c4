// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

// A fresh folder under the system's temporary directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to a file (for hand-made fixtures).
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// Runs a shell command, returning its exit status; output goes to `output` when given.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace kalvinor
