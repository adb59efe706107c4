// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/image_save.h"

#include <functional>

#include "common/session.h"
#include "common/ui_port.h"
#include "output/bmp_writer.h"
#include "output/fits_writer.h"
#include "output/hibit_writers.h"
#include "output/overwrite_question.h"

namespace kalvinor {

namespace {

using FileWriter = std::function<Status(const std::string& name)>;

// How one action writes each type.
struct Writers {
  // Save dereferences this for BMP and JPEG saves.
  const Bitmap24* bitmap = nullptr;  // BMP and JPEG
  // Each callback writes one file of its type under the name it is given.
  FileWriter tiff;
  FileWriter png;
  FitsMode fitsMode = FitsMode::Processed;
  // When set, Processed FITS reads this buffer, and its HiBitImage size replaces the session
  // geometry.
  const WaveletBuffers* processed = nullptr;  // what Processed FITS writes; null: the session's
  bool colour = false;
  // When null, Save passes a local flag, so any change the FITS writer makes to CalibrationMode is
  // dropped.
  bool* calibrationMode = nullptr;
};

// Picks the prompt from the action and type: every action other than Final shares one text, and
// Final has one text for BMP and JPEG and another for the other types.
const char* OverwriteText(SaveAction action, SaveType type) {
  if (action != SaveAction::Final) return " Переписать файл ?        ";
  return type == SaveType::BMP || type == SaveType::JPG ? " Переписать файл?         "
                                                        : " overwrite existing file ?";
}

SaveOutcome Save(Session& session, UiPort& ui, const SaveChoice& choice, SaveAction action,
                 const Writers& writers) {
  SaveOutcome outcome;
  // The directory is the text before the last '/', or empty when the path has none.
  const size_t slash = choice.path.find_last_of('/');
  outcome.directory = slash == std::string::npos ? "" : choice.path.substr(0, slash);
  const SaveType type = choice.filter.type;
  const std::string name = NormaliseSaveName(choice.path, type, action);
  // Only a wavelet save during a command-line run skips the question and replaces existing files
  // silently.
  const bool ask = !(action == SaveAction::Wavelet && session.Run.CommandLineRun);

  if (type == SaveType::FIT) {
    // The FITS writer asks about the files it really writes (one or three).
    bool unused = false;
    // When writers.processed is set, both the planes and the size come from its HiBitImage instead
    // of the session.
    const WaveletBuffers& processed = writers.processed ? *writers.processed : session.Wavelets;
    const int width =
        writers.processed ? processed.HiBitImage.Width() : session.Geometry.ImageWidth;
    const int height =
        writers.processed ? processed.HiBitImage.Height() : session.Geometry.ImageHeight;
    const FitsSaveResult fits = WriteFitsImage(
        session.Stack, processed, ui, name, width, writers.fitsMode, choice.filter.fitsDepth,
        height, writers.colour, writers.calibrationMode ? *writers.calibrationMode : unused, ask);
    outcome.files = fits.written;
    outcome.error = fits.error;
  } else if (ConfirmOverwrite(ui, name, OverwriteText(action, type), ask)) {
    Status written;
    switch (type) {
      case SaveType::BMP:
        written = WriteBmp(name, *writers.bitmap, writers.colour);
        break;
      case SaveType::JPG:
        written = WriteJpeg(name, *writers.bitmap, writers.colour, choice.jpegQuality);
        break;
      case SaveType::TIF:
        written = writers.tiff(name);
        break;
      // Every type other than FIT, BMP, JPG and TIF goes to the PNG writer.
      default:
        written = writers.png(name);
        break;
    }
    if (written.ok())
      outcome.files.push_back(name);
    else
      outcome.error = written.reason();
  }
  // A save counts only with no error and at least one file written, so a FITS save where every
  // file was declined is not saved.
  outcome.saved = outcome.error.empty() && !outcome.files.empty();
  if (outcome.saved) session.Run.ResultSaved = true;
  return outcome;
}

// The returned writer holds references, so image and sizeOf must outlive it; the size comes from
// sizeOf, not from image.
FileWriter HiBitPng(const TTIFFBitMap& image, const Bitmap24& sizeOf, bool colour) {
  return [&image, &sizeOf, colour](const std::string& name) {
    return WritePng16(name, image, sizeOf.Width(), sizeOf.Height(), colour);
  };
}

}  // namespace

SaveOutcome SaveStackImage(Session& session, UiPort& ui, const SaveChoice& choice, bool Colourstack,
                           bool& CalibrationMode) {
  Writers writers;
  // BMP and JPEG take the 8-bit Stackimage, while FITS scales StackSum in Stack mode and may
  // switch CalibrationMode.
  writers.bitmap = &session.Stack.Stackimage;
  writers.fitsMode = FitsMode::Stack;
  writers.colour = Colourstack;
  writers.calibrationMode = &CalibrationMode;
  writers.tiff = [&](const std::string& name) {
    return WriteStackTiff(name, session.Stack.StackSum, session.Geometry.ImageWidth,
                          session.Geometry.ImageHeight, Colourstack);
  };
  // The stack's own 16-bit values: after a wavelet render HiBitImage holds the processed image.
  writers.png = [&](const std::string& name) {
    // The PNG size comes from Stackimage, while the TIFF writer above uses the session geometry.
    return WriteStackPng16(name, session.Stack.StackSum, session.Stack.Stackimage.Width(),
                           session.Stack.Stackimage.Height(), Colourstack);
  };
  return Save(session, ui, choice, SaveAction::Stack, writers);
}

SaveOutcome SaveWaveletImage(Session& session, UiPort& ui, const SaveChoice& choice,
                             const Bitmap24& output, bool Colourstack) {
  Writers writers;
  writers.bitmap = &output;
  writers.colour = Colourstack;
  writers.tiff = [&](const std::string& name) {
    return WriteHiBitTiff(name, session.Wavelets.HiBitImage, session.Geometry.ImageWidth,
                          session.Geometry.ImageHeight, Colourstack);
  };
  // The PNG takes its size from ProcessImage, while the TIFF writer uses the session geometry.
  writers.png = HiBitPng(session.Wavelets.HiBitImage, session.Wavelets.ProcessImage, Colourstack);
  return Save(session, ui, choice, SaveAction::Wavelet, writers);
}

SaveOutcome SaveFinalImage(Session& session, UiPort& ui, const SaveChoice& choice,
                           const Bitmap24& finalImage, const TTIFFBitMap& final16,
                           bool Colourstack) {
  // Every type holds the final picture, the 16-bit ones its own samples.
  WaveletBuffers finalPlanes;
  // final16 is copied into a local WaveletBuffers so that Processed FITS writes the final samples
  // at their own size.
  finalPlanes.HiBitImage = final16;
  Writers writers;
  writers.bitmap = &finalImage;
  writers.colour = Colourstack;
  writers.processed = &finalPlanes;
  // The lambdas capture locals by reference, which stay valid because Save finishes before this
  // function returns.
  writers.tiff = [&](const std::string& name) {
    return WriteHiBitTiff(name, final16, final16.Width(), final16.Height(), Colourstack);
  };
  writers.png = [&](const std::string& name) {
    return WritePng16(name, final16, final16.Width(), final16.Height(), Colourstack);
  };
  return Save(session, ui, choice, SaveAction::Final, writers);
}

SaveOutcome SaveResizedImage(Session& session, UiPort& ui, const SaveChoice& choice,
                             const Bitmap24& resized, bool Colourstack) {
  Writers writers;
  // Only the bitmap is set, so FITS falls back to Processed mode on the session's wavelet image.
  writers.bitmap = &resized;
  writers.colour = Colourstack;
  return Save(session, ui, choice, SaveAction::Resize, writers);
}

bool AskProcessWholeImage(UiPort& ui) {
  // Returns true only when the user answers Yes.
  return NewMessagedlg(ui, "Файл обраб. не до конца  ",
                       "Вы не использовали все функции обработки, продолжить?    ", "", false,
                       mbYes | mbNo, MsgKind::Confirmation) == mrYes;
}

}  // namespace kalvinor
