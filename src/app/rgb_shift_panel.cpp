// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/rgb_shift_panel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/widgets.h"
#include "enhance/colour_actions.h"
#include "enhance/colour_balance.h"

namespace kalvinor {

RgbShiftPanel::RgbShiftPanel(const WindowContext& context,
                             std::function<void(const std::function<Status()>&)> runStage)
    : context_(context), controls_(context.bench.waveletControls), runStage_(std::move(runStage)) {
  setObjectName("RGBshifttab");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* const spinNames[] = {"RDXSpin", "RdySpin", "BDXspin", "BDYSpin"};
  // Per plane: up, down, left, right, each moving one spin by one.
  struct Arrow {
    const char* name;
    const char* caption;
    int spin, step;
  } const arrows[] = {{"upl", "Верх", 1, +1}, {"dnl", "Низ", 1, -1},  {"ltl", "Лево", 0, -1},
                      {"rtl", "Прав", 0, +1}, {"upr", "Верх", 3, +1}, {"dnr", "Низ", 3, -1},
                      {"ltr", "Лево", 2, -1}, {"rtr", "Прав", 2, +1}};
  for (int i = 0; i < 4; ++i) {
    auto* spin = new QSpinBox;
    spin->setObjectName(spinNames[i]);
    spin->setRange(-100, 100);
    spins_[i] = spin;
    connect(spin, &QSpinBox::valueChanged, this, &RgbShiftPanel::RDXSpinChange);
  }
  grid->addWidget(new QLabel("R"), 0, 0);
  grid->addWidget(spins_[0], 0, 1);
  grid->addWidget(spins_[1], 0, 2);
  grid->addWidget(new QLabel("B"), 2, 0);
  grid->addWidget(spins_[2], 2, 1);
  grid->addWidget(spins_[3], 2, 2);
  for (int i = 0; i < 8; ++i) {
    auto* button = new QPushButton(arrows[i].caption);
    button->setObjectName(arrows[i].name);
    const Arrow a = arrows[i];
    connect(button, &QPushButton::clicked, this,
            [this, a] { spins_[a.spin]->setValue(spins_[a.spin]->value() + a.step); });
    grid->addWidget(button, i < 4 ? 1 : 3, 1 + i % 4);
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  QPushButton* reset = AddButton(buttons, "resetrgbbutton", "Сброс");
  QPushButton* estimate = AddButton(buttons, "RGBshifter", "Оценить");
  layout->addLayout(buttons);
  auto* shows = new QHBoxLayout;
  const char* const showNames[] = {"Showred", "Showgreen", "Showblue"};
  const char* const captions[] = {"R", "G", "B"};
  for (int ch = 0; ch < 3; ++ch) {
    shows_[ch] = AddCheck(shows, showNames[ch], captions[ch]);
    shows_[ch]->setChecked(true);
    connect(shows_[ch], &QCheckBox::clicked, this, &RgbShiftPanel::ShowredClick);
  }
  layout->addLayout(shows);

  mixer_ = AddGroup(layout, "LRGBmixer", "L= R+G+B mixer");
  auto* mixerForm = new QFormLayout;
  static_cast<QVBoxLayout*>(mixer_->layout())->addLayout(mixerForm);
  const char* const mixerNames[] = {"RedLRGBslider", "GreenLRGBSlider", "BlueLRGBSlider"};
  const int mixerDefaults[] = {299, 587, 114};
  for (int ch = 0; ch < 3; ++ch) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(mixerNames[ch]);
    slider->setRange(1, 1000);
    slider->setValue(mixerDefaults[ch]);
    mixerForm->addRow(captions[ch], slider);
    mixerSliders_[ch] = slider;
    connect(slider, &QSlider::sliderReleased, this, &RgbShiftPanel::RedLRGBsliderChanged);
  }
  lumichannel_ =
      AddCheck(static_cast<QVBoxLayout*>(mixer_->layout()), "Lumichannel", "Use Luminance (fits)");

  QGroupBox* luma = AddGroup(layout, "Luminanceformula", "Luminance formula");
  auto* lumaForm = new QFormLayout;
  static_cast<QVBoxLayout*>(luma->layout())->addLayout(lumaForm);
  const char* const lumaNames[] = {"RxSpinEdit1", "RxSpinEdit2", "RxSpinEdit3"};
  for (int ch = 0; ch < 3; ++ch) {
    luma_[ch] =
        AddRealSpin(lumaForm, lumaNames[ch], captions[ch], 0, 1, 0.001, kDefaultLumaWeights.Red);
    luma_[ch]->setDecimals(3);
    connect(luma_[ch], &QDoubleSpinBox::valueChanged, this, &RgbShiftPanel::RxSpinEdit1Change);
  }
  QPushButton* lumaReset =
      AddButton(static_cast<QVBoxLayout*>(luma->layout()), "Resetluminanceformula", "Сброс");
  layout->addStretch();

  connect(reset, &QPushButton::clicked, this, &RgbShiftPanel::resetrgbbuttonClick);
  connect(estimate, &QPushButton::clicked, this, &RgbShiftPanel::RGBShifterClick);
  connect(lumichannel_, &QCheckBox::clicked, this, &RgbShiftPanel::LumichannelClick);
  connect(lumaReset, &QPushButton::clicked, this, &RgbShiftPanel::ResetluminanceformulaClick);
  ShowControls();
}

void RgbShiftPanel::ShowControls() {
  const RgbShiftSpins spins = RgbShiftSpins::FromShifts(
      {controls_.RedShiftX, controls_.RedShiftY}, {controls_.BlueShiftX, controls_.BlueShiftY});
  const int values[] = {spins.RDXSpin, spins.RdySpin, spins.BDXspin, spins.BDYSpin};
  for (int i = 0; i < 4; ++i) {
    const QSignalBlocker quiet(spins_[i]);
    spins_[i]->setValue(values[i]);
  }
  const bool shows[] = {controls_.Showred, controls_.Showgreen, controls_.Showblue};
  const ColourWeights& w = context_.bench.session.Weights;
  const float luma[] = {w.LumaWeightR, w.LumaWeightG, w.LumaWeightB};
  for (int ch = 0; ch < 3; ++ch) {
    const QSignalBlocker a(shows_[ch]), b(luma_[ch]);
    shows_[ch]->setChecked(shows[ch]);
    luma_[ch]->setValue(luma[ch]);
    // The channels are not shown apart in LRGB mode, where colour comes from the stack.
    shows_[ch]->setVisible(!controls_.LRGB2);
  }
  mixer_->setVisible(controls_.LRGB2);
  for (QSlider* slider : mixerSliders_) slider->setEnabled(!controls_.Lumichannel);
  lumichannel_->setChecked(controls_.Lumichannel);
}

void RgbShiftPanel::Reprocess() {
  runStage_([this] {
    context_.bench.wavelets.LayersStale = true;
    return context_.bench.wavelets.ProcessButtonClick(context_.bench.session, controls_,
                                                      &context_.ui);
  });
}

void RgbShiftPanel::RDXSpinChange() {
  RgbShiftSpins{spins_[0]->value(), spins_[1]->value(), spins_[2]->value(), spins_[3]->value()}
      .ApplyTo(controls_);
  // The layers follow at once (rather than on the next processing), so what is shown is what
  // a save writes.
  Reprocess();
}

void RgbShiftPanel::resetrgbbuttonClick() {
  RgbShiftSpins{}.ApplyTo(controls_);
  ShowControls();
  Reprocess();
}

void RgbShiftPanel::RGBShifterClick() {
  runStage_([this] {
    Session& s = context_.bench.session;
    RgbShiftSpins spins;
    return kalvinor::RGBShifterClick(context_.bench.wavelets, s, controls_,
                                     FeatureShiftAreaOf(s, context_.bench.wavelets.Stack()), spins,
                                     &context_.ui);
  });
  ShowControls();
}

void RgbShiftPanel::ShowredClick() {
  controls_.Showred = shows_[0]->isChecked();
  controls_.Showgreen = shows_[1]->isChecked();
  controls_.Showblue = shows_[2]->isChecked();
  emit ShowChannelsChanged();
  emit RenderNeeded();
}

void RgbShiftPanel::RedLRGBsliderChanged() {
  const ChannelWeights w =
      LrgbWeights(mixerSliders_[0]->value(), mixerSliders_[1]->value(), mixerSliders_[2]->value());
  ColourWeights& weights = context_.bench.session.Weights;
  weights.LrgbWeightR = static_cast<float>(w.Red);
  weights.LrgbWeightG = static_cast<float>(w.Green);
  weights.LrgbWeightB = static_cast<float>(w.Blue);
  Reprocess();
}

void RgbShiftPanel::LumichannelClick() {
  controls_.Lumichannel = lumichannel_->isChecked();
  ShowControls();
  Reprocess();
}

void RgbShiftPanel::RxSpinEdit1Change() {
  const ChannelWeights w = LumaWeights(luma_[0]->value(), luma_[1]->value(), luma_[2]->value());
  ColourWeights& weights = context_.bench.session.Weights;
  weights.LumaWeightR = static_cast<float>(w.Red);
  weights.LumaWeightG = static_cast<float>(w.Green);
  weights.LumaWeightB = static_cast<float>(w.Blue);
}

void RgbShiftPanel::ResetluminanceformulaClick() {
  ColourWeights& weights = context_.bench.session.Weights;
  weights.LumaWeightR = static_cast<float>(kDefaultLumaWeights.Red);
  weights.LumaWeightG = static_cast<float>(kDefaultLumaWeights.Green);
  weights.LumaWeightB = static_cast<float>(kDefaultLumaWeights.Blue);
  ShowControls();
}

}  // namespace kalvinor
