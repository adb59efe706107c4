// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/chain_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>

#include "app/optimize_controller.h"
#include "app/pages.h"
#include "app/run_lock.h"
#include "app/stack_controller.h"
#include "common/source_caption.h"

namespace kalvinor {

namespace {

// The tool windows of the processing stage, which the user works with while the reference waits.
const char* const kProcessingTools[] = {"Filterwindow", "Gammawindow", "HistoRGBWindow",
                                        "HistoWindow"};

}  // namespace

ChainController::ChainController(const WindowContext& context, StackController& stack)
    : context_(context),
      page_(context.pages.optimize),
      stack_(stack),
      parts_(context.Parts()),
      reference_(parts_) {
  connect(page_.Optimizeandstackbutton, &QAbstractButton::clicked, this,
          &ChainController::OptimizeandstackbuttonClick);
  connect(page_.Referbutton, &QAbstractButton::clicked, this, &ChainController::ReferbuttonClick);
  connect(page_.Continuebutton, &QAbstractButton::clicked, this,
          &ChainController::ContinuebuttonClick);
  connect(page_.Restartalign, &QAbstractButton::clicked, this, &ChainController::RestartalignClick);
  connect(page_.Refframes, &QSpinBox::valueChanged, this, &ChainController::RefframesChange);
  // Connected after the window's own handler, so the user has answered the question by now.
  connect(context.pages.speedBar.Cancelbutton, &QAction::triggered, this,
          &ChainController::CancelClicked);
  page_.page->installEventFilter(this);
}

ChainController::~ChainController() = default;

bool ChainController::eventFilter(QObject* watched, QEvent* event) {
  // The limit step may have lowered Refframes to half the kept frames.
  if (event->type() == QEvent::Show) {
    const QSignalBlocker block(page_.Refframes);
    page_.Refframes->setValue(parts_.ranking.Refframes_Value);
    UpdateButtons();
  }
  return QObject::eventFilter(watched, event);
}

bool ChainController::Ready() const {
  const Session& s = parts_.session;
  return s.Source.SourceOpen && !s.Run.Busy() && !Active() && s.Progress.ReadyToStack();
}

void ChainController::UpdateButtons() {
  if (Active()) return;  // the lock holds the controls
  const Session& s = parts_.session;
  page_.Optimizeandstackbutton->setEnabled(Ready());
  page_.Referbutton->setEnabled(Ready());
  // Only a processed stack the size of the frames can stand in for a frame as the reference.
  const Bitmap24& processed = s.Wavelets.ProcessImage;
  page_.Restartalign->setEnabled(Ready() && processed.Width() > 0 &&
                                 processed.Width() == s.Geometry.FrameWidth &&
                                 processed.Height() == s.Geometry.FrameHeight);
}

void ChainController::ReadControls() {
  ReadOptimizerControls(context_);  // the optimizer's controls and the window's settings
  stack_.ReadControls();
  parts_.ranking.Refframes_Value = page_.Refframes->value();
}

// A run may change what the controls show: the questions' check boxes (a "do not show again")
// and Refframes.
void ChainController::ShowControls() {
  {
    const QSignalBlocker block(page_.Refframes);
    page_.Refframes->setValue(parts_.ranking.Refframes_Value);
  }
  page_.Warnings->setChecked(parts_.settings.Warnings_Checked);
  page_.CreateRefMessage->setChecked(parts_.settings.CreateRefMessage_Checked);
}

template <class Step>
ChainStatus ChainController::Run(Step&& step) {
  ReadControls();
  running_ = true;
  ChainStatus status;
  {
    RunLock lock(context_.window, context_.pages.speedBar, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    status = step();
    QApplication::restoreOverrideCursor();
  }
  running_ = false;
  if (status == ChainStatus::Cancelled) parts_.session.Run.CancelRequested = false;
  ShowControls();
  return status;
}

// The chain's stack is on the Stack page and its processed image on the Wavelets page.
void ChainController::ShowProcessed() {
  stack_.StackCompleted(parts_.stack.StackSlider_Value);
  context_.shell.ShowPage(kWaveletsPage);
  context_.shell.ColourTabs();
}

void ChainController::OptimizeandstackbuttonClick() {
  if (!Ready()) return;
  const ChainStatus status = Run([this] {
    return AlignStackButtonClick(parts_, {{}, stack_.Hooks()});
  });
  if (status == ChainStatus::Completed) {
    parts_.ranking.StackPosition = parts_.stack.StackSlider_Value;
    ShowProcessed();
  }
  UpdateButtons();
  stack_.UpdateButtons();
}

void ChainController::ReferbuttonClick() {
  if (!Ready()) return;
  const ChainStatus status = Run([this] { return reference_.MakerefClick({{}, stack_.Hooks()}); });
  if (status == ChainStatus::WaitingForContinue) {
    ShowProcessed();
    page_.Continuebutton->show();
    std::vector<QWidget*> open = {context_.pages.wavelets.page, page_.Continuebutton,
                                  context_.pages.Tabpages};
    // Tool windows that do not exist yet are not there to lock.
    for (const char* name : kProcessingTools)
      open.push_back(context_.window->findChild<QWidget*>(name));
    waitLock_ = std::make_unique<RunLock>(context_.window, context_.pages.speedBar, open);
  } else if (status == ChainStatus::Completed) {
    context_.shell.ShowPage(kOptimizePage);  // an unattended run does not wait
  }
  UpdateButtons();
  stack_.UpdateButtons();
}

void ChainController::EndWait() {
  waitLock_.reset();
  page_.Continuebutton->hide();
}

void ChainController::ContinuebuttonClick() {
  if (!reference_.Waiting() || running_) return;
  EndWait();
  const ChainStatus status = Run([this] { return reference_.ContinuebuttonClick(); });
  if (status == ChainStatus::Completed) {
    context_.shell.ShowPage(kOptimizePage);
    page_.Optimizebutton->setEnabled(true);
  }
  stack_.SyncControls();
  UpdateButtons();
  stack_.UpdateButtons();
}

void ChainController::CancelClicked() {
  Session& s = parts_.session;
  if (running_ || !reference_.Waiting() || !s.Run.CancelRequested) return;
  s.Run.CancelRequested = false;
  AfterWaitCancelled();
}

void ChainController::EndReferenceWait() {
  if (running_ || !reference_.Waiting()) return;
  AfterWaitCancelled();
}

void ChainController::AfterWaitCancelled() {
  reference_.Cancel();
  EndWait();
  stack_.SyncControls();
  UpdateButtons();
  stack_.UpdateButtons();
}

void ChainController::RestartalignClick() {
  if (!page_.Restartalign->isEnabled() || !Ready()) return;
  RestartAlignClick(parts_);
  context_.shell.ShowPage(kOptimizePage);
  page_.Optimizebutton->setEnabled(true);
  UpdateButtons();
}

// Never more reference frames than are kept.
void ChainController::RefframesChange(int value) {
  const int kept = parts_.ranking.SliderMaximum;
  if (kept >= page_.Refframes->minimum() && value > kept) {
    page_.Refframes->setValue(kept);
    return;
  }
  parts_.ranking.Refframes_Value = value;
}

}  // namespace kalvinor
