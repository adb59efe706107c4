// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvinor {

// What the About page's error report carries. No machine identifier: a report says what the
// session looked like, never whose computer it came from.
struct ErrorReportFields {
  std::string address;
  std::string version;
  std::string versionDetail;
  std::string os;
  long memoryKb = 0;
  int imageWidth = 0, imageHeight = 0;
  std::string caption;
  int processingArea = 0;
  int alignBox = 0;
  int lastFrameIndex = 0;
  int screenDepth = 0;
  int screenWidth = 0, screenHeight = 0;
  std::string programDir;
  long memoryUsedMb = 0;
};

// The mailto link of the report; every value is percent-encoded so paths and captions with
// '&', '#', '%' or blanks cannot break the link. Empty when no address is set.
std::string BuildErrorReportMailto(const ErrorReportFields& fields);

// Percent-encodes everything but unreserved characters.
std::string PercentEncode(const std::string& text);

}  // namespace kalvinor
