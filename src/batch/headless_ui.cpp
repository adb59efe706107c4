// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/headless_ui.h"

#include <unistd.h>

#include <charconv>

namespace kalvinor {

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Seconds with a '.' whatever the locale, as JSON wants.
std::string Seconds(double seconds) {
  char text[32];
  // to_chars ignores the locale and writes three decimals: 1.5 gives "1.500".
  const auto end =
      std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
  return std::string(text, end);
}

}  // namespace

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

ProgressStyle ResolveProgressStyle(ProgressStyle style, bool terminal) {
  if (style != ProgressStyle::Auto) return style;
  return terminal ? ProgressStyle::Terminal : ProgressStyle::Plain;
}

// isatty is consulted only for Auto; any other style passes through unchanged.
HeadlessUi::HeadlessUi(std::string name, std::string stage, ProgressStyle style, std::FILE* out)
    : name_(std::move(name)),
      stage_(std::move(stage)),
      out_(out),
      style_(ResolveProgressStyle(style,
                                  style == ProgressStyle::Auto && ::isatty(::fileno(out)) == 1)),
      start_(std::chrono::steady_clock::now()) {}

HeadlessUi::~HeadlessUi() {
  // Closing an open terminal line here lets whatever follows the run start on a line of its own.
  EndLine();
}

MessageAnswer HeadlessUi::Ask(const Message& message) {
  // Other kinds of message are neither kept nor printed.
  if (message.kind == MsgKind::Error || message.kind == MsgKind::Warning) {
    lastError_ = message.title + ": " + message.text;
    // The warning, or the run's reason for an error, goes on a line of its own.
    EndLine();
  }
  // An error ends the run, which reports it as its one-line reason.
  if (message.kind == MsgKind::Warning && style_ != ProgressStyle::Quiet)
    std::fprintf(out_, "%s: %s\n", name_.c_str(), OneLine(lastError_).c_str());
  // The first offered button in the order OK, Yes, Ignore, No, Cancel wins: Yes|No gives mrYes. A
  // message offering none of these gets mrOK.
  int result = mrOK;
  if (message.buttons & mbOK)
    result = mrOK;
  else if (message.buttons & mbYes)
    result = mrYes;
  else if (message.buttons & mbIgnore)
    result = mrIgnore;
  else if (message.buttons & mbNo)
    result = mrNo;
  else if (message.buttons & mbCancel)
    result = mrCancel;
  return {result, false};
}

void HeadlessUi::SetProgress(int position, int maximum) {
  // A report identical to the last one, or one without a positive maximum, writes nothing.
  if (style_ == ProgressStyle::Quiet || maximum <= 0 || (position == last_ && maximum == total_))
    return;
  // Another pass over the stage (the optimizer makes several) counts from the start again.
  if (position < last_ || maximum != total_) shownStep_ = -1;
  last_ = position;
  total_ = maximum;
  WriteProgress(position, maximum);
}

void HeadlessUi::WriteProgress(int position, int maximum) {
  const bool end = position >= maximum;
  char counts[64];
  std::snprintf(counts, sizeof counts, "%d of %d", position, maximum);
  if (style_ == ProgressStyle::Terminal) {
    std::string line = stage_ + ": " + counts;
    // Blanks cover what a longer line of an earlier pass left behind.
    const size_t width = line.size();
    // For example, "stack: 1 of 119" after "stack: 100 of 119" gets two trailing blanks.
    // lineWidth_ keeps the unpadded width.
    if (width < lineWidth_) line.append(lineWidth_ - width, ' ');
    std::fprintf(out_, "\r%s", line.c_str());
    lineWidth_ = width;
    if (end) EndLine();
    return;
  }
  const int steps = style_ == ProgressStyle::Json ? 100 : 10;
  const int step =
      end ? steps : static_cast<int>(static_cast<long long>(position) * steps / maximum);
  if (step <= shownStep_) return;
  shownStep_ = step;
  if (style_ == ProgressStyle::Plain) {
    std::fprintf(out_, "%s: %s\n", stage_.c_str(), counts);
    return;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(out_, "{\"stage\":%s,\"done\":%d,\"total\":%d,\"elapsed\":%s}\n",
               JsonString(stage_).c_str(), position, maximum, Seconds(elapsed).c_str());
}

void HeadlessUi::EndLine() {
  // Only Terminal style leaves a line open, since the other styles end each line themselves.
  if (lineWidth_ == 0) return;
  std::fputc('\n', out_);
  lineWidth_ = 0;
}

void HeadlessUi::SetStage(std::string stage) {
  EndLine();
  stage_ = std::move(stage);
  // After the reset, the new stage's first report always prints.
  last_ = -1;
  total_ = 0;
  shownStep_ = -1;
}

void HeadlessUi::Note(const std::string& line) {
  EndLine();
  if (style_ != ProgressStyle::Quiet) std::fprintf(out_, "%s\n", OneLine(line).c_str());
}

std::string HeadlessUi::Reason(const std::string& fallback) const {
  return lastError_.empty() ? fallback : OneLine(lastError_);
}

}  // namespace kalvinor
