// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/histo_rgb_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/histogram_chart.h"
#include "app/rgb_shift_panel.h"
#include "app/widgets.h"
#include "enhance/colour_actions.h"
#include "enhance/colour_balance.h"
#include "enhance/histogram_stretch.h"

namespace kalvinor {

// The offsets and show flags live in `bench.waveletControls`, and the factors in the session's
// Weights. runStage is shared with the shift panel.
HistoRGBWindow::HistoRGBWindow(const WindowContext& context,
                               std::function<void(const std::function<Status()>&)> runStage)
    : ToolWindow(context.window, "HistoRGBWindow", "RGB баланс"),
      context_(context),
      controls_(context.bench.waveletControls),
      runStage_(std::move(runStage)) {
  auto* tabs = new QTabWidget;
  tabs->setObjectName("HistoRGBtabs");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  auto* balance = new QWidget;
  balance->setObjectName("Balancetab");
  auto* column = new QVBoxLayout(balance);
  chart_ = new HistogramChart("Chart1");
  column->addWidget(chart_, 1);
  auto* form = new QFormLayout;
  // Index 0 is red, 1 green and 2 blue in every array here and in `offsets_`, `factors_` and
  // `shows_`.
  const char* const offsetNames[] = {"RedSlider", "GreenSlider", "blueslider"};
  const char* const factorNames[] = {"Rbalance", "Gbalance", "Bbalance"};
  const char* const showNames[] = {"Redshow", "Greenshow", "Blueshow"};
  const char* const captions[] = {"R", "G", "B"};
  auto* shows = new QHBoxLayout;
  for (int ch = 0; ch < 3; ++ch) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(offsetNames[ch]);
    slider->setRange(-100, 100);
    form->addRow(captions[ch], slider);
    offsets_[ch] = slider;
    // During a drag only the release commits, so one drag gives one render. Value changes while
    // the slider is not held down (keys, wheel, groove clicks) commit at once. Every slider shares
    // the slot, which reads all three.
    connect(slider, &QSlider::sliderReleased, this, &HistoRGBWindow::RedSliderChanged);
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      if (!slider->isSliderDown()) RedSliderChanged();
    });
  }
  for (int ch = 0; ch < 3; ++ch) {
    // Each factor runs from 0.001 to 1.5 in steps of 0.01, shown with three decimals and starting
    // at 1.
    factors_[ch] =
        AddRealSpin(form, factorNames[ch], QString(captions[ch]) + " ×", 0.001, 1.5, 0.01, 1);
    factors_[ch]->setDecimals(3);
    connect(factors_[ch], &QDoubleSpinBox::valueChanged, this, &HistoRGBWindow::RbalanceChange);
    shows_[ch] = AddCheck(shows, showNames[ch], captions[ch]);
    shows_[ch]->setChecked(true);
    // `clicked` fires only on user clicks, not on the setChecked calls in ShowControls.
    connect(shows_[ch], &QCheckBox::clicked, this, &HistoRGBWindow::RedshowClick);
  }
  column->addLayout(form);
  column->addLayout(shows);
  auto* buttons = new QHBoxLayout;
  QPushButton* reset = AddButton(buttons, "resethisto1button", "Сброс");
  QPushButton* automatic = AddButton(buttons, "Autobalancebutton", "Авто\nбаланс");
  autobalance_ = AddCheck(buttons, "Autobalance", "Autobalance");
  column->addLayout(buttons);
  tabs->addTab(balance, "RGB баланс");
  shift_ = new RgbShiftPanel(context, runStage_);
  tabs->addTab(shift_, "   RGB сдвиг   ");

  connect(reset, &QPushButton::clicked, this, &HistoRGBWindow::resethisto1buttonClick);
  connect(automatic, &QPushButton::clicked, this, &HistoRGBWindow::AutobalancebuttonClick);
  // Checking Autobalance only asks for a render; the balance itself runs in Refresh once that
  // render's histograms exist. Unchecking does nothing.
  connect(autobalance_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) emit RenderNeeded();
  });
  connect(shift_, &RgbShiftPanel::ShowChannelsChanged, this, &HistoRGBWindow::ShowControls);
  connect(shift_, &RgbShiftPanel::RenderNeeded, this, &HistoRGBWindow::RenderNeeded);
  // On opening, the widgets are refreshed and a render is requested so the chart gets current
  // histograms.
  connect(this, &ToolWindow::Opened, this, [this] {
    ShowControls();
    emit RenderNeeded();
  });
  ShowControls();
}

void HistoRGBWindow::ShowControls() {
  const int offsets[] = {controls_.RedSlider, controls_.GreenSlider, controls_.blueslider};
  const float factors[] = {context_.bench.session.Weights.BalanceR,
                           context_.bench.session.Weights.BalanceG,
                           context_.bench.session.Weights.BalanceB};
  const bool shows[] = {controls_.Showred, controls_.Showgreen, controls_.Showblue};
  for (int ch = 0; ch < 3; ++ch) {
    // Blocking keeps the display from writing back into the controls and asking for renders.
    const QSignalBlocker a(offsets_[ch]), b(factors_[ch]), c(shows_[ch]);
    offsets_[ch]->setValue(offsets[ch]);
    factors_[ch]->setValue(factors[ch]);
    shows_[ch]->setChecked(shows[ch]);
  }
  // Red and blue offsets mean nothing to a mono stack.
  offsets_[0]->setEnabled(controls_.Colourstack);
  offsets_[2]->setEnabled(controls_.Colourstack);
  shift_->ShowControls();
}

void HistoRGBWindow::Refresh(int radius) {
  // A hidden window neither draws nor balances automatically.
  if (!isVisible()) return;
  const RenderHistograms& h = context_.bench.wavelets.Histograms;
  chart_->SetSeries({{Qt::red, false, SmoothHistogram(h.Count[0], radius)},
                     {Qt::darkGreen, false, SmoothHistogram(h.Count[1], radius)},
                     {Qt::blue, false, SmoothHistogram(h.Count[2], radius)}});
  // `balancing_` marks the render this method asked for. When that render returns, the flag is
  // cleared without balancing again. For example: render A balances and requests B, B only clears
  // the flag, and the next render C balances again. This stops the balance from driving endless
  // renders.
  if (!autobalance_->isChecked() || balancing_) {
    balancing_ = false;
    return;
  }
  // If AutoBalance finds the offsets already in place, no render is requested, which ends the
  // cycle.
  const BalanceOffsets found = AutoBalance(h, controls_.RedSlider, controls_.blueslider);
  if (found == BalanceOffsets{controls_.RedSlider, controls_.GreenSlider, controls_.blueslider})
    return;
  controls_.RedSlider = found.Red;
  controls_.GreenSlider = found.Green;
  controls_.blueslider = found.Blue;
  ShowControls();
  balancing_ = true;
  emit RenderNeeded();
}

void HistoRGBWindow::RedSliderChanged() {
  controls_.RedSlider = offsets_[0]->value();
  controls_.GreenSlider = offsets_[1]->value();
  controls_.blueslider = offsets_[2]->value();
  emit RenderNeeded();
}

void HistoRGBWindow::RbalanceChange() {
  ColourWeights& w = context_.bench.session.Weights;
  // The spins hold doubles; the weights store floats.
  w.BalanceR = static_cast<float>(factors_[0]->value());
  w.BalanceG = static_cast<float>(factors_[1]->value());
  w.BalanceB = static_cast<float>(factors_[2]->value());
  emit RenderNeeded();
}

void HistoRGBWindow::RedshowClick() {
  controls_.Showred = shows_[0]->isChecked();
  controls_.Showgreen = shows_[1]->isChecked();
  controls_.Showblue = shows_[2]->isChecked();
  // The shift panel shows the same show flags, so it redisplays too.
  shift_->ShowControls();
  emit RenderNeeded();
}

void HistoRGBWindow::resethisto1buttonClick() {
  // Resetting sets the offsets to 0 and the factors to 1; the Autobalance check is left as it is.
  controls_.RedSlider = controls_.GreenSlider = controls_.blueslider = 0;
  ColourWeights& w = context_.bench.session.Weights;
  w.BalanceR = w.BalanceG = w.BalanceB = 1;
  ShowControls();
  emit RenderNeeded();
}

void HistoRGBWindow::AutobalancebuttonClick() {
  runStage_([this] {
    return kalvinor::AutobalancebuttonClick(context_.bench.wavelets, context_.bench.session,
                                            controls_);
  });
  // Shows the offsets that the stage operation wrote into `controls_`.
  ShowControls();
}

}  // namespace kalvinor
