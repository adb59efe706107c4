// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/fits_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/atomic_file.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "output/overwrite_question.h"

namespace kalvinor {

namespace {

// Every FITS header record is one card of exactly 80 characters.
constexpr size_t kCard = 80;

// Longer text is cut at 80 characters and shorter text is padded with spaces.
std::string Card(const std::string& text) {
  std::string card = text.substr(0, kCard);
  card.resize(kCard, ' ');
  return card;
}

// Fixed format: keyword in columns 1-8, "= " in 9-10, the value ending in column 30.
std::string ValueCard(const std::string& keyword, const std::string& value) {
  // The keyword is padded to 8 columns and the value is right-aligned in 20 columns after "= ", so
  // BITPIX with "16" ends in column 30. A value longer than 20 characters gets no padding and runs
  // past column 30.
  std::string card = keyword;
  card.resize(8, ' ');
  card += "= ";
  card += std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
  return Card(card);
}

// The quoted value starts in column 11 with no alignment; an empty value gives ''.
std::string StringCard(const std::string& keyword, const std::string& value) {
  std::string card = keyword;
  card.resize(8, ' ');
  return Card(card + "= '" + value + "'");
}

// Clamps to the signed range of the sample size: -32768..32767 for 16 bits, the int32 range
// otherwise.
int64_t Saturate(int64_t v, int bitpix) {
  const int64_t limit = bitpix == 16 ? 32767 : std::numeric_limits<int32_t>::max();
  return std::clamp(v, -limit - 1, limit);
}

// Values whose magnitude is 9e18 or more, and NaN, never reach llrint. A large positive value goes
// to the int64 maximum; NaN fails v > 0 and goes to the minimum, which Saturate then turns into
// the lowest sample.
int64_t Round(double v) {
  if (!(std::fabs(v) < 9e18))
    return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return std::llrint(v);
}

}  // namespace

std::string FitsHeader(const FitsLayout& layout) {
  std::tm local{};
  // The time is broken down with the POSIX localtime_r.
  localtime_r(&layout.when, &local);
  char date[16], time[16];
  // ISO form: the two-digit day/month/year form reads as the 1900s in FITS readers.
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  // The header has 17 cards, 1360 bytes in all, so it fits within one 2880-byte block.
  std::string header =
      ValueCard("SIMPLE", "T") + ValueCard("BITPIX", std::to_string(layout.bitpix)) +
      ValueCard("NAXIS", "2") + ValueCard("NAXIS1", std::to_string(layout.width)) +
      ValueCard("NAXIS2", std::to_string(layout.height)) + ValueCard("BSCALE", "1") +
      ValueCard("BZERO", std::to_string(layout.bzero)) + ValueCard("BYTESWAP", "T") +
      StringCard("DATE-OBS", date) + StringCard("TIME-OBS", time) + StringCard("OBJECT", "") +
      StringCard("INSTRUME", "") + StringCard("EXPOSURE", "") + StringCard("OBSERVER", "") +
      Card("COMMENT KALVINOR V4.0") + Card("COMMENT") + Card("END");
  // Pads the header with spaces to a single block.
  header.resize(kFitsBlock, ' ');
  return header;
}

Status WriteFitsFile(const std::string& path, const FitsLayout& layout,
                     const std::function<int64_t(int x, int y)>& sample) {
  // Only 16 and 32 are accepted as sample sizes, because Saturate and the byte loop handle only
  // those.
  if (layout.width <= 0 || layout.height <= 0 || (layout.bitpix != 16 && layout.bitpix != 32)) {
    return "cannot write " + path + ": bad image description";
  }
  const size_t bytes = layout.bitpix / 8;
  // One row buffer is reused for every row.
  std::vector<uint8_t> row(static_cast<size_t>(layout.width) * bytes);
  const std::string header = FitsHeader(layout);
  return WriteFileAtomically(path, [&](std::FILE* file) -> Status {
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    // The loop writes rows from the bottom up and stops at the first failed write.
    for (int y = layout.height - 1; ok && y >= 0; --y) {
      uint8_t* out = row.data();
      for (int x = 0; x < layout.width; ++x) {
        // Casting the saturated value to uint32 keeps its two's-complement bits: -1 becomes
        // 0xFFFFFFFF, and a 16-bit sample writes only its low two bytes, FF FF.
        const auto v = static_cast<uint32_t>(Saturate(sample(x, y), layout.bitpix));
        // Writes the most significant byte first, because FITS is big-endian.
        for (size_t b = bytes; b-- > 0;) *out++ = static_cast<uint8_t>(v >> (8 * b));
      }
      ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // The data is zero-padded to whole blocks: 100 x 10 samples of 16 bits make 2000 bytes, so 880
    // bytes of padding follow. The outer modulo adds nothing when the data already fills its
    // blocks.
    const size_t data = row.size() * layout.height;
    const std::string padding((kFitsBlock - data % kFitsBlock) % kFitsBlock, '\0');
    ok = ok && std::fwrite(padding.data(), 1, padding.size(), file) == padding.size();
    // On failure the reason comes from errno as set by the failed fwrite.
    if (!ok) return std::strerror(errno);
    return {};
  });
}

FitsSaveResult WriteFitsImage(const StackOutput& stack, const WaveletBuffers& wavelets, UiPort& ui,
                              const std::string& fileName, int width, FitsMode mode, FitsDepth bits,
                              int height, bool Colourstack, bool& CalibrationMode,
                              bool askOverwrite, std::time_t when) {
  FitsSaveResult result;
  const bool special = bits == FitsDepth::Special;
  // The caller's CalibrationMode stays set after a special save, which turns later Stack saves
  // into Raw ones.
  if (special) CalibrationMode = true;
  // Calibration frames keep their native values; the processed image stays processed.
  if (special || (CalibrationMode && mode == FitsMode::Stack)) mode = FitsMode::Raw;
  const double scale = special ? kFitsSpecialScale : 1.0;
  // A Processed save is always 16 bits, whatever depth was asked for.
  const int bitpix = bits == FitsDepth::Bits32 && mode != FitsMode::Processed ? 32 : 16;

  const std::string base = WithoutExtension(fileName);
  std::vector<int> channels = Colourstack ? std::vector<int>{0, 1, 2} : std::vector<int>{1};
  std::vector<std::string> names;
  for (int c : channels) {
    if (Colourstack)
      names.push_back(base + "_" + "RGB"[c] + ".fit");
    else
      names.push_back(special ? base + ".fitk" : mode == FitsMode::Raw ? fileName : base + ".fit");
  }

  // Every channel to be written is checked before any file is written, so a short plane leaves no
  // partial set of files.
  bool fits = width > 0 && height > 0;
  for (int c : channels) {
    if (mode == FitsMode::Processed) {
      fits = fits && wavelets.HiBitImage.Allocated() && wavelets.HiBitImage.Width() >= width &&
             wavelets.HiBitImage.Height() >= height;
    } else {
      fits = fits && stack.StackSum[c].Columns() >= width && stack.StackSum[c].Rows() >= height;
    }
  }
  if (!fits) {
    result.error = "there is no " + std::to_string(width) + " x " + std::to_string(height) +
                   " image to write to " + fileName;
    NewMessagedlg(ui, "FIT not SAVED", "An error occured during fitsave", "", false, mbOK,
                  MsgKind::Error);
    return result;
  }

  // Stack mode finds the minimum and maximum over all written channels together, so the colours
  // keep their balance.
  double minimum = 0, span = 1;
  if (mode == FitsMode::Stack) {
    double maximum = -std::numeric_limits<double>::infinity();
    minimum = std::numeric_limits<double>::infinity();
    for (int c : channels) {
      for (int y = 0; y < height; ++y) {
        const float* row = stack.StackSum[c].Row(y);
        for (int x = 0; x < width; ++x) {
          minimum = std::min<double>(minimum, row[x]);
          maximum = std::max<double>(maximum, row[x]);
        }
      }
    }
    // Widening the range by 1.1 keeps the largest sum below full scale; a flat image gets a tiny
    // span instead of a division by zero.
    span = (maximum - minimum) * 1.1;
    if (span == 0) span = 0.000001;
  }

  FitsLayout layout{width, height, bitpix, 0, when};
  // Stored signed samples plus BZERO 32768 read back as 0..65535; Raw samples are stored with
  // BZERO 0.
  if (bitpix == 16 && mode != FitsMode::Raw) layout.bzero = 32768;
  for (size_t i = 0; i < channels.size(); ++i) {
    const int c = channels[i];
    const std::string& name = names[i];
    // A declined file is recorded and skipped, and the remaining channels are still offered.
    if (!ConfirmOverwrite(ui, name, " Переписать файл ?       ( " + name + " )  ", askOverwrite)) {
      result.declined.push_back(name);
      continue;
    }
    const T2dArrays& plane = stack.StackSum[c];
    const TTIFFBitMap& hiBit = wavelets.HiBitImage;
    std::function<int64_t(int, int)> sample;
    switch (mode) {
      case FitsMode::Processed:
        // The unsigned 16-bit sample is shifted to signed: 40000 is stored as 7232 and read back
        // as 40000 through BZERO.
        sample = [&](int x, int y) { return int64_t(hiBit.Row(y)[3 * x + c]) - 32768; };
        break;
      case FitsMode::Raw:
        // The scale is 1, or kFitsSpecialScale for the special variant.
        sample = [&](int x, int y) { return Round(plane.Row(y)[x] * scale); };
        break;
      case FitsMode::Stack:
        if (bitpix == 16) {
          sample = [&](int x, int y) {
            // The minimum maps to -32767.5, which llrint rounds to -32768 (physical 0). The
            // maximum maps to about (1/1.1 - 0.5) x 65535, roughly 26810 (physical roughly 59578).
            return Round(((plane.Row(y)[x] - minimum) / span - 0.5) * 65535);
          };
        } else {
          sample = [&](int x, int y) {
            return Round((plane.Row(y)[x] - minimum) / span * 2147483645.0);
          };
        }
        break;
    }
    // The first failed write ends the save; `written` keeps only the files finished before it.
    if (const Status written = WriteFitsFile(name, layout, sample); !written.ok()) {
      result.error = written.reason();
      NewMessagedlg(ui, "FIT not SAVED", "An error occured during fitsave", "", false, mbOK,
                    MsgKind::Error);
      return result;
    }
    result.written.push_back(name);
  }
  return result;
}

}  // namespace kalvinor
