// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/paths.h"

namespace kalvinor::fuzz {

namespace {

class InputFolder {
 public:
  // The process id gives each fuzzing process its own folder, so parallel workers never overwrite
  // each other's inputs. Without the folder there is nowhere to write, so the process aborts.
  InputFolder() : path_(CacheDir() + "/fuzz/" + std::to_string(getpid())) {
    if (!EnsureDir(path_)) std::abort();
  }
  ~InputFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string InputFile(const uint8_t* data, size_t size, const std::string& name) {
  // The folder is made once, on first use, and its destructor at exit removes it along with the
  // last input.
  static const InputFolder folder;
  std::string path = folder.Path() + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  // write may take fewer bytes than asked for, so the loop carries on from where it stopped. An
  // error or a zero-byte write aborts.
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

}  // namespace kalvinor::fuzz
