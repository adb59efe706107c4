// SPDX-License-Identifier: GPL-3.0-or-later
// The save actions: what they write, the overwrite questions and `ResultSaved`.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/session.h"
#include "output/image_save.h"
#include "support/scene_comparison.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "writer_test_support.h"

namespace kalvinor {
namespace {

// Each source has a distinct content or size so a written file shows which one it came from.
class ImageSaveWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Geometry.ImageWidth = 5;
    session_.Geometry.ImageHeight = 3;
    session_.Stack.Stackimage = DistinctBitmap();
    session_.Wavelets.ProcessImage = DistinctBitmap();
    // The 16-bit raster is 6 x 4 but only its top-left 5 x 3 area gets distinct samples; 15 values
    // per row are 5 pixels of three channels.
    session_.Wavelets.HiBitImage.Allocate(6, 4);  // the render's raster keeps a margin
    const TTIFFBitMap distinct = DistinctRaster();
    for (int y = 0; y < 3; ++y)
      std::copy_n(distinct.Row(y), 15, session_.Wavelets.HiBitImage.Row(y));
    for (int c = 0; c < 3; ++c) {
      session_.Stack.StackSum[c].Create(5, 3);
      for (int y = 0; y < 3; ++y) {
        // Stack sums equal the interleaved position of the sample, 0..44.
        for (int x = 0; x < 5; ++x) session_.Stack.StackSum[c][x][y] = float((y * 5 + x) * 3 + c);
      }
    }
    // The final 8-bit picture is 4 x 2, unlike every 5 x 3 source, while the final 16-bit raster
    // is 5 x 3.
    finalImage_ = DistinctBitmap(4, 2);
    final16_ = DistinctRaster();
  }

  SaveChoice Choice(const std::string& name, SaveFilter filter) const {
    return {dir_.File(name), filter, kJpegDefaultQuality};
  }

  // Any action other than Stack, Wavelet or Resize runs the final save; the wavelet save writes
  // ProcessImage as its 8-bit source.
  SaveOutcome Run(SaveAction action, const SaveChoice& choice, bool colour = true) {
    switch (action) {
      case SaveAction::Stack:
        return SaveStackImage(session_, ui_, choice, colour, calibration_);
      case SaveAction::Wavelet:
        return SaveWaveletImage(session_, ui_, choice, session_.Wavelets.ProcessImage, colour);
      case SaveAction::Resize:
        return SaveResizedImage(session_, ui_, choice, finalImage_, colour);
      default:
        return SaveFinalImage(session_, ui_, choice, finalImage_, final16_, colour);
    }
  }

  TempDir dir_;
  Session session_;
  ScriptedUi ui_;
  bool calibration_ = false;
  Bitmap24 finalImage_;
  TTIFFBitMap final16_;
};

TEST_F(ImageSaveWriter, EachActionWritesItsSourceAndMarksTheResultSaved) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  struct Case {
    SaveAction action;
    SaveFilter filter;
    const char* chosen;
    const char* written;
    const char* identify;  // width, height, depth
  };
  // The filter decides the format: a chosen extension is replaced ("s.png" with filter 1 becomes
  // s.bmp, "w.x" becomes w.tif), a bare name gains one, and an empty stem becomes "default".
  const Case cases[] = {
      {SaveAction::Stack, StackSaveFilter(1), "s.png", "s.bmp", "5 3 8"},
      {SaveAction::Stack, StackSaveFilter(2), "s", "s.jpg", "5 3 8"},
      {SaveAction::Stack, StackSaveFilter(6), "s", "s.tif", "5 3 16"},
      {SaveAction::Wavelet, WaveletSaveFilter(1), ".bmp", "default.bmp", "5 3 8"},
      {SaveAction::Wavelet, WaveletSaveFilter(4), "w.x", "w.tif", "5 3 16"},
      {SaveAction::Wavelet, WaveletSaveFilter(5), "w", "w.png", "5 3 16"},
      {SaveAction::Final, WaveletSaveFilter(2), "f", "f.jpg", "4 2 8"},
      {SaveAction::Final, WaveletSaveFilter(4), "f", "f.tif", "5 3 16"},
      {SaveAction::Resize, ResizeSaveFilter(2), ".jpg", "default.jpg", "4 2 8"},
      {SaveAction::Resize, ResizeSaveFilter(1), "r.jpg", "r.bmp", "4 2 8"},
  };
  for (const Case& c : cases) {
    // Reset before each case so every save must set the flag itself.
    session_.Run.ResultSaved = false;
    const SaveOutcome outcome = Run(c.action, Choice(c.chosen, c.filter));
    ASSERT_TRUE(outcome.saved) << c.chosen << ": " << outcome.error;
    EXPECT_TRUE(session_.Run.ResultSaved);
    EXPECT_EQ(outcome.files, std::vector<std::string>{dir_.File(c.written)});
    EXPECT_EQ(outcome.directory, dir_.Path());
    std::string identify;
    RunCommand("identify -quiet -format '%w %h %z' '" + dir_.File(c.written) + "'", &identify);
    EXPECT_EQ(identify, c.identify) << c.written;
  }
  // No file existed beforehand, so no overwrite question was asked.
  EXPECT_TRUE(ui_.Messages().empty());
  // The wavelet TIFF is the rendered raster's image-sized area; the final TIFF its own copy.
  TTIFFBitMap expected = DistinctRaster();
  EXPECT_EQ(MagickSamples16(dir_, dir_.File("w.tif")), RasterSamples(expected));
  EXPECT_EQ(MagickSamples16(dir_, dir_.File("w.png")), RasterSamples(expected));
  EXPECT_EQ(MagickSamples16(dir_, dir_.File("f.tif")), RasterSamples(final16_));
}

TEST_F(ImageSaveWriter, StackPngIsTheStackNotTheRenderedImage) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const SaveOutcome outcome = Run(SaveAction::Stack, Choice("s.png", StackSaveFilter(7)));
  ASSERT_TRUE(outcome.saved) << outcome.error;
  const std::vector<int64_t> samples = MagickSamples16(dir_, dir_.File("s.png"));
  // 5 x 3 pixels of three channels; sums 0..44 are scaled so the largest, 44, becomes 65535.
  ASSERT_EQ(samples.size(), 45u);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(samples[i], std::lrint(i / 44.0 * 65535)) << i;
}

// An independent reading: channels (0 for a palette that is not the grey ramp), width, height,
// then the samples row by row from the top. FITS through astropy, the rest through PIL.
constexpr const char* kIndependentReader = R"(import sys, numpy, warnings
path = sys.argv[1]
if path.endswith('.fit'):
    from astropy.io import fits
    warnings.simplefilter('ignore')
    with fits.open(path) as f:
        data = f[0].data[::-1]  # the file holds the bottom row first
        bands = 1 if data.ndim == 2 else 0
else:
    from PIL import Image
    image = Image.open(path)
    data = numpy.asarray(image)
    bands = 0 if image.mode == 'P' else len(image.getbands())
print(bands, data.shape[1], data.shape[0])
print(*numpy.rint(data).astype(numpy.int64).flatten().tolist())
)";

// Samples are interleaved, so element 3x + 1 of a row is the green one.
std::vector<int64_t> Green(const TTIFFBitMap& image, int width, int height) {
  std::vector<int64_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) samples.push_back(image.Row(y)[3 * x + 1]);
  return samples;
}

// Green sits at offset 1 of each three-byte pixel, as in the raster.
std::vector<int64_t> Green(const Bitmap24& image) {
  std::vector<int64_t> samples;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) samples.push_back(image.Row(y)[3 * x + 1]);
  return samples;
}

TEST_F(ImageSaveWriter, MonoResultIsWrittenAsOneGreyChannelWithTheComputedSamples) {
  if (!HavePython("PIL, numpy, astropy")) GTEST_SKIP() << "python3 PIL, numpy or astropy missing";
  std::vector<int64_t> stack16;  // the green sums 1, 4, .., 43 scaled to the largest
  // A mono stack uses green sums 3p + 1, from 1 to 43; p = 0 gives 1 / 43 x 65535 = 1524.07,
  // rounded to 1524.
  for (int p = 0; p < 15; ++p) stack16.push_back(std::lrint((3 * p + 1) / 43.0 * 65535));
  const std::vector<int64_t> hiBit = Green(session_.Wavelets.HiBitImage, 5, 3);
  const std::vector<int64_t> stack8 = Green(session_.Stack.Stackimage);
  const std::vector<int64_t> wavelet8 = Green(session_.Wavelets.ProcessImage);
  struct Case {
    SaveAction action;
    SaveFilter filter;
    const char* written;  // also the chosen name
    bool colour;
    const char* shape;             // channels, width, height as read
    std::vector<int64_t> samples;  // mono only
    int tolerance;
  };
  // JPEG is lossy even at quality 100, so those cases allow a difference of 2; a mono wavelet FITS
  // is one file under the chosen name, and colour cases check only the shape.
  const Case cases[] = {
      {SaveAction::Stack, StackSaveFilter(6), "s.tif", false, "1 5 3", stack16, 0},
      {SaveAction::Stack, StackSaveFilter(7), "s.png", false, "1 5 3", stack16, 0},
      {SaveAction::Stack, StackSaveFilter(1), "s.bmp", false, "1 5 3", stack8, 0},
      {SaveAction::Stack, StackSaveFilter(2), "s.jpg", false, "1 5 3", stack8, 2},
      {SaveAction::Wavelet, WaveletSaveFilter(4), "w.tif", false, "1 5 3", hiBit, 0},
      {SaveAction::Wavelet, WaveletSaveFilter(5), "w.png", false, "1 5 3", hiBit, 0},
      {SaveAction::Wavelet, WaveletSaveFilter(3), "w.fit", false, "1 5 3", hiBit, 0},
      {SaveAction::Wavelet, WaveletSaveFilter(1), "w.bmp", false, "1 5 3", wavelet8, 0},
      {SaveAction::Final, WaveletSaveFilter(4), "f.tif", false, "1 5 3", Green(final16_, 5, 3), 0},
      // Every type of the final save holds the final picture, not the render behind it.
      {SaveAction::Final, WaveletSaveFilter(5), "f.png", false, "1 5 3", Green(final16_, 5, 3), 0},
      {SaveAction::Final, WaveletSaveFilter(2), "f.jpg", false, "1 4 2", Green(finalImage_), 2},
      {SaveAction::Stack, StackSaveFilter(6), "c.tif", true, "3 5 3", {}, 0},
      {SaveAction::Wavelet, WaveletSaveFilter(5), "c.png", true, "3 5 3", {}, 0},
      {SaveAction::Wavelet, WaveletSaveFilter(1), "c.bmp", true, "3 5 3", {}, 0},
      {SaveAction::Final, WaveletSaveFilter(2), "c.jpg", true, "3 4 2", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    SaveChoice choice = Choice(c.written, c.filter);
    // Highest quality keeps the JPEG error within the tolerance of 2.
    choice.jpegQuality = 100;
    const SaveOutcome outcome = Run(c.action, choice, c.colour);
    ASSERT_TRUE(outcome.saved) << outcome.error;
    ASSERT_EQ(outcome.files, std::vector<std::string>{dir_.File(c.written)});
    const std::string out = RunPython(dir_, kIndependentReader, dir_.File(c.written));
    const size_t lineEnd = out.find('\n');
    ASSERT_EQ(out.substr(0, lineEnd), c.shape);
    if (c.colour) continue;
    // The second output line holds the samples, top row first for every format.
    const std::vector<int64_t> samples = Numbers(out.substr(lineEnd));
    ASSERT_EQ(samples.size(), c.samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
      EXPECT_NEAR(samples[i], c.samples[i], c.tolerance) << "sample " << i;
  }
  // The program reads its own grey files back with the same samples.
  for (const char* name : {"s.tif", "s.png"}) {
    // Reading its own 16-bit grey files back gives the same scaled stack samples.
    const Picture back = ReadPicture(dir_.File(name));
    EXPECT_TRUE(back.hiBit) << name;
    EXPECT_EQ(back.grey, std::vector<double>(stack16.begin(), stack16.end())) << name;
  }
}

TEST_F(ImageSaveWriter, RefusedOverwriteKeepsTheFileWithEachActionsQuestion) {
  struct Case {
    SaveAction action;
    SaveFilter filter;
    const char* name;
    const char* text;
  };
  // The question text depends on the action and format: the final TIFF and PNG saves ask in
  // English, the others in Russian with different spacing.
  const Case cases[] = {
      {SaveAction::Stack, StackSaveFilter(1), "a.bmp", " Переписать файл ?        "},
      {SaveAction::Wavelet, WaveletSaveFilter(5), "b.png", " Переписать файл ?        "},
      {SaveAction::Final, WaveletSaveFilter(1), "c.bmp", " Переписать файл?         "},
      {SaveAction::Final, WaveletSaveFilter(2), "c.jpg", " Переписать файл?         "},
      {SaveAction::Final, WaveletSaveFilter(4), "d.tif", " overwrite existing file ?"},
      {SaveAction::Final, WaveletSaveFilter(5), "d.png", " overwrite existing file ?"},
      {SaveAction::Resize, ResizeSaveFilter(2), "e.jpg", " Переписать файл ?        "},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_.File(c.name), "keep me");
    ui_.QueueAnswer(mrNo);
    // Messages accumulate across cases, so only the count added by this save is checked.
    const size_t before = ui_.Messages().size();
    const SaveOutcome outcome = Run(c.action, Choice(c.name, c.filter));
    EXPECT_FALSE(outcome.saved) << c.name;
    EXPECT_TRUE(outcome.error.empty()) << outcome.error;
    // A declined overwrite counts as not saved, with no error.
    EXPECT_FALSE(session_.Run.ResultSaved);
    EXPECT_EQ(ReadBytes(dir_.File(c.name)), "keep me");
    ASSERT_EQ(ui_.Messages().size(), before + 1) << c.name;
    EXPECT_EQ(ui_.Messages().back().title, "Ахтунг !!! ");
    EXPECT_EQ(ui_.Messages().back().text, c.text) << c.name;
  }
  // Yes replaces the file.
  ui_.QueueAnswer(mrYes);
  EXPECT_TRUE(Run(SaveAction::Stack, Choice("a.bmp", StackSaveFilter(1))).saved);
  // The replacement is a real BMP, which starts with "BM".
  EXPECT_EQ(ReadBytes(dir_.File("a.bmp")).substr(0, 2), "BM");
}

TEST_F(ImageSaveWriter, UnattendedWaveletSaveReplacesWithoutAsking) {
  // In a command-line run existing files are replaced without any question.
  session_.Run.CommandLineRun = true;
  WriteBytes(dir_.File("run.bmp"), "old");
  WriteBytes(dir_.File("run_G.fit"), "old");
  EXPECT_TRUE(Run(SaveAction::Wavelet, Choice("run.bmp", WaveletSaveFilter(1))).saved);
  // A colour wavelet FITS save of "run" writes run_R, run_G and run_B.
  const SaveOutcome fits = Run(SaveAction::Wavelet, Choice("run", WaveletSaveFilter(3)));
  EXPECT_TRUE(fits.saved) << fits.error;
  EXPECT_EQ(fits.files.size(), 3u);
  EXPECT_TRUE(ui_.Messages().empty());
  EXPECT_EQ(ReadBytes(dir_.File("run.bmp")).substr(0, 2), "BM");
  EXPECT_EQ(ReadBytes(dir_.File("run_G.fit")).substr(0, 6), "SIMPLE");
}

TEST_F(ImageSaveWriter, FailedWriteReportsAndLeavesResultUnsaved) {
  struct Case {
    SaveAction action;
    SaveFilter filter;
    const char* name;
    const char* blocked;  // the file whose write fails
    // Every case asks one overwrite question; the FITS writer adds its own failure message.
    size_t messages;      // only a FITS failure is shown by the writer
  };
  const Case cases[] = {
      {SaveAction::Stack, StackSaveFilter(1), "a.bmp", "a.bmp", 1},
      {SaveAction::Stack, StackSaveFilter(2), "a.jpg", "a.jpg", 1},
      {SaveAction::Stack, StackSaveFilter(6), "a.tif", "a.tif", 1},
      {SaveAction::Wavelet, WaveletSaveFilter(5), "a.png", "a.png", 1},
      {SaveAction::Stack, StackSaveFilter(3), "a.fit", "a_R.fit", 2},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File(c.blocked);
    WriteBytes(path, "precious");
    BlockWrites(path);
    // The blocked file exists, so a Yes is needed to reach the failing write.
    ui_.QueueAnswer(mrYes);
    const size_t before = ui_.Messages().size();
    const SaveOutcome outcome = Run(c.action, Choice(c.name, c.filter));
    EXPECT_FALSE(outcome.saved) << c.name;
    EXPECT_NE(outcome.error.find("cannot create"), std::string::npos) << outcome.error;
    EXPECT_FALSE(session_.Run.ResultSaved) << c.name;
    EXPECT_EQ(ReadBytes(path), "precious") << c.name;
    EXPECT_EQ(ui_.Messages().size(), before + c.messages) << c.name;
  }
  // The last case was the FITS one, whose failure message comes last.
  EXPECT_EQ(ui_.Messages().back().title, "FIT not SAVED");
  // A folder that does not exist.
  const SaveOutcome missing = Run(SaveAction::Final, Choice("gone/x.bmp", WaveletSaveFilter(1)));
  EXPECT_FALSE(missing.saved);
  EXPECT_FALSE(missing.error.empty());
  EXPECT_FALSE(session_.Run.ResultSaved);
}

TEST_F(ImageSaveWriter, FitsSaveDeclinedForEveryFileIsNotSaved) {
  for (const char* name : {"p_R.fit", "p_G.fit", "p_B.fit"}) WriteBytes(dir_.File(name), name);
  for (int i = 0; i < 3; ++i) ui_.QueueAnswer(mrNo);
  // The three channel files all exist, so three questions are asked and all three are declined.
  const SaveOutcome outcome = Run(SaveAction::Wavelet, Choice("p.FIT", WaveletSaveFilter(3)));
  EXPECT_FALSE(outcome.saved);
  EXPECT_FALSE(session_.Run.ResultSaved);
  EXPECT_EQ(ui_.Messages().size(), 3u);
  EXPECT_EQ(ReadBytes(dir_.File("p_G.fit")), "p_G.fit");
}

// Yes returns true and No returns false; both questions use the same title and Yes/No buttons.
TEST(ImageSaveQuestion, WholeImageQuestionTexts) {
  ScriptedUi ui;
  ui.QueueAnswer(mrYes);
  ui.QueueAnswer(mrNo);
  EXPECT_TRUE(AskProcessWholeImage(ui));
  EXPECT_FALSE(AskProcessWholeImage(ui));
  ASSERT_EQ(ui.Messages().size(), 2u);
  EXPECT_EQ(ui.Messages()[0].title, "Файл обраб. не до конца  ");
  EXPECT_EQ(ui.Messages()[0].text, "Вы не использовали все функции обработки, продолжить?    ");
  EXPECT_EQ(ui.Messages()[0].buttons, unsigned(mbYes | mbNo));
}

}  // namespace
}  // namespace kalvinor
