// SPDX-License-Identifier: GPL-3.0-or-later
// The Stack page and the Optimize page's chain buttons through the real window: a SER sequence
// aligned and limited from the Align page, then stacked, chained and made into a reference.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "align/prefilter.h"
#include "app_test_support.h"
#include "app/chain_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "app/stack_controller.h"
#include "app/stack_graph.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "stack/stack_selection.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

class StackControllerTest : public WindowTest {
 protected:
  void SetUp() override {
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenAlignedWindow(
        dir_, "--frames 30 --size 320x240 --blur-max 1.5 --noise 6 --seed 5", QPoint(160, 120));
    ASSERT_TRUE(window_);
    ASSERT_EQ(window_->CurrentPage(), kOptimizePage);
    ASSERT_GE(window_->bench().ranking.SliderMaximum, 10);
  }

  StackController* stacker() { return window_->stacker(); }
  int Kept() { return window_->bench().ranking.SliderMaximum; }
  void OpenStackPage() {
    window_->TabpagesChange(kStackPage);
    ASSERT_EQ(window_->CurrentPage(), kStackPage);
  }
};

TEST_F(StackControllerTest, StackButtonShowsTheStackAndTheCutsMoveLabelsAndGraph) {
  Button("Optimizebutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Optimized);
  OpenStackPage();
  ASSERT_TRUE(Button("Stackbutton")->isEnabled());
  auto* slider = Find<QSlider>("StackSlider");
  EXPECT_EQ(slider->maximum(), Kept());
  EXPECT_EQ(slider->value(), Kept());

  auto* view = Find<ImageView>("Stackimage");
  QSignalSpy shown(view, &ImageView::BitmapChanged);
  Button("Stackbutton")->click();
  EXPECT_EQ(session().Progress.Status, ProgStatus::Stacked);
  EXPECT_EQ(session().Stack.Stackimage.Width(), 320);
  EXPECT_EQ(session().Stack.Stackimage.Height(), 240);
  EXPECT_GE(shown.count(), 1);
  const int listed = static_cast<int>(BuildStackList(session(), Kept(), 1000).size());
  EXPECT_EQ(Find<QLabel>("Panel3")->text().toStdString(),
            "Stack size (n=" + std::to_string(listed) + ") - (320x240)");
  EXPECT_TRUE(Button("Stackbutton")->isEnabled());  // the page is usable again
  EXPECT_TRUE(Button("Alignbutton")->isEnabled());
  EXPECT_FALSE(Find<QLabel>("Stacklabel")->isVisible());
  // The stacked planet is brighter in the middle than in the corner.
  const Bitmap24& stacked = session().Stack.Stackimage;
  EXPECT_GT(stacked.Row(120)[3 * 160 + 1], stacked.Row(2)[3 * 2 + 1]);

  // One graph point per kept rank; the markers sit on the cuts.
  StackGraph* graph = stacker()->graph();
  EXPECT_EQ(graph->Quality()->count(), Kept() + 1);
  EXPECT_EQ(graph->Difference()->count(), Kept() + 1);
  EXPECT_EQ(graph->QualityMarkerX(), Kept());
  EXPECT_EQ(Find<QLabel>("RxLabel5")->text(), "Срез качества (красн лин) ( % 100)");

  // The labels, the status text and the markers follow both cuts.
  struct Case {
    int rank, cut;
  } cases[] = {{Kept() / 2, 1000}, {Kept() / 2, 500}, {3, 0}, {Kept(), 1001}};
  auto* cut = Find<QSlider>("differencecutslider");
  for (const Case& c : cases) {
    slider->setValue(c.rank);
    cut->setValue(c.cut);
    const StackSliderInfo info = StackSliderChange(session(), window_->stackOptions(), false);
    EXPECT_EQ(Find<QLabel>("RxLabel5")->text().toStdString(), info.qualityLabel) << c.rank;
    EXPECT_EQ(Find<QLabel>("RxLabel4")->text().toStdString(), info.differenceLabel) << c.cut;
    EXPECT_NE(info.differenceLabel.find("( % " + std::to_string((c.cut + 5) / 10) + ")"),
              std::string::npos)
        << info.differenceLabel;
    EXPECT_EQ(Find<QLabel>("Panel3")->text().toStdString(), info.statusText);
    EXPECT_EQ(graph->QualityMarkerX(), c.rank);
    // Above 1000 the limit may pass the top of the axis, where the marker then stays.
    const double limit = StackDifferenceLimit(session(), c.rank, c.cut);
    if (c.cut <= 1000)
      EXPECT_NEAR(graph->DifferenceMarkerY(), limit, 1e-3);
    else
      EXPECT_LE(graph->DifferenceMarkerY(), limit);
  }

  // A stack of the upper half takes exactly the frames the cuts let through.
  slider->setValue(Kept() / 2);
  cut->setValue(1000);
  Button("Stackbutton")->click();
  const int half = static_cast<int>(BuildStackList(session(), Kept() / 2, 1000).size());
  EXPECT_EQ(Find<QLabel>("Panel3")->text().toStdString(),
            "Stack size (n=" + std::to_string(half) + ") - (320x240)");
  EXPECT_EQ(window_->stackOptions().StackSlider_Tag, Kept() / 2);

  Button("Showstackgraph")->click();
  EXPECT_TRUE(graph->Window()->isVisible());
  EXPECT_TRUE(Screenshot(window_.get(), "stack-page.png"));
  EXPECT_TRUE(Screenshot(graph->Window(), "stack-graph.png"));
  graph->Window()->close();
  EXPECT_FALSE(Button("Showstackgraph")->isChecked());
}

TEST_F(StackControllerTest, KeepAutomaticChoosesTheCountMovesTheCutAndShowsTheCandidates) {
  Button("Optimizebutton")->click();
  OpenStackPage();
  Button("Keepautomatic")->click();
  Button("Showstackgraph")->click();
  Button("Stackbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  const StackSizeChoice& choice = window_->bench().stack.AutoSize;
  ASSERT_GE(choice.counts.size(), 3u);
  ASSERT_GE(choice.chosen, 0);
  const std::string status = Find<QLabel>("Panel3")->text().toStdString();
  EXPECT_EQ(
      status.rfind("Stack size: automatic, " + std::to_string(choice.Chosen()) + " frames (2: ", 0),
      0u)
      << status;
  // The quality cut sits on the last rank of the count chosen, and the stack took that many.
  auto* slider = Find<QSlider>("StackSlider");
  EXPECT_EQ(slider->value(), window_->bench().stack.StackSlider_Value);
  EXPECT_EQ(static_cast<int>(BuildStackList(session(), slider->value(), 1000).size()),
            choice.Chosen());
  // One labelled dot per count tried on the graph.
  StackGraph* graph = stacker()->graph();
  ASSERT_EQ(graph->SizeDots().size(), choice.counts.size());
  for (size_t i = 0; i < choice.counts.size(); ++i)
    EXPECT_TRUE(graph->SizeDots()[i]->pointLabelsFormat().startsWith(
        QString::number(choice.counts[i]) + ": "));
  EXPECT_TRUE(Screenshot(graph->Window(), "stack-graph-automatic.png"));
  EXPECT_TRUE(Screenshot(window_.get(), "stack-page-automatic.png"));
}

TEST_F(StackControllerTest, SubPixelBoxStartsOnAndTheStackReadsIt) {
  Button("Optimizebutton")->click();
  OpenStackPage();
  ASSERT_TRUE(Button("Subpixel")->isChecked());
  EXPECT_TRUE(Screenshot(window_.get(), "stack-subpixel.png"));
  // The fixture's frames move by whole pixels; half a pixel more must show in the stack.
  for (int f = 0; f < session().Source.FrameCount; ++f)
    session().Tables.Frames[f].Entries[0].XF = 0.5f;
  Button("Stackbutton")->click();
  const std::vector<float> subPixel(session().Stack.StackSum[1].Row(0),
                                    session().Stack.StackSum[1].Row(0) + 320 * 240);
  Button("Subpixel")->setChecked(false);
  Button("Stackbutton")->click();
  EXPECT_FALSE(window_->settings().Subpixel_Checked);
  const std::vector<float> whole(session().Stack.StackSum[1].Row(0),
                                 session().Stack.StackSum[1].Row(0) + 320 * 240);
  EXPECT_NE(subPixel, whole);
}

TEST_F(StackControllerTest, ChainButtonOptimisesStacksAndOpensTheWaveletsPage) {
  EXPECT_EQ(Button("Optimizeandstackbutton")->text(), "Коррекц &&\nСложение");
  ASSERT_TRUE(Button("Optimizeandstackbutton")->isEnabled());
  Button("Optimizeandstackbutton")->click();
  EXPECT_EQ(session().Progress.PageLimit, kAboutPage);
  EXPECT_EQ(session().Progress.Status, ProgStatus::Stacked);
  EXPECT_EQ(window_->CurrentPage(), kWaveletsPage);
  EXPECT_EQ(session().Wavelets.ProcessImage.Width(), 320);
  EXPECT_EQ(window_->stackOptions().StackSlider_Tag, Kept());
  EXPECT_TRUE(Button("Optimizeandstackbutton")->isEnabled());
  EXPECT_TRUE(Button("Restartalign")->isEnabled());
  EXPECT_EQ(stacker()->graph()->Quality()->count(), Kept() + 1);
}

TEST_F(StackControllerTest, ReferenceWaitsForContinueAndContinueInstallsIt) {
  Find<QSpinBox>("Refframes")->setValue(10);
  NextMessage message;
  message.Answer("OK");
  Button("Referbutton")->click();
  EXPECT_EQ(message.title, "Reference frame");
  ASSERT_TRUE(stacker()->chain()->Waiting());
  EXPECT_FALSE(Button("Continuebutton")->isHidden());
  EXPECT_EQ(window_->CurrentPage(), kWaveletsPage);
  // Only the processing tools, Continue and Cancel stay usable while the reference waits.
  for (const char* name : {"Alignbutton", "Optimizebutton", "Optimizeandstackbutton", "Referbutton",
                           "Stackbutton", "Setlimitbutton"})
    EXPECT_FALSE(Button(name)->isEnabled()) << name;
  EXPECT_TRUE(Button("Continuebutton")->isEnabled());
  EXPECT_TRUE(Find<QSlider>("Layer1slider")->isEnabled());
  EXPECT_FALSE(window_->bench().optimizerState.ReferenceMade);
  // The reference is the stack of the ten best frames; the sliders reach every kept rank again.
  EXPECT_EQ(window_->stackOptions().StackSlider_Tag, 9);
  EXPECT_EQ(Find<QSlider>("StackSlider")->maximum(), Kept());
  EXPECT_EQ(Find<QSlider>("differencecutslider")->value(), 1001);

  window_->TabpagesChange(kOptimizePage);
  EXPECT_TRUE(Screenshot(window_.get(), "optimize-reference-wait.png"));
  Button("Continuebutton")->click();
  EXPECT_TRUE(window_->bench().optimizerState.ReferenceMade);
  EXPECT_FALSE(stacker()->chain()->Waiting());
  EXPECT_TRUE(Button("Continuebutton")->isHidden());
  EXPECT_EQ(window_->CurrentPage(), kOptimizePage);
  for (const char* name :
       {"Alignbutton", "Optimizebutton", "Optimizeandstackbutton", "Referbutton"})
    EXPECT_TRUE(Button(name)->isEnabled()) << name;
}

TEST_F(StackControllerTest, CancelDuringTheReferenceWaitRestoresTheSettings) {
  Button("CreateRefMessage")->setChecked(false);  // no question before the wait
  OpenStackPage();
  Button("Expandstack")->click();
  Button("Histostretch")->setChecked(true);
  window_->TabpagesChange(kOptimizePage);
  Button("Referbutton")->click();
  ASSERT_TRUE(stacker()->chain()->Waiting());
  EXPECT_FALSE(window_->stackOptions().Expandstack_Checked);
  EXPECT_FALSE(window_->settings().Histostretch_Checked);

  NextMessage question;
  question.Answer("Yes");
  Find<QAction>("Cancelbutton")->trigger();
  EXPECT_FALSE(stacker()->chain()->Waiting());
  EXPECT_FALSE(session().Run.CancelRequested);
  EXPECT_TRUE(window_->stackOptions().Expandstack_Checked);
  EXPECT_TRUE(window_->settings().Histostretch_Checked);
  EXPECT_TRUE(Button("Expandstack")->isChecked());
  EXPECT_FALSE(window_->bench().optimizerState.ReferenceMade);
  EXPECT_TRUE(Button("Continuebutton")->isHidden());
  EXPECT_TRUE(Button("Alignbutton")->isEnabled());
  EXPECT_TRUE(Button("Referbutton")->isEnabled());
}

TEST_F(StackControllerTest, CancelledStackLeavesThePreviousResultAndFreesThePage) {
  OpenStackPage();
  Button("Stackbutton")->click();
  ASSERT_EQ(session().Progress.Status, ProgStatus::Stacked);
  const Bitmap24 before = session().Stack.Stackimage;
  const QString status = Find<QLabel>("Panel3")->text();

  // The first time the stack loop lets the window work, the user cancels.
  QTimer::singleShot(0, [this] { session().Run.CancelRequested = true; });
  Find<QSlider>("StackSlider")->setValue(Kept() / 2);
  Button("Stackbutton")->click();
  EXPECT_FALSE(session().Run.CancelRequested);
  EXPECT_FALSE(session().Run.StackingActive);
  EXPECT_EQ(window_->stackOptions().StackSlider_Tag, Kept());  // still the first stack's list
  ASSERT_EQ(session().Stack.Stackimage.Width(), before.Width());
  for (int y = 0; y < before.Height(); y += 17)
    EXPECT_TRUE(std::equal(before.Row(y), before.Row(y) + 3 * before.Width(),
                           session().Stack.Stackimage.Row(y)))
        << y;
  EXPECT_FALSE(Find<QLabel>("Stacklabel")->isVisible());
  EXPECT_TRUE(Button("Stackbutton")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("Tabpages")->isEnabled());
}

TEST_F(StackControllerTest, XYoutputIsWrittenWithOneLinePerFrame) {
  const std::string path = dir_.File("XYoutput.csv");
  EXPECT_TRUE(Ok(stacker()->SaveXYdataToPath(path)));
  std::ifstream csv(path, std::ios::binary);
  std::string line;
  int lines = 0;
  while (std::getline(csv, line)) {
    EXPECT_EQ(line.rfind("frame ," + std::to_string(lines) + ", qual ,", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), "  \r");
    ++lines;
  }
  EXPECT_EQ(lines, session().Source.FrameCount);

  // A folder that does not exist: the user is told, nothing is written.
  NextMessage message;
  message.Answer("OK");
  EXPECT_FALSE(Ok(stacker()->SaveXYdataToPath(dir_.File("missing/XYoutput.csv"))));
  EXPECT_EQ(message.title, "XYoutput");
}

// The nine weights of the Optimize page (names as the page has them) and of the Stack page.
const std::array<const char*, 9> kOptimizeWeights = {"Prefilter11", "Prefilter12", "prefilter13",
                                                     "prefilter21", "prefilter22", "prefilter23",
                                                     "prefilter31", "prefilter32", "prefilter33"};
const std::array<const char*, 9> kStackWeights = {
    "Stackfilter11", "Stackfilter12", "Stackfilter13", "Stackfilter21", "Stackfilter22",
    "Stackfilter23", "Stackfilter31", "Stackfilter32", "Stackfilter33"};

TEST_F(StackControllerTest, OnePrefilterKernelIsTheOneTakenLastOnEitherPage) {
  const PrefilterKernel& kernel = window_->bench().settings.Prefilter;
  auto weightsShown = [this](const std::array<const char*, 9>& names) {
    std::array<int, 9> weights;
    for (int i = 0; i < 9; ++i) weights[i] = Find<QSpinBox>(names[i])->value();
    return weights;
  };
  const auto& presets = PrefilterPresets();
  // The Optimize page: the list's next preset (Sobel) by keyboard fills the weights and is taken,
  // its divisor 1 since the weights cancel out.
  auto* optimizePresets = Find<QComboBox>("Filtertype");
  QTest::keyClick(optimizePresets, Qt::Key_Down);
  EXPECT_EQ(weightsShown(kOptimizeWeights), presets[1].weights);
  EXPECT_EQ(kernel.weights, presets[1].weights);
  EXPECT_EQ(kernel.divisor, 1);
  EXPECT_TRUE(Screenshot(Find<QWidget>("Prefilterlabel"), "optimize_prefilter.png"));

  // The Stack page opens on the kernel in force, and what it takes replaces it.
  OpenStackPage();
  EXPECT_EQ(weightsShown(kStackWeights), presets[1].weights);
  auto* stackPresets = Find<QComboBox>("Stackfiltermethod");
  stackPresets->setCurrentIndex(5);
  QTest::keyClick(stackPresets, Qt::Key_Down);  // laplace
  EXPECT_EQ(kernel.weights, presets[6].weights);
  Button("Stackfilterresetbutton")->click();
  EXPECT_EQ(kernel.divisor, 9);
  Find<QSpinBox>("Stackfilter22")->setValue(5);
  EXPECT_EQ(kernel.divisor, 9);  // a weight counts once it is taken
  Button("Stackfiltersetbutton")->click();
  EXPECT_EQ(kernel.divisor, 13);
  Button("Stackfilterset")->click();
  EXPECT_TRUE(window_->stackOptions().Stackfilterset_Checked);

  // Back on the Optimize page: its weights show the Stack page's kernel; switching the filter on
  // takes the weights as they stand, and an optimizer run keeps that kernel.
  window_->TabpagesChange(kOptimizePage);
  EXPECT_EQ(Find<QSpinBox>("prefilter22")->value(), 5);
  Button("Resetprefilter")->click();
  EXPECT_EQ(kernel.divisor, 9);
  Find<QSpinBox>("prefilter13")->setValue(-3);
  Button("Filteralignment")->click();
  const std::array<int, 9> taken{1, 1, -3, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(kernel.weights, taken);
  EXPECT_EQ(kernel.divisor, 5);
  Button("Optimizebutton")->click();
  EXPECT_EQ(kernel.weights, taken);
  EXPECT_EQ(session().Progress.Status, ProgStatus::Optimized);
}

}  // namespace
}  // namespace kalvinor
