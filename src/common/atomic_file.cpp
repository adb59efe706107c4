// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kalvinor {

// Writes files by creating a temporary beside the target, flushing and syncing it to disk, closing
// it and renaming it over the target, and reads whole files up to a size cap. The callback
// overload does the work; the string overload only supplies a callback that writes its buffer. Any
// failure removes the temporary and returns a one-line reason.
Status WriteFileAtomically(const std::string& path,
                           const std::function<Status(std::FILE*)>& write) {
  // The process id keeps two processes saving the same path from sharing one temporary, and
  // keeping it in the same directory lets the rename replace the target.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return "cannot create " + temp + ": " + std::strerror(errno);
  const Status written = write(file);
  bool ok = written.ok();
  std::string error = written.reason();
  // Only the first failure is reported; a later step runs only while ok is still true.
  if (ok && std::fflush(file) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (ok && ::fsync(::fileno(file)) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  // The file is closed even after a failure, so the handle never leaks.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) {
    std::remove(temp.c_str());
    return "cannot write " + path + ": " + error;
  }
  // The target is replaced only after the data has been synced, so a crash leaves either the old
  // file or the new one.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp.c_str());
    return "cannot replace " + path + ": " + reason;
  }
  return {};
}

Status WriteFileAtomically(const std::string& path, const std::string& contents) {
  return WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
      return std::strerror(errno);
    return {};
  });
}

Status ReadWholeFile(const std::string& path, std::string& contents, size_t maxBytes) {
  std::error_code ec;
  // A directory is named as such here rather than surfacing later as an unclear read error.
  if (std::filesystem::is_directory(path, ec)) return path + " is a directory";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path + ": " + std::strerror(errno);
  contents.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // The size is checked before each append; with maxBytes 100 and 96 bytes held, a further
    // 8-byte chunk is refused.
    if (contents.size() + n > maxBytes) {
      std::fclose(file);
      return path + " is too large";
    }
    contents.append(buffer, n);
  }
  // fread returning 0 means either end of file or an error; ferror tells them apart.
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) return "cannot read " + path;
  return {};
}

}  // namespace kalvinor
