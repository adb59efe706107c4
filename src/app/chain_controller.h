// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

#include "app/window_context.h"
#include "chain/processing_chain.h"

namespace kalvinor {

class RunLock;
class StackController;
struct OptimizePage;

// The Optimize page's chain buttons: optimise-stack-process in one go, the reference made from
// the best frames (with its wait for Continue while the user tunes the processing), and the
// restart of the optimizer against the processed stack.
class ChainController : public QObject {
  Q_OBJECT
 public:
  ChainController(const WindowContext& context, StackController& stack);
  ~ChainController() override;

  // A chain runs, or the reference waits for Continue.
  bool Active() const { return running_ || reference_.Waiting(); }
  bool Waiting() const { return reference_.Waiting(); }
  // Enables the buttons for what the session has reached.
  void UpdateButtons();

 public slots:
  void OptimizeandstackbuttonClick();
  void ReferbuttonClick();
  void ContinuebuttonClick();
  void RestartalignClick();
  void RefframesChange(int value);
  // After the window's cancel question: a cancel during the wait ends the reference run.
  void CancelClicked();
  // Another source replaces the one the reference was made from: the wait ends as cancelled.
  void EndReferenceWait();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Ready() const;
  void ReadControls();
  void ShowControls();
  // Runs one step of the chain with the window locked.
  template <class Step>
  ChainStatus Run(Step&& step);
  void ShowProcessed();
  void EndWait();
  // The reference's settings are back: the pages show them and the buttons open again.
  void AfterWaitCancelled();

  const WindowContext context_;
  const OptimizePage& page_;
  StackController& stack_;
  ChainParts parts_;
  ReferenceRun reference_;
  std::unique_ptr<RunLock> waitLock_;  // everything but the processing tools during the wait
  bool running_ = false;
};

}  // namespace kalvinor
