// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/error_report.h"

#include <cctype>
#include <cstdio>

namespace kalvinor {

// Percent-encodes text and builds the About page's error report as a mailto link. Every label and
// value passes through PercentEncode, and line breaks are added already encoded, so nothing in the
// fields can end the subject or body early.
std::string PercentEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // These are the unreserved characters of URI syntax; every other byte, including each byte of
    // a multi-byte character, is escaped.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // Two upper-case hex digits per byte: a blank becomes "%20" and '&' becomes "%26".
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string BuildErrorReportMailto(const ErrorReportFields& f) {
  // An empty address gives an empty link, which callers can test for.
  if (f.address.empty()) return {};
  // CR LF already encoded, so PercentEncode is never applied to it.
  const std::string newline = "%0D%0A";
  auto field = [&](const std::string& label, const std::string& value) {
    return newline + PercentEncode(label) + PercentEncode(value);
  };
  // The prompt is followed by lines holding only an encoded blank, which leaves room to type
  // before the version and the field list.
  std::string body = PercentEncode(" Type your report below: ") + newline + "%20" + newline +
                     "%20" + newline + "%20" + PercentEncode(f.version) + newline +
                     PercentEncode(" ========================= ") + field(" OS: ", f.os) +
                     field(" Memory: ", std::to_string(f.memoryKb) + " Kb") +
                     field(" Imagesize   : ",
                           std::to_string(f.imageWidth) + " x " + std::to_string(f.imageHeight)) +
                     field(" Formcaption :", f.caption) +
                     field(" ProcArea    : ", std::to_string(f.processingArea)) +
                     field(" AlignBox    : ", std::to_string(f.alignBox)) +
                     field(" Images#     : ", std::to_string(f.lastFrameIndex)) +
                     field(" Screen      : ", std::to_string(f.screenDepth) + " bits") +
                     field(" Screen      : ",
                           std::to_string(f.screenWidth) + " x" + std::to_string(f.screenHeight)) +
                     field(" Rootdir     : ", f.programDir) +
                     field(" Memory      : ", std::to_string(f.memoryUsedMb) + "MB");
  return "mailto:" + PercentEncode(f.address) + "?subject=" +
         PercentEncode("Error-report: Kalvinor " + f.version + " " + f.versionDetail) +
         "&body=" + body;
}

}  // namespace kalvinor
