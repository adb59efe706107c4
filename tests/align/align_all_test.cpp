// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "align/align_all.h"
#include "input/load_source.h"
#include "register_test_support.h"
#include "samples/avi_writer.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor::testing {
namespace {

// The planet's whole disc sits inside the 128 box with room for every shift, so the box
// edges cut through dark sky only and the whole-pixel shifts come out exactly.
samples::SequenceSpec PlanetSpec(int frames, double blurMax = 2.0) {
  // Exercises AlignAllRun on synthetic planet sequences whose true shifts and blur come from
  // samples::SequenceTruth. RunBench extends AlignBench: it chooses the feature at the frame
  // centre on frame 0 and builds a fresh run for each Run call. The run is kept in `run` so a test
  // can resume or drop it. The tests cover registration and ranking, cancel and halt, the
  // misalignment prompt and the wait for a click, and frames or darks of another size. They also
  // cover autoprocessing, interlaced fields, and two AVI files read as one source.
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 160;
  spec.frames = frames;
  spec.blurMax = blurMax;
  return spec;
}
constexpr int kBoxItem = 2;  // 128
// The centre of the 192 × 160 frames: 192 / 2 and 160 / 2.
constexpr int kCentreX = 96, kCentreY = 80;

Bitmap24 ToBitmap(const samples::SampleFrame& frame) {
  Bitmap24 bitmap(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      // Divides by 257 with rounding, so a sample of 257·k comes back as k: (257k + 128) / 257 =
      // k.
      const auto v = static_cast<uint8_t>((frame.At(x, y) + 128) / 257);
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

std::vector<Bitmap24> PlanetFrames(const samples::SequenceSpec& spec) {
  std::vector<Bitmap24> frames;
  for (int n = 0; n < spec.frames; ++n)
    frames.push_back(ToBitmap(samples::MakeSequenceFrame(spec, n)));
  return frames;
}

// A bench with the feature chosen on frame 0 and a run ready to start.
struct RunBench : AlignBench {
  RankingState ranking;
  explicit RunBench(std::vector<Bitmap24> frames) : AlignBench(std::move(frames)) {
    // A refused feature marks the test failed, but the bench is still built.
    EXPECT_EQ(Choose(kBoxItem, kCentreX, kCentreY), FeatureChoice::Accepted);
  }
  AlignRunStatus Run(AlignAllHooks hooks = {}) {
    // Each call replaces the previous run, so its destructor runs before the new one starts.
    run = std::make_unique<AlignAllRun>(session, settings, state, ranking, ui, std::move(hooks));
    return run->Alignallframes();
  }
  std::unique_ptr<AlignAllRun> run;
};

TEST(AlignAll, RegistersEveryFrameAtItsTrueShiftAndRanksByQuality) {
  const samples::SequenceSpec spec = PlanetSpec(30);
  RunBench bench(PlanetFrames(spec));
  std::vector<int> done;
  // The first hook is called with each frame number as that frame is handled.
  ASSERT_EQ(bench.Run({[&](int frame) { done.push_back(frame); }, {}}), AlignRunStatus::Completed);

  Session& s = bench.session;
  for (int n = 0; n < spec.frames; ++n) {
    const samples::FrameTruth truth = samples::SequenceTruth(spec, n);
    EXPECT_EQ(bench.Entry(n).X, truth.dx) << "frame " << n;
    EXPECT_EQ(bench.Entry(n).Y, truth.dy) << "frame " << n;
    EXPECT_FALSE(s.Tables.Frames[n].Ex) << "frame " << n;
  }
  EXPECT_EQ(done.size(), 30u);
  EXPECT_EQ(s.Progress.Status, ProgStatus::Aligned);
  EXPECT_FALSE(s.Run.AligningActive);
  EXPECT_TRUE(s.Tables.RankedView);
  EXPECT_EQ(s.Tables.IncludedCount, 30);
  // The grades follow the known blur: the five best ranks hold frames sharper than the median.
  std::vector<double> blurs;
  for (int n = 0; n < spec.frames; ++n) blurs.push_back(samples::SequenceTruth(spec, n).blur);
  std::vector<double> sorted = blurs;
  // Partially sorts the 30 blurs so that sorted[15] is the median-position value; the five best
  // ranks must all be sharper than it.
  std::nth_element(sorted.begin(), sorted.begin() + 15, sorted.end());
  for (int r = 0; r < 5; ++r) EXPECT_LT(blurs[s.Tables.Ranks[r].Frame], sorted[15]) << "rank " << r;
  // Rank values must not increase down the list.
  for (int r = 1; r < 30; ++r) EXPECT_GE(s.Tables.Ranks[r - 1].Value, s.Tables.Ranks[r].Value);
  double brightness = 0;
  for (int n = 0; n < 30; ++n) brightness += bench.Entry(n).Brightness;
  EXPECT_NEAR(brightness / 30, 1.0, 1e-5);  // relative to the mean
  // 30 included frames give slider positions 0 to 29.
  EXPECT_EQ(bench.ranking.SliderMaximum, 29);
  EXPECT_EQ(bench.ranking.PreviewPosition, ThresholdRank(s, 80));
  EXPECT_EQ(bench.ui.Status(2), "Initial alignment done");
  EXPECT_EQ(bench.ui.Status(3), "Alignment processing");
  EXPECT_TRUE(bench.ui.Messages().empty());
}

TEST(AlignAll, CancelOrHaltStopsTheRunAndDropsTheStatuses) {
  struct Case {
    const char* name;
    int cancelAfterPumps;  // pumps come every 10th frame: the third is before frame 20
    int haltAfter;         // the halt button pressed after this frame, -1 for never
    int lastRegistered;
  };
  // Pumps come every 10th frame, so the third pump stops the run before frame 20 and frame 19 is
  // the last graded. The halt is raised in the hook after frame 12, so 12 is the last.
  for (const Case c : {Case{"cancel", 3, -1, 19}, Case{"halt", -1, 12, 12}}) {
    RunBench bench(PlanetFrames(PlanetSpec(40)));
    // Raised first so the test can see the cancelled run lower it back to kAlignPage.
    bench.session.Progress.PageLimit = kStackPage;
    bench.ui.CancelAfterPumps(c.cancelAfterPumps);
    const auto halt = [&](int frame) {
      if (frame == c.haltAfter) bench.state.UserInterrupt = true;
    };
    EXPECT_EQ(bench.Run({halt, {}}), AlignRunStatus::Cancelled) << c.name;
    const Session& s = bench.session;
    EXPECT_EQ(s.Progress.Status, ProgStatus::Nothing) << c.name;
    EXPECT_EQ(s.Progress.PageLimit, kAlignPage) << c.name;
    EXPECT_FALSE(s.Run.AligningActive) << c.name;
    EXPECT_FALSE(s.Run.CancelRequested) << c.name;
    EXPECT_FALSE(s.Tables.RankedView) << c.name;
    // A nonzero grade marks a registered frame; the next frame must still have none.
    EXPECT_GT(bench.Entry(c.lastRegistered).Q, 0.f) << c.name;
    EXPECT_EQ(bench.Entry(c.lastRegistered + 1).Q, 0.f) << c.name;
    const Bitmap24& shown = s.Frame.WorkingBitmap;  // the preview is back on the feature frame
    ASSERT_EQ(shown.Width(), bench.state.Image1.Width()) << c.name;
    EXPECT_TRUE(std::equal(shown.Data(), shown.Data() + shown.Stride() * shown.Height(),
                           bench.state.Image1.Data()))
        << c.name;
  }
}

// Ten planet frames; at index 5 a cloud hides the lower part of the disc and the camera
// noise is fierce: the correlation peak falls well below 0.7 of the last one (the feature is
// lost), while the noise makes this the frame the gradient grades highest.
std::vector<Bitmap24> FramesWithALostOne() {
  samples::SequenceSpec spec = PlanetSpec(10, 0.5);
  std::vector<Bitmap24> frames = PlanetFrames(spec);
  spec.noise = 100;
  frames[5] = ToBitmap(samples::MakeSequenceFrame(spec, 5));
  // From row 62 down, the frame becomes uniform grey 20, hiding the lower part of the disc.
  for (int y = 62; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) frames[5].SetPixel(x, y, 20, 20, 20);
  return frames;
}

TEST(AlignAll, AFrameIgnoredAtThePromptStaysExcludedAfterRanking) {
  RunBench bench(FramesWithALostOne());
  bench.settings.Misalignwarning_Checked = true;
  // The misalignment prompt is answered with Ignore.
  bench.ui.QueueAnswer(mrIgnore);
  ASSERT_EQ(bench.Run(), AlignRunStatus::Completed);
  ASSERT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_EQ(bench.ui.Messages()[0].text, kMisalignText);

  const Session& s = bench.session;
  for (int n = 0; n < 10; ++n)
    if (n != 5) {
      // Confirms the fixture's premise: the noisy frame grades above every other frame.
      ASSERT_GT(bench.Entry(5).Q, bench.Entry(n).Q) << "frame " << n;
    }
  EXPECT_TRUE(s.Tables.Frames[5].Ex);
  EXPECT_EQ(s.Tables.IncludedCount, 9);
  // The excluded frame is ranked last although its grade is highest.
  EXPECT_EQ(s.Tables.Ranks[9].Frame, 5);
  for (int r = 0; r < 9; ++r) EXPECT_FALSE(s.Tables.Frames[s.Tables.Ranks[r].Frame].Ex);
  // Nine included frames give slider positions 0 to 8.
  EXPECT_EQ(bench.ranking.SliderMaximum, 8);
}

TEST(AlignAll, AnUnattendedRunNeverWaitsAndIgnoresTheLostFrame) {
  RunBench bench(FramesWithALostOne());
  bench.settings.Misalignwarning_Checked = true;
  bench.state.ManualAlignMode = true;
  // With both set, the run neither prompts nor waits for a click.
  bench.session.Run.CommandLineRun = true;
  ASSERT_EQ(bench.Run(), AlignRunStatus::Completed);
  EXPECT_TRUE(bench.ui.Messages().empty());
  EXPECT_TRUE(bench.session.Tables.Frames[5].Ex);
  EXPECT_GT(bench.Entry(5).Q, 0.f);  // registered and graded all the same
  EXPECT_EQ(bench.session.Tables.IncludedCount, 9);
}

TEST(AlignAll, ARunWaitingForAClickGoesOnWhenTheClickComes) {
  struct Case {
    const char* name;
    bool click;     // the user clicks, or cancels the wait
    bool excluded;  // frame 5 afterwards
  };
  for (const Case c : {Case{"click", true, false}, Case{"cancelled wait", false, true}}) {
    RunBench bench(FramesWithALostOne());
    bench.settings.Misalignwarning_Checked = true;  // the prompt is answered OK
    // The run returns at frame 5 while still busy, with AligningActive and WaitingForClick raised.
    ASSERT_EQ(bench.Run(), AlignRunStatus::WaitingForClick) << c.name;
    EXPECT_EQ(bench.run->WaitingFrame(), 5) << c.name;
    EXPECT_TRUE(bench.session.Run.AligningActive) << c.name;
    EXPECT_TRUE(bench.state.WaitingForClick) << c.name;
    EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Aligned) << c.name;
    const ClickPoint click{kCentreX, kCentreY};
    // A null point stands for a cancelled wait, which excludes frame 5; a click at the centre
    // keeps it.
    EXPECT_EQ(bench.run->ResumeAfterClick(c.click ? &click : nullptr), AlignRunStatus::Completed)
        << c.name;
    EXPECT_EQ(bench.session.Tables.Frames[5].Ex, c.excluded) << c.name;
    EXPECT_FALSE(bench.session.Run.AligningActive) << c.name;
    EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Aligned) << c.name;
    EXPECT_EQ(bench.run->WaitingFrame(), -1) << c.name;
    // Frame 9 registered at its true shift shows that the run went on after the wait.
    EXPECT_EQ(bench.Entry(9).X, samples::SequenceTruth(PlanetSpec(10), 9).dx) << c.name;
  }
}

TEST(AlignAll, DroppingAWaitingRunLowersTheBusyFlag) {
  RunBench bench(FramesWithALostOne());
  bench.settings.Misalignwarning_Checked = true;
  ASSERT_EQ(bench.Run(), AlignRunStatus::WaitingForClick);
  // Destroying a run that is still waiting must clear the busy flags and reset the progress
  // status.
  bench.run.reset();
  EXPECT_FALSE(bench.session.Run.AligningActive);
  EXPECT_FALSE(bench.state.WaitingForClick);
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Nothing);
}

TEST(AlignAll, FramesOfAnotherSizeAreExcludedWithOneMessage) {
  std::vector<Bitmap24> frames = PlanetFrames(PlanetSpec(8, 0.5));
  // Frame 3 differs in both dimensions and frame 6 only in height; both must be caught.
  frames[3] = UniformFrame(100, 80, 40);
  frames[6] = UniformFrame(192, 170, 40);
  RunBench bench(std::move(frames));
  bench.session.Source.FrameFileNames[3] = "/data/odd.png";
  bench.session.Tables.Frames[2].Ex = true;  // deselected by the user before the run
  ASSERT_EQ(bench.Run(), AlignRunStatus::Completed);
  const Session& s = bench.session;
  for (int n : {3, 6}) {
    EXPECT_TRUE(s.Tables.Frames[n].Ex) << n;
    EXPECT_TRUE(s.Tables.Frames[n].Dropped) << n;
    EXPECT_EQ(bench.Entry(n).Q, 0.f) << n;
  }
  EXPECT_TRUE(s.Tables.Frames[2].Ex);
  EXPECT_EQ(bench.Entry(2).Q, 0.f);  // never read
  // 8 frames, less the 2 of another size and the 1 deselected, leave 5.
  EXPECT_EQ(s.Tables.IncludedCount, 5);
  ASSERT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_EQ(bench.ui.Messages()[0].title, "Ахтунг !!!      ");
  // Only one message appears for the two mismatched frames, and it names frame 3's file.
  EXPECT_EQ(bench.ui.Messages()[0].text,
            "/data/odd.png.\r\nФайлы имеют разное разрешение, что не допустимо!!!        ");
}

TEST(AlignAll, ADarkOfAnotherSizeIsReportedOnceWhereverItWouldComeOff) {
  struct Case {
    bool usedark, rawdark, fits;
    bool warned;
  };
  // Fields are usedark, rawdark, fits and warned. A dark of width 64 warns only when one of the
  // two dark options is on; with neither on, the mismatch goes unreported.
  const Case cases[] = {
      {true, false, false, true}, {false, true, false, true},   {true, false, true, false},
      {false, true, true, false}, {false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.usedark) + std::to_string(c.rawdark) + std::to_string(c.fits));
    RunBench bench(PlanetFrames(PlanetSpec(3, 0.5)));
    for (T2dArrays& plane : bench.session.Calibration.dark) plane.Create(c.fits ? 192 : 64, 160);
    bench.state.Controls.Usedarkframe_Checked = c.usedark;
    bench.session.Calibration.Rawdark_Checked = c.rawdark;
    ASSERT_EQ(bench.Run(), AlignRunStatus::Completed);
    ASSERT_EQ(bench.ui.Messages().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(bench.ui.Messages()[0].title, "Imagesize error");
      EXPECT_EQ(bench.ui.Messages()[0].text, " darkframe size does not match imagesize !!");
    }
    // After the warning, the dark-frame checkbox is unchecked.
    EXPECT_EQ(bench.state.Controls.Usedarkframe_Checked, c.usedark && !c.warned);
  }
}

TEST(AlignAll, RefusesToStartWithoutAReference) {
  AlignBench bench(PlanetFrames(PlanetSpec(3)));
  RankingState ranking;
  // Without a chosen reference, the run refuses and raises no busy flag.
  bench.session.Progress.Status = ProgStatus::Nothing;
  AlignAllRun run(bench.session, bench.settings, bench.state, ranking, bench.ui);
  EXPECT_EQ(run.Alignallframes(), AlignRunStatus::NotReady);
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Nothing);
  EXPECT_FALSE(bench.session.Run.AligningActive);
}

TEST(AlignAll, AutoprocessLimitsRunsTheChainAndOpensEveryPage) {
  RunBench bench(PlanetFrames(PlanetSpec(10)));
  bench.settings.Autoprocess_Checked = true;
  int chains = 0;
  ASSERT_EQ(bench.Run({{},
                       [&] {
                         ++chains;
                         EXPECT_EQ(bench.session.Progress.PageLimit,
                                   kStackPage);  // the limit step came first
                       }}),
            AlignRunStatus::Completed);
  EXPECT_EQ(chains, 1);
  EXPECT_EQ(bench.session.Progress.Step, WorkflowStep::LimitSet);
  EXPECT_EQ(bench.session.Progress.PageLimit, kAboutPage);
  EXPECT_EQ(bench.ranking.FrameLimit, ThresholdRank(bench.session, 80));
}

TEST(AlignAll, InterlacedFramesRegisterBothFields) {
  // Blur 0 keeps both fields sharp enough to register at the true shift.
  RunBench bench(PlanetFrames(PlanetSpec(4, 0.0)));
  bench.state.Controls.interlaced_Checked = true;
  ASSERT_EQ(bench.Run(), AlignRunStatus::Completed);
  for (int n = 0; n < 4; ++n) {
    const samples::FrameTruth truth = samples::SequenceTruth(PlanetSpec(4, 0.0), n);
    EXPECT_EQ(bench.Entry(n).X, truth.dx) << n;
    // Entry index 2 is checked for the second field's shift.
    EXPECT_EQ(bench.Entry(n, 2).X, truth.dx) << n;
    EXPECT_EQ(bench.Entry(n, 2).Y, truth.dy) << n;
    EXPECT_GT(bench.Entry(n, 2).Q, 0.f) << n;  // the first field's grade
  }
}

// Two AVI files form one source: the AVI loop reads them, the second file's first frame asks
// for the feature again (an unattended run ignores it) and the stack canvas is expanded. The
// first file lost its frame 3, which the reader repeats from frame 2 and flags as dropped.
TEST(AlignAll, ReadsAviSourcesThroughTheAviLoop) {
  TempDir dir;
  const samples::SequenceSpec spec = PlanetSpec(6, 0.5);
  samples::AviSampleSpec avi;
  avi.width = spec.width;
  avi.height = spec.height;
  avi.frames = spec.frames;
  avi.content = [&](int n) { return samples::MakeSequenceFrame(spec, n); };
  const std::vector<std::string> files = {dir.File("a.avi"), dir.File("b.avi")};
  std::string error;
  // The second file is written first with every frame; then frame 3 is emptied for the first file.
  ASSERT_TRUE(samples::WriteAviSample(files[1], avi, error)) << error;
  avi.emptyFrames = {3};
  ASSERT_TRUE(samples::WriteAviSample(files[0], avi, error)) << error;

  Session session;
  session.Run.CommandLineRun = true;
  FormSettings settings;
  settings.Misalignwarning_Checked = false;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(session, settings, ui, files, SourceOrigin::Dialog));
  // Two files of 6 frames make 12.
  ASSERT_EQ(session.Source.FrameCount, 12);
  AlignState state;
  ChooseBoxSize(session, settings, state, ui, kBoxItem);
  ASSERT_EQ(ChooseFeatureAt(session, settings, state, ui, nullptr, 0, false, kCentreX, kCentreY),
            FeatureChoice::Accepted);
  RankingState ranking;
  std::string status7;
  AlignAllRun run(session, settings, state, ranking, ui,
                  {[&](int frame) {
                     // After frame 7, the second status line must show the count 8, since frames 0
                     // to 7 have been handled.
                     if (frame == 7) status7 = ui.Status(2);
                   },
                   {}});
  ASSERT_EQ(run.Alignallframes(), AlignRunStatus::Completed);
  EXPECT_EQ(status7, "Кадров обработано:8");
  for (int n = 0; n < 12; ++n) {
    // Both files share content, so frame n matches n % 6; the repeated frame 3 matches frame 2.
    const samples::FrameTruth truth = samples::SequenceTruth(spec, n == 3 ? 2 : n % 6);
    EXPECT_EQ(session.Tables.Frames[n].Entries[0].X, truth.dx) << n;
    EXPECT_EQ(session.Tables.Frames[n].Entries[0].Y, truth.dy) << n;
    // Frame 6, the second file's first frame, asks for the feature again and is excluded by the
    // unattended run.
    EXPECT_EQ(session.Tables.Frames[n].Ex, n == 6) << n;
    EXPECT_EQ(session.Tables.Frames[n].Dropped, n == 3) << n;
  }
  EXPECT_TRUE(ranking.Expandstack_Checked);
  // Of 12 frames only frame 6 is excluded; the dropped frame 3 stays included.
  EXPECT_EQ(session.Tables.IncludedCount, 11);
  EXPECT_EQ(ui.Caption(), "Kalvinor processing AVI: a.avidropped frames ");
}

}  // namespace
}  // namespace kalvinor::testing
