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

#include "app/image_view.h"
#include "app/widgets.h"
#include "enhance/colour_actions.h"
#include "enhance/colour_balance.h"

namespace kalvinor {

// The panel keeps no copy of its own state: controls_ refers to the bench's wavelet controls, and
// the slots write straight into them and into the session's weights. Each processing closure,
// which returns a Status, is handed to runStage_ rather than called here. The constructor ends
// with ShowControls, so the widgets start from the stored values and not from the defaults set
// while building them.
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
    // spin indexes spins_ in spinNames order (0 red x, 1 red y, 2 blue x, 3 blue y), and step is
    // added to that spin's value. For example "dnr" {3, -1} lowers BDYSpin by one.
    int spin, step;
  } const arrows[] = {{"upl", "Верх", 1, +1}, {"dnl", "Низ", 1, -1},  {"ltl", "Лево", 0, -1},
                      {"rtl", "Прав", 0, +1}, {"upr", "Верх", 3, +1}, {"dnr", "Низ", 3, -1},
                      {"ltr", "Лево", 2, -1}, {"rtr", "Прав", 2, +1}};
  for (int i = 0; i < 4; ++i) {
    auto* spin = new QSpinBox;
    spin->setObjectName(spinNames[i]);
    spin->setRange(-100, 100);
    spins_[i] = spin;
    // All four spins share one slot, which reads all four values each time. An arrow button's
    // setValue also emits valueChanged, so every arrow press reprocesses through RDXSpinChange as
    // well.
    connect(spin, &QSpinBox::valueChanged, this, &RgbShiftPanel::RDXSpinChange);
  }
  grid->addWidget(new QLabel("R"), 0, 0);
  grid->addWidget(spins_[0], 0, 1);
  grid->addWidget(spins_[1], 0, 2);
  grid->addWidget(new QLabel("B"), 2, 0);
  grid->addWidget(spins_[2], 2, 1);
  grid->addWidget(spins_[3], 2, 2);
  // Buttons 0..3 go on row 1, under the red spins, and buttons 4..7 on row 3, under the blue ones,
  // in columns 1 + i % 4. For example i = 6 ("ltr") lands at row 3, column 3.
  for (int i = 0; i < 8; ++i) {
    auto* button = new QPushButton(arrows[i].caption);
    button->setObjectName(arrows[i].name);
    // The Arrow is copied into the lambda because the arrows array is local to the constructor and
    // is gone by the time a button is clicked.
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
  auto* area = new QHBoxLayout;
  showArea_ = AddCheck(area, "RGBshiftactive", "Показать обл");
  defineArea_ = AddButton(area, "RGBshiftset", "Определить обл");
  // Made checkable so that it works as a toggle: RGBshiftsetClick reads isChecked() to enter or
  // leave define mode.
  defineArea_->setCheckable(true);
  moveArea_ = AddCheck(area, "setrgbareacheckbox", "Переместить обл");
  layout->addLayout(area);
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
  // The form is nested inside the group's own layout so that the Lumichannel check can be added
  // below it in the same group.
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
    // Only sliderReleased is connected, so dragging a slider does not reprocess at every step.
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
  connect(showArea_, &QCheckBox::clicked, this, &RgbShiftPanel::RGBSHIFTClick);
  connect(defineArea_, &QPushButton::clicked, this, &RgbShiftPanel::RGBshiftsetClick);
  connect(moveArea_, &QCheckBox::clicked, this, &RgbShiftPanel::setrgbareacheckboxClick);
  ShowControls();
}

// The stored shifts are turned into spin values with RgbShiftSpins::FromShifts, the reverse of
// ApplyTo in RDXSpinChange. QSignalBlocker keeps filling the spins and luma boxes from calling
// RDXSpinChange or RxSpinEdit1Change, which would write the values back and reprocess.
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
  // The mixer shows only in LRGB mode, and its sliders are disabled while Lumichannel is set. The
  // other slots call ShowControls again after changing either flag.
  mixer_->setVisible(controls_.LRGB2);
  for (QSlider* slider : mixerSliders_) slider->setEnabled(!controls_.Lumichannel);
  lumichannel_->setChecked(controls_.Lumichannel);
}

// Every reprocess goes through runStage_. The stage's layers are marked stale before
// ProcessButtonClick runs on the session and controls.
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
  // A default RgbShiftSpins is written into the controls. ShowControls then shows the result in
  // the spins, with signals blocked, before the single reprocess.
  RgbShiftSpins{}.ApplyTo(controls_);
  ShowControls();
  Reprocess();
}

// The estimate compares the area RgbShiftAreaOf gives for the current stack. After the runStage_
// call, ShowControls refreshes the spins from controls_.
void RgbShiftPanel::RGBShifterClick() {
  runStage_([this] {
    Session& s = context_.bench.session;
    RgbShiftSpins spins;
    WaveletStage& stage = context_.bench.wavelets;
    return kalvinor::RGBShifterClick(
        stage, s, controls_, RgbShiftAreaOf(s, stage.Stack(), controls_), spins, &context_.ui);
  });
  ShowControls();
}

// The three channel checks share this slot, and all three flags are read on every click. Only a
// render is asked for here; nothing is reprocessed.
void RgbShiftPanel::ShowredClick() {
  controls_.Showred = shows_[0]->isChecked();
  controls_.Showgreen = shows_[1]->isChecked();
  controls_.Showblue = shows_[2]->isChecked();
  emit ShowChannelsChanged();
  emit RenderNeeded();
}

// LrgbWeights turns the three slider values into the session's LRGB weights, which take effect
// through a full reprocess.
void RgbShiftPanel::RedLRGBsliderChanged() {
  const ChannelWeights w =
      LrgbWeights(mixerSliders_[0]->value(), mixerSliders_[1]->value(), mixerSliders_[2]->value());
  ColourWeights& weights = context_.bench.session.Weights;
  weights.LrgbWeightR = static_cast<float>(w.Red);
  weights.LrgbWeightG = static_cast<float>(w.Green);
  weights.LrgbWeightB = static_cast<float>(w.Blue);
  Reprocess();
}

// ShowControls runs before the reprocess so that the mixer sliders are enabled or disabled at
// once.
void RgbShiftPanel::LumichannelClick() {
  controls_.Lumichannel = lumichannel_->isChecked();
  ShowControls();
  Reprocess();
}

// Unlike the mixer, a change to the luminance formula only updates the session's weights and
// starts no processing.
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

// A stack width of zero means nothing has been stacked yet. Every area action checks this before
// reading the stack's size.
bool RgbShiftPanel::HasStack() const {
  return context_.bench.wavelets.Stack().Width > 0;
}

// FitShiftArea works on a local copy here, so only its message is kept, in status field 2. An
// empty message is the case where AddAreaMarks accepts the fitted area.
void RgbShiftPanel::RGBSHIFTClick() {
  ShowControls();
  if (!showArea_->isChecked()) {
    // The image as rendered, without the marks.
    emit RenderNeeded();
    return;
  }
  if (!HasStack()) return;
  const StackedImage& stack = context_.bench.wavelets.Stack();
  ShiftArea area = RgbShiftAreaOf(context_.bench.session, stack, controls_);
  context_.ui.SetStatus(2, FitShiftArea(area, stack.Width, stack.Height));
  emit AreaMarksChanged();
}

// Define and move are exclusive: entering either mode unchecks the other and drops any press still
// in progress.
void RgbShiftPanel::RGBshiftsetClick() {
  moveArea_->setChecked(false);
  pressed_ = false;
  mode_ = defineArea_->isChecked() ? AreaMode::Define : AreaMode::None;
  // The stored area is emptied on entering define mode. AreaMouseUp sets it again from the drawn
  // rectangle.
  if (mode_ == AreaMode::Define) controls_.RgbArea = {};
  emit AreaMarksChanged();
}

void RgbShiftPanel::setrgbareacheckboxClick() {
  defineArea_->setChecked(false);
  pressed_ = false;
  mode_ = moveArea_->isChecked() ? AreaMode::Move : AreaMode::None;
  emit AreaMarksChanged();
}

// setChecked does not emit clicked, so unchecking both toggles here does not call the click slots
// again.
void RgbShiftPanel::EndAreaMode() {
  mode_ = AreaMode::None;
  pressed_ = false;
  defineArea_->setChecked(false);
  moveArea_->setChecked(false);
}

// The rubber band is drawn only while a define-mode drag is in progress. QRect(...).normalized()
// keeps it valid when the drag goes up or left of the press point.
void RgbShiftPanel::AddAreaMarks(ImageMarks& marks) const {
  if (!HasStack()) return;
  if (mode_ == AreaMode::Define && pressed_)
    marks.rubberBand = QRect(pressedAt_, pointer_).normalized();
  if (!showArea_->isChecked() && mode_ != AreaMode::Move) return;
  const StackedImage& stack = context_.bench.wavelets.Stack();
  ShiftArea a = RgbShiftAreaOf(context_.bench.session, stack, controls_);
  // Drawn as the estimate will use it; an area it would refuse is drawn as it stands.
  ShiftArea fitted = a;
  // FitShiftArea runs on a copy. When it returns an empty message the fitted copy is drawn;
  // otherwise the area is drawn unchanged.
  if (FitShiftArea(fitted, stack.Width, stack.Height).empty()) a = fitted;
  // The rectangle covers the centre plus or minus the half sizes, both ends included. For example
  // CentreX 50 with HalfWidth 10 gives x 40 and width 21 (40..60). The yellow box grows it by
  // kShiftSearch on every side.
  const QRect area(a.CentreX - a.HalfWidth, a.CentreY - a.HalfHeight, 2 * a.HalfWidth + 1,
                   2 * a.HalfHeight + 1);
  marks.inverted.push_back({area, Qt::green});
  marks.inverted.push_back(
      {area.adjusted(-kShiftSearch, -kShiftSearch, kShiftSearch, kShiftSearch), Qt::yellow});
}

// The press is taken only in a mode and with a stack. In move mode the area jumps to the press
// point at once.
bool RgbShiftPanel::AreaMouseDown(int x, int y) {
  if (mode_ == AreaMode::None || !HasStack()) return false;
  pressed_ = true;
  pressedAt_ = pointer_ = QPoint(x, y);
  if (mode_ == AreaMode::Move)
    MoveRgbShiftArea(context_.bench.session, context_.bench.wavelets.Stack(), controls_, x, y);
  emit AreaMarksChanged();
  return true;
}

// Moves without a press are not taken, so they still reach the page.
bool RgbShiftPanel::AreaMouseMove(int x, int y) {
  if (mode_ == AreaMode::None || !pressed_) return false;
  pointer_ = QPoint(x, y);
  if (mode_ == AreaMode::Move)
    MoveRgbShiftArea(context_.bench.session, context_.bench.wavelets.Stack(), controls_, x, y);
  emit AreaMarksChanged();
  return true;
}

bool RgbShiftPanel::AreaMouseUp(int x, int y) {
  if (mode_ == AreaMode::None || !pressed_) return false;
  WaveletStage& stage = context_.bench.wavelets;
  Session& s = context_.bench.session;
  const int width = stage.Stack().Width, height = stage.Stack().Height;
  if (mode_ == AreaMode::Define) {
    // The stored area becomes the rectangle from the press point to the release point, given the
    // stack's width and height.
    controls_.RgbArea = DrawnShiftRectangle(pressedAt_.x(), pressedAt_.y(), x, y, width, height);
    EndAreaMode();
    emit AreaMarksChanged();
    return true;
  }
  // The area takes the release position, and the mode ends before the processing area is placed
  // again.
  MoveRgbShiftArea(s, stage.Stack(), controls_, x, y);
  EndAreaMode();
  // The processing area is centred again on the feature the area moved.
  const ShiftArea feature = FeatureShiftAreaOf(s, stage.Stack());
  // AreaOriginForClick gives the top-left corner of a processing area of the current size centred
  // on the feature. That area is then processed through runStage_.
  const TileOrigin origin = WaveletStage::AreaOriginForClick(
      feature.CentreX, feature.CentreY, s.Geometry.AreaWidth, s.Geometry.AreaHeight);
  s.Geometry.AreaLeft = origin.x;
  s.Geometry.AreaTop = origin.y;
  runStage_([this, &stage, &s] { return stage.ProcessRegion(s, controls_, &context_.ui); });
  return true;
}

}  // namespace kalvinor
