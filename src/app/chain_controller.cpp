// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/chain_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QSpinBox>

#include "app/main_window.h"
#include "app/optimize_controller.h"
#include "app/run_lock.h"
#include "app/stack_controller.h"
#include "common/page_gating.h"

namespace kalvinor {

namespace {

template <class T>
T* Find(MainWindow* window, const char* name) {
  T* widget = window->findChild<T*>(name);
  Q_ASSERT(widget);
  return widget;
}

// The tool windows of the processing stage, which the user works with while the reference waits.
const char* const kProcessingTools[] = {"Filterwindow", "Gammawindow", "HistoRGBWindow",
                                        "HistoWindow"};

}  // namespace

ChainController::ChainController(MainWindow* window, StackController* stack)
    : QObject(stack),
      window_(window),
      stack_(stack),
      parts_(window->parts()),
      reference_(parts_),
      chainButton_(Find<QAbstractButton>(window, "Optimizeandstackbutton")),
      referButton_(Find<QAbstractButton>(window, "Referbutton")),
      continueButton_(Find<QAbstractButton>(window, "Continuebutton")),
      restartButton_(Find<QAbstractButton>(window, "Restartalign")),
      refframes_(Find<QSpinBox>(window, "Refframes")) {
  connect(chainButton_, &QAbstractButton::clicked, this,
          &ChainController::OptimizeandstackbuttonClick);
  connect(referButton_, &QAbstractButton::clicked, this, &ChainController::ReferbuttonClick);
  connect(continueButton_, &QAbstractButton::clicked, this, &ChainController::ContinuebuttonClick);
  connect(restartButton_, &QAbstractButton::clicked, this, &ChainController::RestartalignClick);
  connect(refframes_, &QSpinBox::valueChanged, this, &ChainController::RefframesChange);
  // Connected after the window's own handler, so the user has answered the question by now.
  connect(Find<QAction>(window, "Cancelbutton"), &QAction::triggered, this,
          &ChainController::CancelClicked);
  Find<QWidget>(window, "OptimizePage")->installEventFilter(this);
}

ChainController::~ChainController() = default;

bool ChainController::eventFilter(QObject* watched, QEvent* event) {
  // The limit step may have lowered Refframes to half the kept frames.
  if (event->type() == QEvent::Show) {
    const QSignalBlocker block(refframes_);
    refframes_->setValue(parts_.ranking.Refframes_Value);
    UpdateButtons();
  }
  return QObject::eventFilter(watched, event);
}

bool ChainController::Ready() const {
  const Session& s = parts_.session;
  return s.SourceOpen && !s.Busy() && !Active() && s.ProgStatus >= 2 && s.WorkflowStep >= 5;
}

void ChainController::UpdateButtons() {
  if (Active()) return;  // the lock holds the controls
  const Session& s = parts_.session;
  chainButton_->setEnabled(Ready());
  referButton_->setEnabled(Ready());
  // Only a processed stack the size of the frames can stand in for a frame as the reference.
  const Bitmap24& processed = s.ProcessImage;
  restartButton_->setEnabled(Ready() && processed.Width() > 0 &&
                             processed.Width() == s.FrameWidth &&
                             processed.Height() == s.FrameHeight);
}

void ChainController::ReadControls() {
  window_->optimizer()->ReadControls();  // the optimizer's controls and the window's settings
  stack_->ReadControls();
  parts_.ranking.Refframes_Value = refframes_->value();
}

// A run may change what the controls show: the questions' check boxes (a "do not show again")
// and Refframes.
void ChainController::ShowControls() {
  {
    const QSignalBlocker block(refframes_);
    refframes_->setValue(parts_.ranking.Refframes_Value);
  }
  Find<QAbstractButton>(window_, "Warnings")->setChecked(parts_.settings.Warnings_Checked);
  Find<QAbstractButton>(window_, "CreateRefMessage")
      ->setChecked(parts_.settings.CreateRefMessage_Checked);
}

template <class Step>
ChainStatus ChainController::Run(Step&& step) {
  ReadControls();
  running_ = true;
  ChainStatus status;
  {
    RunLock lock(window_, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    status = step();
    QApplication::restoreOverrideCursor();
  }
  running_ = false;
  if (status == ChainStatus::Cancelled) parts_.session.CancelRequested = false;
  ShowControls();
  return status;
}

// The chain's stack is on the Stack page and its processed image on the Wavelets page.
void ChainController::ShowProcessed() {
  stack_->StackCompleted(parts_.stack.StackSlider_Value);
  window_->ShowPage(kWaveletsPage);
  window_->ColourTabs();
}

void ChainController::OptimizeandstackbuttonClick() {
  if (!Ready()) return;
  const ChainStatus status =
      Run([this] { return AlignStackButtonClick(parts_, {{}, stack_->Hooks()}); });
  if (status == ChainStatus::Completed) {
    parts_.ranking.StackPosition = parts_.stack.StackSlider_Value;
    ShowProcessed();
  }
  UpdateButtons();
  stack_->UpdateButtons();
}

void ChainController::ReferbuttonClick() {
  if (!Ready()) return;
  const ChainStatus status = Run([this] { return reference_.MakerefClick({{}, stack_->Hooks()}); });
  if (status == ChainStatus::WaitingForContinue) {
    ShowProcessed();
    continueButton_->show();
    std::vector<QWidget*> open = {Find<QWidget>(window_, "WaveletsPage"), continueButton_,
                                  Find<QWidget>(window_, "Tabpages")};
    for (const char* name : kProcessingTools) open.push_back(window_->findChild<QWidget*>(name));
    waitLock_ = std::make_unique<RunLock>(window_, open);
  } else if (status == ChainStatus::Completed) {
    window_->ShowPage(kOptimizePage);  // an unattended run does not wait
  }
  UpdateButtons();
  stack_->UpdateButtons();
}

void ChainController::EndWait() {
  waitLock_.reset();
  continueButton_->hide();
}

void ChainController::ContinuebuttonClick() {
  if (!reference_.Waiting() || running_) return;
  EndWait();
  const ChainStatus status = Run([this] { return reference_.ContinuebuttonClick(); });
  if (status == ChainStatus::Completed) {
    window_->ShowPage(kOptimizePage);
    Find<QWidget>(window_, "Optimizebutton")->setEnabled(true);
  }
  stack_->SyncControls();
  UpdateButtons();
  stack_->UpdateButtons();
}

void ChainController::CancelClicked() {
  Session& s = parts_.session;
  if (running_ || !reference_.Waiting() || !s.CancelRequested) return;
  s.CancelRequested = false;
  reference_.Cancel();
  EndWait();
  stack_->SyncControls();
  UpdateButtons();
  stack_->UpdateButtons();
}

void ChainController::RestartalignClick() {
  if (!restartButton_->isEnabled() || !Ready()) return;
  RestartAlignClick(parts_);
  window_->ShowPage(kOptimizePage);
  Find<QWidget>(window_, "Optimizebutton")->setEnabled(true);
  UpdateButtons();
}

// Never more reference frames than are kept.
void ChainController::RefframesChange(int value) {
  const int kept = parts_.ranking.SliderMaximum;
  if (kept >= refframes_->minimum() && value > kept) {
    refframes_->setValue(kept);
    return;
  }
  parts_.ranking.Refframes_Value = value;
}

}  // namespace kalvinor
