// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/status.h"

#include <functional>
#include <string>

namespace kalvinor {

// Writes a file under a temporary name beside the target and renames it into place, so a
// failed write never leaves half a file where a good one was. write() returns why it failed, if
// it did; the result is the one-line reason the whole write failed.
Status WriteFileAtomically(const std::string& path, const std::function<Status(std::FILE*)>& write);

// The same for a ready buffer.
Status WriteFileAtomically(const std::string& path, const std::string& contents);

// Reads a whole file. Refuses files over maxBytes.
Status ReadWholeFile(const std::string& path, std::string& contents,
                     size_t maxBytes = size_t(1) << 31);

}  // namespace kalvinor
