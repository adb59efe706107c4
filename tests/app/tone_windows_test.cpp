// SPDX-License-Identifier: GPL-3.0-or-later
// The Wavelets page's tool windows through the real window: contrast and brightness levels, the
// histogram stretch, the gamma curve, tone mapping and the wavelet filter on a stacked sample.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include "app/curve_editor.h"
#include "app/filter_window.h"
#include "app/gamma_window.h"
#include "app/histogram_chart.h"
#include "app/range_slider.h"
#include "app/wavelets_controller.h"
#include "app_test_support.h"
#include "chain/processing_chain.h"
#include "enhance/tone_tables.h"

namespace kalvinor {
namespace {

// Presses at `from`, moves to `to` with the button held, releases there.
void Drag(QWidget* widget, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = {}) {
  // Each event carries the point both in widget and in global coordinates, and the button and
  // modifiers given to Drag, so the widget sees what a real press would give it.
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
  };
  // The press and both moves report the button as held, while the release reports Qt::NoButton, as
  // Qt does once the button is up; passing the same point twice still sends two moves before the
  // release.
  send(QEvent::MouseButtonPress, from, button);
  send(QEvent::MouseMove, (from + to) / 2, button);
  send(QEvent::MouseMove, to, button);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Reads byte 1 of each three-byte pixel through Row(y), so any row padding is skipped; for two
// pixels with green 10 and 30 the result is 20.
double MeanGreen(const Bitmap24& bitmap) {
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) sum += bitmap.Row(y)[x * 3 + 1];
  return sum / (double(bitmap.Width()) * bitmap.Height());
}

// A 12-frame mono SER of 192 x 160, stacked and shown processed on the Wavelets page.
class ToneWindowsTest : public WindowTest {
 protected:
  void SetUp() override {
    // Stored settings are removed before the window opens, so each test starts from the window's
    // defaults.
    QDir(QString::fromStdString(ConfigDir())).removeRecursively();
    window_ = OpenAlignedWindow(
        dir_, "--frames 12 --size 192x160 --blur-max 1.5 --noise 6 --seed 5", QPoint(96, 80));
    ASSERT_TRUE(window_);
    // The stack and the processing run through the chain first and must complete, so that clicking
    // Processbutton on the Wavelets page leaves a rendered image in shown().
    ChainParts parts = window_->parts();
    ASSERT_EQ(StackAndProcess(parts), ChainStatus::Completed);
    window_->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);
    Find<QAbstractButton>("Processbutton")->click();
  }

  // Both helpers return references into live state, so every read after a click sees the newest
  // tables and render.
  RenderTools& tools() { return window_->bench().wavelets.Tools; }
  const Bitmap24& shown() { return session().Wavelets.ProcessImage; }
};

TEST_F(ToneWindowsTest, LevelSpinsDriveContrastAndBrightness) {
  auto* contrast = Find<QSlider>("ContrastSlider");
  auto* brightness = Find<QSlider>("BrightnessSlider");
  auto* contrastLevel = Find<QSpinBox>("Contrastlevel");
  auto* brightnessLevel = Find<QSpinBox>("Brightnesslevel");
  EXPECT_EQ(contrastLevel->value(), 100);
  const double before = MeanGreen(shown());
  // The contrast slider is 2.5 times the level: 150 gives 375, and 500 gives back 200. The
  // brightness slider is 4 times the level: -10 gives -40, and 100 gives back 25.
  contrastLevel->setValue(150);
  EXPECT_EQ(contrast->value(), 375);
  EXPECT_GT(MeanGreen(shown()), before + 10);
  brightnessLevel->setValue(-10);
  EXPECT_EQ(brightness->value(), -40);
  contrast->setValue(500);
  EXPECT_EQ(contrastLevel->value(), 200);
  brightness->setValue(100);
  EXPECT_EQ(brightnessLevel->value(), 25);
  // The reset puts both sliders and both spins back at neutral, and the render must match the one
  // before the first change.
  Find<QAbstractButton>("Contrastreset")->click();
  EXPECT_EQ(contrast->value(), 250);
  EXPECT_EQ(brightness->value(), 0);
  EXPECT_EQ(contrastLevel->value(), 100);
  EXPECT_EQ(brightnessLevel->value(), 0);
  EXPECT_NEAR(MeanGreen(shown()), before, 0.01);
}

TEST_F(ToneWindowsTest, ArrowKeysMoveContrastAndBrightnessAndRenderADragOnRelease) {
  auto* contrast = Find<QSlider>("ContrastSlider");
  auto* brightness = Find<QSlider>("BrightnessSlider");
  const double before = MeanGreen(shown());
  // Each key continues from the value the previous key left, so the expected values are
  // cumulative: a plain Right or Left moves a slider by 10 and Ctrl makes it move by 1.
  struct Key {
    QSlider* slider;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int value;
  } const keys[] = {{contrast, Qt::Key_Right, {}, 260},
                    {contrast, Qt::Key_Right, Qt::ControlModifier, 261},
                    {contrast, Qt::Key_Left, Qt::ControlModifier, 260},
                    {brightness, Qt::Key_Right, {}, 10},
                    {brightness, Qt::Key_Left, {}, 0},
                    {brightness, Qt::Key_Left, {}, -10}};
  for (const Key& k : keys) {
    k.slider->setFocus();
    QTest::keyClick(k.slider, k.key, k.modifiers);
    EXPECT_EQ(k.slider->value(), k.value) << k.slider->objectName().toStdString();
  }
  // 260 / 2.5 gives contrast level 104, and -10 / 4 gives brightness level -2.5.
  EXPECT_EQ(Find<QSpinBox>("Contrastlevel")->value(), 104);
  EXPECT_EQ(Find<QSpinBox>("Brightnesslevel")->value(), -2);  // -2.5 to even
  // Each key rendered at once: contrast 1.04 and brightness -2.5 levels on the stack view.
  const double keyed = MeanGreen(shown());
  EXPECT_NE(keyed, before);
  // The stored control value follows the slider after keys, without any drag or release.
  EXPECT_EQ(window_->bench().waveletControls.ContrastSlider, 260);

  // A drag shows its level as it goes and renders when it is let go.
  contrast->setSliderDown(true);
  // While the slider is held down, the spin follows at once (500 / 2.5 = 200) but the image stays
  // exactly as it was; it renders only when setSliderDown(false) lets it go.
  contrast->setValue(500);
  EXPECT_EQ(Find<QSpinBox>("Contrastlevel")->value(), 200);
  EXPECT_EQ(MeanGreen(shown()), keyed);
  contrast->setSliderDown(false);
  EXPECT_GT(MeanGreen(shown()), keyed + 10);
}

TEST_F(ToneWindowsTest, OpeningASourceResetsTheToolsUnlessHeld) {
  // Every tool is moved away from its default before the source is opened again: gamma 2, contrast
  // level 150, layer 2 at 30, a stretch of 40 to 200 that is applied, and red balance 0.8.
  Find<QDoubleSpinBox>("Gamma1spin")->setValue(2);
  Find<QSpinBox>("Contrastlevel")->setValue(150);
  window_->findChild<QSlider*>("Layer2slider")->setValue(30);
  Find<QAbstractButton>("Histogramspeedbutton")->click();
  Find<QSpinBox>("LovalSpin")->setValue(40);
  Find<QSpinBox>("Hivalspin")->setValue(200);
  Find<QAbstractButton>("stretchbutton")->click();
  ASSERT_EQ(tools().Stretch.StretchLow, 40);
  Find<QDoubleSpinBox>("Rbalance")->setValue(0.8);
  const QStringList source{QString::fromStdString(dir_.File("ser/sequence.ser"))};

  // Held: only the stretch starts again.
  Find<QAbstractButton>("HoldWavelets")->setChecked(true);
  Find<QAbstractButton>("HoldContrastBrightness")->setChecked(true);
  ASSERT_TRUE(window_->sources()->OpenFiles(source, false));
  EXPECT_EQ(Find<QDoubleSpinBox>("Gamma1spin")->value(), 2);
  // The gamma table entry keeps the value the gamma-2 power law gave it, so the held table was not
  // rebuilt.
  EXPECT_NEAR(tools().GammaTable[7500], 0.5, 1e-5);
  EXPECT_EQ(Find<QSlider>("ContrastSlider")->value(), 375);
  EXPECT_EQ(window_->findChild<QSlider*>("Layer2slider")->value(), 30);
  // The stretch, its spins and the red balance, both in the spin and in the session weights, start
  // again even while the hold boxes are checked.
  EXPECT_EQ(tools().Stretch.StretchLow, 0);
  EXPECT_EQ(tools().Stretch.StretchHigh, 255);
  EXPECT_EQ(Find<QSpinBox>("LovalSpin")->value(), 0);
  EXPECT_EQ(Find<QSpinBox>("Hivalspin")->value(), 255);
  EXPECT_EQ(Find<QDoubleSpinBox>("Rbalance")->value(), 1);
  EXPECT_EQ(session().Weights.BalanceR, 1);

  // Not held: gamma, contrast and the layer weights too.
  Find<QAbstractButton>("HoldWavelets")->setChecked(false);
  Find<QAbstractButton>("HoldContrastBrightness")->setChecked(false);
  ASSERT_TRUE(window_->sources()->OpenFiles(source, false));
  EXPECT_EQ(Find<QDoubleSpinBox>("Gamma1spin")->value(), 1);
  // Without the holds, the gamma table is rebuilt as the plain power law of gamma 1, and contrast
  // goes back to slider 250, level 100.
  EXPECT_EQ(tools().GammaTable, PowerGammaTable(1));
  EXPECT_EQ(Find<QSlider>("ContrastSlider")->value(), 250);
  EXPECT_EQ(Find<QSpinBox>("Contrastlevel")->value(), 100);
  EXPECT_EQ(window_->findChild<QSlider*>("Layer2slider")->value(), 10);
  // The second layer slider is entry 1 of the stored layer array.
  EXPECT_EQ(window_->bench().waveletControls.Layerslider[1], 10);
}

TEST_F(ToneWindowsTest, HistogramWindowStretchesTheRender) {
  Find<QAbstractButton>("Histogramspeedbutton")->click();
  QWidget* histo = Find<QWidget>("HistoWindow");
  ASSERT_TRUE(histo->isVisible());
  auto* chart = Find<HistogramChart>("Chart4");
  EXPECT_GT(chart->PeakBin(), 0);
  auto* slider = Find<RangeSlider>("mkRangeSlider1");
  const int y = slider->height() / 2;
  // The range slider runs from 0 to 1024 for levels 0 to 255: dragging the low handle to 256 gives
  // 256 × 255 / 1024 = 63.75, and the high handle to 768 gives 191.25.
  Drag(slider, QPointF(slider->ToWidget(0), y), QPointF(slider->ToWidget(256), y));
  Drag(slider, QPointF(slider->ToWidget(1024), y), QPointF(slider->ToWidget(768), y));
  EXPECT_NEAR(tools().Stretch.StretchLow, 63.75, 0.5);
  EXPECT_NEAR(tools().Stretch.StretchHigh, 191.25, 0.5);
  // The label rounds 63.75 to 64, while the high spin shows 191.
  EXPECT_EQ(Find<QLabel>("Label4")->text(), "  lo: 64");
  EXPECT_EQ(Find<QSpinBox>("Hivalspin")->value(), 191);

  const double before = MeanGreen(shown());
  // Applying the stretch changes the render and puts both handles back at the ends of the slider.
  Find<QAbstractButton>("stretchbutton")->click();
  EXPECT_EQ(slider->MinPosition(), 0);
  EXPECT_EQ(slider->MaxPosition(), 1024);
  EXPECT_NE(MeanGreen(shown()), before);
  Find<QAbstractButton>("Log")->click();
  Find<QAbstractButton>("Showpeak")->click();
  EXPECT_TRUE(Screenshot(histo, "histogram_window.png"));
  EXPECT_TRUE(Screenshot(window_.get(), "wavelets_stretched.png"));

  // The reset restores the full 0 to 255 range, and the render returns to the one before the
  // stretch.
  Find<QAbstractButton>("Historeset")->click();
  EXPECT_EQ(tools().Stretch.StretchLow, 0);
  EXPECT_EQ(tools().Stretch.StretchHigh, 255);
  EXPECT_NEAR(MeanGreen(shown()), before, 0.01);
  histo->close();
  EXPECT_FALSE(Find<QAbstractButton>("Histogramspeedbutton")->isChecked());
}

TEST_F(ToneWindowsTest, GammaWindowEditsTheCurveAndThePowerLawOverrulesIt) {
  Find<QAbstractButton>("Gammaspeedbutton")->click();
  auto* gamma = Find<GammaWindow>("Gammawindow");
  ASSERT_TRUE(gamma->isVisible());
  auto* graph = Find<CurveEditor>("GammaSplineGraph");
  const double before = MeanGreen(shown());

  Find<QDoubleSpinBox>("Gamma1spin")->setValue(2);
  // Gamma 2 must show in the shared table at once and brighten the render.
  EXPECT_NEAR(tools().GammaTable[7500], 0.5, 1e-5);
  EXPECT_GT(MeanGreen(shown()), before + 10);

  // A double click at the curve's middle point resets the curve to the default tonal curve and the
  // power-law spin to 1, and the table is rebuilt from that spline.
  QTest::mouseDClick(graph, Qt::LeftButton, {}, graph->ToWidget({128, 128}).toPoint());
  EXPECT_EQ(Find<QDoubleSpinBox>("Gamma1spin")->value(), 1);
  EXPECT_EQ(tools().GammaTable, GammaTableFromCurve(MakeTonalCurve().Spline()));
  EXPECT_NEAR(MeanGreen(shown()), before, 0.01);

  // A right press inserts a point; dragging it up brightens the shadows.
  const QPointF inserted = graph->ToWidget({64, 192});
  // A right press and release at one spot only inserts a point, giving the 3-point default curve a
  // fourth one.
  Drag(graph, inserted, inserted, Qt::RightButton);
  ASSERT_EQ(tools().GammaCurve.Points().size(), 4u);
  // The inserted point lies between the ends, so after the sort by x it is entry 1.
  Drag(graph, inserted, graph->ToWidget({64, 120}));
  EXPECT_NEAR(tools().GammaCurve.Points()[1].y, 120, 1);
  EXPECT_GT(MeanGreen(shown()), before + 5);
  EXPECT_TRUE(Screenshot(gamma, "gamma_window.png"));

  const QString file = QString::fromStdString(dir_.File("lifted.kgs"));
  // The edited curve is saved before the point is removed, so loading the file must restore the
  // exact points and a table built from their spline.
  ASSERT_TRUE(gamma->SaveCurveTo(file));
  const std::vector<CurvePoint> edited = tools().GammaCurve.Points();
  // Ctrl + left press takes the inner point away again.
  Drag(graph, graph->ToWidget(edited[1]), graph->ToWidget(edited[1]), Qt::LeftButton,
       Qt::ControlModifier);
  EXPECT_EQ(tools().GammaCurve.Points().size(), 3u);
  ASSERT_TRUE(gamma->LoadCurveFrom(file));
  EXPECT_EQ(tools().GammaCurve.Points(), edited);
  EXPECT_EQ(tools().GammaTable, GammaTableFromCurve(tools().GammaCurve.Spline()));
}

TEST_F(ToneWindowsTest, TonemapWindowMapsTheRender) {
  Find<QAbstractButton>("Tonemapspeedbutton")->click();
  QWidget* tone = Find<QWidget>("Tonemapwindow");
  ASSERT_TRUE(tone->isVisible());
  // The tone sliders stay disabled until tone mapping is switched on.
  EXPECT_FALSE(Find<QWidget>("RxSlider1")->isEnabled());
  const Bitmap24 before = shown();
  Find<QAbstractButton>("ActiveTonemap")->click();
  EXPECT_TRUE(tools().Tone.ActiveTonemap);
  // Switching it on sets RxSlider2 to 1125 and re-renders, so the mean moves.
  EXPECT_EQ(tools().Tone.RxSlider2, 1125);
  EXPECT_TRUE(Find<QWidget>("RxSlider1")->isEnabled());
  EXPECT_FALSE(Find<QWidget>("RxSlider3")->isEnabled());  // colour only
  EXPECT_NE(MeanGreen(shown()), MeanGreen(before));
  Find<QAbstractButton>("LogHist")->click();
  Find<QDoubleSpinBox>("RxSpinEdit10")->setValue(2);
  // The logarithmic curve with key 2 takes white to 2 / 3 × 512, clipped at 255.
  EXPECT_TRUE(tools().Tone.LogHist);
  EXPECT_GT(MeanGreen(shown()), MeanGreen(before));
  EXPECT_TRUE(Screenshot(tone, "tonemap_window.png"));
  // Switching it off again must come back near the first render, within 1.5 levels.
  Find<QAbstractButton>("ActiveTonemap")->click();
  EXPECT_NEAR(MeanGreen(shown()), MeanGreen(before), 1.5);  // the power law of gamma 1 is back
}

TEST_F(ToneWindowsTest, FilterWindowBuildsTheKernelItsCellsHold) {
  Find<QAbstractButton>("Waveletfilterspeedbutton")->click();
  QWidget* filter = Find<QWidget>("Filterwindow");
  ASSERT_TRUE(filter->isVisible());
  // Cells are named Filter followed by column, then row; the bool sets 1 at the centre (2, 2) and
  // 0 at every other cell.
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column)
      Find<QSpinBox>(QString("Filter%1%2").arg(column).arg(row).toUtf8().constData())
          ->setValue(row == 2 && column == 2);
  EXPECT_EQ(Find<QLabel>("Waveletcentrelabel")->text(), "Wavelet centre: 1");
  Find<QAbstractButton>("Setwaveletbutton")->click();
  EXPECT_EQ(Find<QLabel>("CentreWavelet")->text(), "centre :100 %");
  // A centre-only kernel smooths nothing: every layer is empty, so no weight changes the image.
  const Bitmap24 flat = shown();
  window_->findChild<QSlider*>("Layer1slider")->setValue(300);
  // The whole image buffer, Stride × Height bytes, must be byte for byte the same after the layer
  // weight changes.
  EXPECT_EQ(std::memcmp(shown().Data(), flat.Data(), size_t(flat.Stride()) * flat.Height()), 0);
  EXPECT_TRUE(Screenshot(filter, "filter_window.png"));

  const QString file = QString::fromStdString(dir_.File("centre.ksf"));
  auto* filterWindow = window_->wavelets()->filterWindow();
  ASSERT_TRUE(filterWindow->SaveFilterTo(file));
  // The reset kernel has 6 in cell Filter11 and changes the image, and loading the saved file
  // brings back the centre-only kernel, with 0 there.
  Find<QAbstractButton>("ResetWaveletbutton")->click();
  EXPECT_EQ(Find<QSpinBox>("Filter11")->value(), 6);
  EXPECT_NE(std::memcmp(shown().Data(), flat.Data(), size_t(flat.Stride()) * flat.Height()), 0);
  ASSERT_TRUE(filterWindow->LoadFilterFrom(file));
  EXPECT_EQ(Find<QSpinBox>("Filter11")->value(), 0);

  // In the Gaussian method, the layer 1 value of 0.5 is kept as radius 8 in Radius[0], and the
  // method is stored as 1.
  Find<QAbstractButton>("Convolvemethod_1")->click();
  Find<QDoubleSpinBox>("Gausslayer1")->setValue(0.5);
  EXPECT_EQ(window_->bench().wavelets.Gaussian.Radius[0], 8);
  EXPECT_EQ(window_->bench().waveletControls.Convolvemethod, 1);
}

}  // namespace
}  // namespace kalvinor
