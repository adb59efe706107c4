// SPDX-License-Identifier: GPL-3.0-or-later
// The Align page's feature choice, filter controls and registration windows, driven through the
// real window under the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "align/align_state.h"
#include "app_test_support.h"
#include "app/align_controller.h"
#include "app/fft_window.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/registration_graphs.h"
#include "app/source_controller.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Saves what the widget shows once pending layouts (chart titles, legends) are done.
// Answers the next modal message with OK and keeps its title and text.
// Polls, since a slow machine may pump events before the message opens.
struct NextMessage {
  // Title and text of the box that was answered; both stay empty until the poll finds a modal
  // message box.
  QString title, text;
  QTimer poll;
  // Call this before the action that opens the box. The box runs its own modal loop, so the test's
  // call does not return until the box closes, and only this timer, firing inside that loop, can
  // press OK.
  void AnswerOK() {
    QObject::connect(&poll, &QTimer::timeout, [this] {
      // Any other kind of modal widget, or none yet, leaves the timer running for the next tick.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // The timer stops before anything else, so a second message opened later in the same test is
      // not answered by this object.
      poll.stop();
      title = box->windowTitle();
      text = box->text();
      // The button is looked up by its object name, so the box must carry a button named "OK";
      // clicking it ends the modal loop and hands control back to the test.
      box->findChild<QAbstractButton*>("OK")->click();
    });
    // Polls every 20 milliseconds until a box appears. The connection lives as long as this
    // object, so the object must outlive the call that opens the message.
    poll.start(20);
  }
};

// A whole-pixel shift of a frame against frame 0, as read from the sample maker's truth file.
struct Shift {
  int dx = 0, dy = 0;
};

// A grey 16-bit planet sequence of 320 x 240 from the sample maker, with its known shifts.
struct Sequence {
  // One file per data line of the truth file, in the same order as the shifts.
  QStringList files;
  std::vector<Shift> truth;
};

// If the sample maker fails, the sequence comes back empty, and the fixture's check for four files
// then reports it.
Sequence MakeSequence(const TempDir& dir, const std::string& scene) {
  Sequence seq;
  const std::string out = dir.File(scene);
  if (RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " png16 " + out +
                 " --frames 4 --size 320x240 --seed 1 --scene " + scene) != 0)
    return seq;
  // The truth file has a header line, then one line per frame of the form index,dx,dy.
  std::ifstream csv(out + "/truth.csv");
  std::string line;
  std::getline(csv, line);  // header
  while (std::getline(csv, line)) {
    // Commas become spaces so the stream extraction below can read the three integers.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    int frame = 0;
    Shift shift;
    fields >> frame >> shift.dx >> shift.dy;
    // The name is frame_000 plus the index. For the four frames made here that gives frame_0000 to
    // frame_0003; it matches four-digit names only for indices below 10.
    seq.files << QString::fromStdString(out + "/frame_000" + std::to_string(frame) + ".png");
    seq.truth.push_back(shift);
  }
  return seq;
}

// Counts the cells of a spectrum plane that are not zero. A built reference has some, and a wider
// filter radius lets more through.
int NonZero(const std::vector<float>& plane) {
  return static_cast<int>(
      std::count_if(plane.begin(), plane.end(), [](float v) { return v != 0; }));
}

class AlignControllerTest : public WindowTest {
 protected:
  // Removing the configuration directory makes every test start from default settings rather than
  // ones saved by an earlier window.
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    seq_ = MakeSequence(dir_, "planet");
    ASSERT_EQ(seq_.files.size(), 4);
    window_ = std::make_unique<MainWindow>(QStringList{});
    window_->FormCreate();
    window_->show();
    // The box group's buttons map to sides 32 << n, so button 2 is 128. It is chosen before any
    // source to show that the size survives opening one.
    Button("FFTsizeGroup_2")->click();  // 128, chosen before any source
    ASSERT_TRUE(window_->sources()->OpenFiles(seq_.files, false));
    preview_ = window_->findChild<ImageView*>("PreviewImage");
  }

  AlignState& state() { return window_->aligner()->state(); }

  // Tests work in frame pixels; ToWidget maps them to the preview's widget coordinates.
  void MoveTo(int x, int y) { QTest::mouseMove(preview_, preview_->ToWidget(QPoint(x, y))); }
  void ClickAt(int x, int y) {
    // The move comes first so the hover outline and cursor are in place, as they would be for a
    // real click.
    MoveTo(x, y);
    QTest::mouseClick(preview_, Qt::LeftButton, {}, preview_->ToWidget(QPoint(x, y)));
  }
  // Moving the preview slider reads that frame into the preview, which is the frame registration
  // works on.
  void ShowFrame(int frame) { Find<QSlider>("PreviewSlider")->setValue(frame); }

  Sequence seq_;
  ImageView* preview_ = nullptr;
};

TEST_F(AlignControllerTest, ClickOnTheFeaturePlacesTheBoxAndBuildsTheReference) {
  EXPECT_EQ(session().Geometry.FFTSize, 128);
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());
  // The outline is centred on the cursor: 100 - 64 = 36 and 110 - 64 = 46, with side 128.
  MoveTo(100, 110);
  EXPECT_EQ(preview_->Marks().outline, QRect(36, 46, 128, 128));
  EXPECT_EQ(preview_->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(Find<QLabel>("Panel2")->text(), "100-110");
  // At x = 20 the left edge would be 20 - 64 = -44, outside the frame, so no outline is drawn and
  // the cursor returns to an arrow.
  MoveTo(20, 110);  // the box would not fit
  EXPECT_TRUE(preview_->Marks().outline.isEmpty());
  EXPECT_EQ(preview_->cursor().shape(), Qt::ArrowCursor);

  // The box is placed on the click: left 160 - 64 = 96, top 120 - 64 = 56.
  ClickAt(160, 120);
  const Session& s = session();
  const AlignState& st = state();
  EXPECT_EQ(s.Progress.Status, ProgStatus::FeatureChosen);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::FeatureSet);
  EXPECT_EQ(s.Geometry.AlignCentreX, 160);
  EXPECT_EQ(s.Geometry.AlignCentreY, 120);
  EXPECT_TRUE(st.FeatureChosen);
  EXPECT_EQ(st.FeatureFrame, 0);
  EXPECT_EQ(st.AlignBoxLeft, 96);
  EXPECT_EQ(st.AlignBoxTop, 56);
  EXPECT_EQ(st.ReferenceSize, 128);
  EXPECT_GT(NonZero(st.RefSpectrumRe), 0);
  // The frame the feature is chosen on is the reference, so its own shift is zero.
  EXPECT_EQ(s.Tables.Frames[0].Entries[0].X, 0);
  EXPECT_EQ(s.Tables.Frames[0].Entries[0].Y, 0);
  EXPECT_TRUE(Button("Alignbutton")->isEnabled());
  EXPECT_TRUE(Button("Manualalignbox")->isEnabled());

  // The automatic radius is shown without making it manual.
  const double radius = Find<QDoubleSpinBox>("FFTFilterspin")->value();
  // The spin box mirrors the radius the program computed, and showing it must not tick the manual
  // box.
  EXPECT_EQ(radius, st.Controls.FFTFilterspin_Value);
  EXPECT_GE(radius, 2);
  EXPECT_FALSE(Button("ManualFFT")->isChecked());
  EXPECT_FALSE(st.ManualFFTRadius);

  // Both windows open with the feature; the box of the registered frame is marked.
  FFTWindow* fft = window_->aligner()->fftWindow();
  EXPECT_TRUE(Button("ShowFFTbox")->isChecked());
  EXPECT_TRUE(fft->isVisible());
  EXPECT_EQ(fft->windowTitle(), "FFT spectrum 128x128");
  EXPECT_TRUE(fft->HasPicture());
  RegistrationGraphs* graphs = window_->aligner()->graphs();
  EXPECT_TRUE(Button("ShowGraphbox")->isChecked());
  EXPECT_TRUE(graphs->ProfileWindow()->isVisible());
  EXPECT_TRUE(graphs->FramesWindow()->isVisible());
  EXPECT_TRUE(graphs->ProfileChart()->title().startsWith("Frame 0 Quality ="))
      << graphs->ProfileChart()->title().toStdString();
  // The window mark is the box on frame 0, the frame registered last.
  EXPECT_EQ(preview_->Marks().window, QRect(96, 56, 128, 128));

  MoveTo(120, 100);  // the outline still follows the mouse while the feature waits for alignment
  EXPECT_EQ(preview_->Marks().outline, QRect(56, 36, 128, 128));
  EXPECT_TRUE(Screenshot(window_.get(), "align-feature-outline.png"));
  EXPECT_TRUE(Screenshot(fft, "fft-window.png"));
  EXPECT_TRUE(Screenshot(graphs->ProfileWindow(), "registration-profile.png"));
}

TEST_F(AlignControllerTest, ShiftedFramesRegisterToTheirKnownShifts) {
  ClickAt(160, 120);
  // Another source forgets the feature. The lunar field has detail everywhere, so the
  // automatic filter radius keeps enough of the spectrum for whole-pixel accuracy.
  seq_ = MakeSequence(dir_, "lunar");
  // Opening a new source keeps the box size of 128 but drops the feature, its mark and the Align
  // button.
  ASSERT_TRUE(window_->sources()->OpenFiles(seq_.files, false));
  EXPECT_FALSE(state().FeatureChosen);
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());
  EXPECT_TRUE(preview_->Marks().window.isEmpty());
  EXPECT_EQ(session().Geometry.FFTSize, 128);

  // With the warning off, no modal question can interrupt a frame whose match looks weak.
  Button("Misalignwarning")->setChecked(false);
  // Each frame is searched where the feature was chosen, not where the last frame had it.
  Button("Trackobject")->setChecked(false);
  ClickAt(160, 120);
  for (int frame = 1; frame < 4; ++frame) {
    ShowFrame(frame);
    EXPECT_FALSE(preview_->Marks().feature);  // the marks belong to the frame registered before
    const RegisterOutcome outcome = window_->aligner()->RegisterShownFrame();
    ASSERT_EQ(outcome.status, RegisterStatus::Done);
    const AlignEntry& e = session().Tables.Frames[frame].Entries[0];
    // Each whole-pixel shift must equal the maker's truth exactly, not merely come close.
    EXPECT_EQ(e.X, seq_.truth[frame].dx) << "frame " << frame;
    EXPECT_EQ(e.Y, seq_.truth[frame].dy) << "frame " << frame;
    // The feature mark sits at the chosen centre plus the shift; a truth of (3, -2) would put it
    // at (163, 118).
    EXPECT_EQ(preview_->Marks().featureAt,
              QPoint(160 + seq_.truth[frame].dx, 120 + seq_.truth[frame].dy));
  }
  RegistrationGraphs* graphs = window_->aligner()->graphs();
  // Frame 3 was registered last, so the profile chart names it.
  EXPECT_TRUE(graphs->ProfileChart()->title().startsWith("Frame 3 Quality ="));
  EXPECT_TRUE(graphs->FramesWindow()->windowTitle().startsWith(" Average pixel difference :"))
      << graphs->FramesWindow()->windowTitle().toStdString();
  EXPECT_TRUE(Screenshot(window_.get(), "align-registered-frame.png"));
  EXPECT_TRUE(Screenshot(graphs->FramesWindow(), "registration-frames.png"));
}

TEST_F(AlignControllerTest, ManualAlignmentTakesTheNextClickAsTheFeature) {
  ClickAt(160, 120);
  // Turning on manual alignment also switches the lost-feature warning off, as the next check
  // shows.
  Button("Manualalignbox")->click();
  EXPECT_FALSE(Button("Misalignwarning")->isChecked());
  ShowFrame(1);
  // In manual mode registration does not correlate at once; it waits for the user's click on the
  // frame.
  EXPECT_EQ(window_->aligner()->RegisterShownFrame().status, RegisterStatus::WaitingForClick);
  EXPECT_TRUE(state().WaitingForClick);
  const Shift truth = seq_.truth[1];
  // The click at the feature's place on frame 1 becomes that frame's shift.
  ClickAt(160 + truth.dx, 120 + truth.dy);
  EXPECT_FALSE(state().WaitingForClick);
  EXPECT_EQ(session().Tables.Frames[1].Entries[0].X, truth.dx);
  EXPECT_EQ(session().Tables.Frames[1].Entries[0].Y, truth.dy);
  // The click finished the registration; the feature stayed where it was.
  EXPECT_EQ(session().Geometry.AlignCentreX, 160);
  EXPECT_EQ(state().FeatureFrame, 0);

  // A cancelled wait stores nothing and leaves manual alignment.
  ShowFrame(2);
  // Frame 2 waits for a click just as frame 1 did; cancelling instead of clicking leaves its entry
  // at zero.
  ASSERT_EQ(window_->aligner()->RegisterShownFrame().status, RegisterStatus::WaitingForClick);
  EXPECT_EQ(window_->aligner()->CancelClickWait().status, RegisterStatus::Cancelled);
  EXPECT_FALSE(Button("Manualalignbox")->isChecked());
  EXPECT_EQ(session().Tables.Frames[2].Entries[0].X, 0);
}

TEST_F(AlignControllerTest, LostFeaturePromptsAndTheClickRealignsTheFrame) {
  Button("Trackobject")->setChecked(false);
  ClickAt(160, 120);
  ShowFrame(1);
  state().LastPeak = 1e9;  // any peak now looks like a lost feature
  // The answer is armed before registering, since the warning box blocks RegisterShownFrame until
  // it is closed.
  NextMessage message;
  message.AnswerOK();
  EXPECT_EQ(window_->aligner()->RegisterShownFrame().status, RegisterStatus::WaitingForClick);
  // After the warning the frame waits for a click rather than failing.
  EXPECT_EQ(message.title, "Alignment ");
  EXPECT_EQ(message.text.toStdString(), kMisalignText);
  const Shift truth = seq_.truth[1];
  ClickAt(160 + truth.dx + 1, 120 + truth.dy);  // a click a pixel off: the correlation corrects it
  EXPECT_FALSE(state().WaitingForClick);
  EXPECT_EQ(session().Tables.Frames[1].Entries[0].X, truth.dx);
  EXPECT_EQ(session().Tables.Frames[1].Entries[0].Y, truth.dy);
  // The realignment changes only frame 1's entry; the feature centre stays at the first click.
  EXPECT_EQ(session().Geometry.AlignCentreX, 160);
}

TEST_F(AlignControllerTest, ClickTooCloseToTheBorderIsRefused) {
  NextMessage message;
  message.AnswerOK();
  ClickAt(64, 120);  // 64 is not inside the half box
  EXPECT_EQ(message.title, "Alignment warning");
  EXPECT_EQ(message.text, " Choosen feature too close to image border ");
  // A refused click leaves the progress where it was and keeps Align disabled.
  EXPECT_EQ(session().Progress.Status, ProgStatus::Nothing);
  EXPECT_FALSE(state().FeatureChosen);
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());
}

TEST_F(AlignControllerTest, BoxSizeFollowsTheFrameAndTheWheelAsksForANewFeature) {
  Button("FFTsizeGroup_4")->click();  // 512 and 256 do not fit 320 x 240
  // The size falls back to 128, and its button is checked again.
  EXPECT_EQ(session().Geometry.FFTSize, 128);
  EXPECT_TRUE(Button("FFTsizeGroup_2")->isChecked());

  ClickAt(160, 120);
  // Armed before the wheel event, since the box about the changed area is modal.
  NextMessage message;
  message.AnswerOK();
  // One notch down, an angle delta of -120, sent to the window halves the box from 128 to 64.
  QWheelEvent down(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(window_.get(), &down);
  EXPECT_EQ(message.title, "Alignment");
  EXPECT_EQ(message.text, " Changed alignment area: Please choose the alignment feature");
  // A new size drops the feature, so Align is disabled and the FFT window is retitled for 64.
  EXPECT_EQ(session().Geometry.FFTSize, 64);
  EXPECT_TRUE(Button("FFTsizeGroup_1")->isChecked());
  EXPECT_FALSE(state().FeatureChosen);
  EXPECT_FALSE(Button("Alignbutton")->isEnabled());
  EXPECT_EQ(window_->aligner()->fftWindow()->windowTitle(), "FFT spectrum 64x64");
  // Registration refuses to run while no feature is chosen.
  EXPECT_EQ(window_->aligner()->RegisterShownFrame().status, RegisterStatus::NotReady);
}

TEST_F(AlignControllerTest, EstimatorChoiceShowsItsStatusAndTheBand) {
  auto* combo = Find<QComboBox>("QualityMethodCombo");
  RegistrationGraphs* graphs = window_->aligner()->graphs();
  // Index 0 is the classic estimator, which the status panel names.
  combo->setCurrentIndex(0);
  EXPECT_EQ(Find<QLabel>("Panel2")->text(), "Current Filter: Classic");
  ClickAt(160, 120);
  // The band was set from the reference and is still automatic.
  EXPECT_TRUE(Button("Autofilter")->isChecked());
  const int start = Find<QSpinBox>("QualityFilter")->value();
  const int width = Find<QSpinBox>("QualFilterDX")->value();
  EXPECT_EQ(start, window_->settings().QualityFilter_Value);
  EXPECT_TRUE(graphs->BandVisible());
  EXPECT_TRUE(graphs->ProfileChart()->title().startsWith("Frame 0 Quality =0."))
      << graphs->ProfileChart()->title().toStdString();
  // The chart draws the band starting one below the spin box's value: a start of 5 with width 10
  // would shade 4 to 14.
  EXPECT_EQ(graphs->BandRange(), std::make_pair(start - 1.0, start - 1.0 + width));
  EXPECT_TRUE(Screenshot(graphs->ProfileWindow(), "registration-profile-band.png"));

  // The gradient estimator, at index 4, has no band on the chart.
  combo->setCurrentIndex(4);
  EXPECT_EQ(Find<QLabel>("Panel2")->text(), "Current Filter: Gradient");
  EXPECT_FALSE(graphs->BandVisible());

  // A change the user makes on the spin box makes the band manual.
  combo->setCurrentIndex(0);
  // A key press is a user edit, unlike a value set by the program, so it turns the automatic band
  // off and reaches the settings.
  QTest::keyClick(Find<QSpinBox>("QualityFilter"), Qt::Key_Up);
  EXPECT_FALSE(Button("Autofilter")->isChecked());
  EXPECT_TRUE(state().ManualQualityBand);
  EXPECT_EQ(window_->settings().QualityFilter_Value, Find<QSpinBox>("QualityFilter")->value());
}

TEST_F(AlignControllerTest, UserEditOfTheFilterRadiusIsManualAndRebuildsTheReference) {
  ClickAt(160, 120);
  auto* spin = Find<QDoubleSpinBox>("FFTFilterspin");
  const int cellsBefore = NonZero(state().RefSpectrumRe);
  const double before = spin->value();
  // Each Up press adds 1 to the radius, which stops at 80: from 12 it reaches 22, from 75 only 80.
  for (int i = 0; i < 10; ++i) QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_DOUBLE_EQ(spin->value(), std::min(80.0, before + 10));
  EXPECT_TRUE(Button("ManualFFT")->isChecked());
  EXPECT_TRUE(state().ManualFFTRadius);
  EXPECT_GT(NonZero(state().RefSpectrumRe), cellsBefore);  // a wider filter passes more cells
}

TEST_F(AlignControllerTest, WindowsFollowTheirCheckBoxesAndClosingUnchecksThem) {
  ClickAt(160, 120);
  FFTWindow* fft = window_->aligner()->fftWindow();
  RegistrationGraphs* graphs = window_->aligner()->graphs();
  // Each click on the check box toggles the FFT window.
  Button("ShowFFTbox")->click();
  EXPECT_FALSE(fft->isVisible());
  Button("ShowFFTbox")->click();
  EXPECT_TRUE(fft->isVisible());
  // Closing the window by itself unchecks the box, both on the widget and in the stored control
  // state.
  fft->close();
  EXPECT_FALSE(Button("ShowFFTbox")->isChecked());
  EXPECT_FALSE(state().Controls.ShowFFTbox_Checked);

  Button("ShowGraphbox")->click();
  EXPECT_FALSE(graphs->ProfileWindow()->isVisible());
  EXPECT_FALSE(graphs->FramesWindow()->isVisible());
  Button("ShowGraphbox")->click();
  EXPECT_TRUE(graphs->FramesWindow()->isVisible());
  // The profile and frames windows go together: closing the profile hides the frames window too
  // and unchecks the box.
  graphs->ProfileWindow()->close();
  EXPECT_FALSE(Button("ShowGraphbox")->isChecked());
  EXPECT_FALSE(graphs->FramesWindow()->isVisible());
}

TEST_F(AlignControllerTest, ZoomWindowShowsTheDoubledSurroundingsOfTheCursor) {
  auto* zoom = Find<QLabel>("Zoomwindow");
  // The zoom window shows the area around the cursor at twice its size, 128 frame pixels across
  // drawn as 256.
  Button("Previewzoom")->click();
  EXPECT_TRUE(zoom->isVisible());
  MoveTo(130, 100);
  const QImage shown = zoom->pixmap().toImage();
  ASSERT_EQ(shown.size(), QSize(256, 256));
  // Pixel (130 + 10, 100 - 20) of the frame lies at (128 + 20, 128 - 40) of the zoom.
  const uint8_t* frame = session().Frame.WorkingBitmap.Row(80) + 3 * 140;
  EXPECT_EQ(qGreen(shown.pixel(148, 88)), frame[1]);
  EXPECT_TRUE(Screenshot(zoom, "zoom-window.png"));
  Button("Previewzoom")->click();
  EXPECT_FALSE(zoom->isVisible());
}

TEST_F(AlignControllerTest, DraggedRectangleLargerThanTheFrameAllowsFallsBackAndIsCentred) {
  // Freebox lets the box be dragged out as a rectangle instead of placed by a click.
  Button("Freebox")->click();
  NextMessage message;
  message.AnswerOK();
  // The press starts the rubber band, and moving the mouse stretches it from the press point to
  // the cursor.
  QTest::mousePress(preview_, Qt::LeftButton, {}, preview_->ToWidget(QPoint(10, 70)));
  MoveTo(200, 150);
  EXPECT_EQ(preview_->Marks().rubberBand, QRect(QPoint(10, 70), QPoint(200, 150)));
  EXPECT_TRUE(Screenshot(window_.get(), "align-freebox-drag.png"));
  // Released at (310, 170), the rectangle spans 300 pixels across, which is refused. The box falls
  // back to 128, centred on the frame at 320 / 2 = 160 and 240 / 2 = 120.
  QTest::mouseRelease(preview_, Qt::LeftButton, {}, preview_->ToWidget(QPoint(310, 170)));
  EXPECT_EQ(message.title, "Alignment box problem");
  EXPECT_EQ(message.text, "Box larger then maximum available size");
  EXPECT_EQ(session().Geometry.FFTSize, 128);
  EXPECT_EQ(session().Geometry.AlignCentreX, 160);
  EXPECT_EQ(session().Geometry.AlignCentreY, 120);
  EXPECT_EQ(session().Progress.Status, ProgStatus::FeatureChosen);
  // The drag mode ends after one rectangle, and the rubber band is cleared.
  EXPECT_FALSE(Button("Freebox")->isChecked());
  EXPECT_TRUE(preview_->Marks().rubberBand.isEmpty());
}

}  // namespace
}  // namespace kalvinor
