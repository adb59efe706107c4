// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "common/memory_status.h"
#include "common/session.h"

namespace kalvinor {

namespace {

// The switch maps Warning, Error and Confirmation to their icons. Information, and any value the
// switch does not list, fall through to the Information icon.
QMessageBox::Icon IconFor(MsgKind kind) {
  switch (kind) {
    case MsgKind::Warning:
      return QMessageBox::Warning;
    case MsgKind::Error:
      return QMessageBox::Critical;
    case MsgKind::Confirmation:
      return QMessageBox::Question;
    case MsgKind::Information:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

MessageAnswer QtUi::Ask(const Message& message) {
  // The alert and the optional sound come before the window is raised, so the user is called even
  // while another application has focus.
  QApplication::alert(window_);
  if (sound_) {
    if (play_)
      play_();
    else
      QApplication::beep();
  }
  if (bringToFront_) {
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
  }
  // The box starts with no buttons. The loop below adds only the buttons whose bits are set in
  // message.buttons.
  QMessageBox box(IconFor(message.kind), Shown(message.title), Shown(message.text),
                  QMessageBox::NoButton, window_);
  box.setObjectName("NewMessagedlg");
  struct Choice {
    unsigned button;
    const char* caption;
    QMessageBox::ButtonRole role;
    int result;
  };
  // The table's order is the order in which buttons are added. Each role decides where the
  // platform style places its button.
  static const Choice kChoices[] = {
      {mbYes, "Yes", QMessageBox::YesRole, mrYes},
      {mbNo, "No", QMessageBox::NoRole, mrNo},
      {mbOK, "OK", QMessageBox::AcceptRole, mrOK},
      {mbIgnore, "Ignore", QMessageBox::ActionRole, mrIgnore},
      {mbAll, "All", QMessageBox::ActionRole, mrAll},
      {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
  };
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const Choice& choice : kChoices) {
    // For example, buttons = mbYes | mbNo adds Yes and No and skips the other four.
    if (!(message.buttons & choice.button)) continue;
    QPushButton* button = box.addButton(choice.caption, choice.role);
    button->setObjectName(choice.caption);
    buttons.emplace_back(button, choice.result);
  }
  QCheckBox* check = nullptr;
  if (message.showCheck) {
    // QMessageBox::setCheckBox takes ownership of the check box, so it is deleted together with
    // the box.
    check = new QCheckBox(Shown(message.checkText));
    check->setObjectName("DontAskAgain");
    box.setCheckBox(check);
  }
  box.exec();
  MessageAnswer answer;
  // This is the result when no listed button was clicked, for example after Escape or closing the
  // box. It is mrCancel if Cancel was offered and mrNone otherwise.
  answer.result = (message.buttons & mbCancel) ? mrCancel : mrNone;
  for (const auto& [button, result] : buttons)
    if (box.clickedButton() == button) answer.result = result;
  // Without a check box the answer is always false.
  answer.dontAskAgain = check && check->isChecked();
  return answer;
}

void QtUi::SetStatus(int panel, const std::string& text) {
  // Panel 3 writes to panel3_; any other number writes to panel2_. An unattached label is skipped.
  QLabel* label = panel == 3 ? panel3_ : panel2_;
  if (label) label->setText(QString::fromStdString(text));
}

void QtUi::AppendStatus(int panel, const std::string& text) {
  QLabel* label = panel == 3 ? panel3_ : panel2_;
  if (label) label->setText(label->text() + QString::fromStdString(text));
}

void QtUi::SetCaption(const std::string& caption) {
  window_->setWindowTitle(QString::fromStdString(caption));
}

void QtUi::SetProgress(int position, int maximum) {
  if (!progress_) return;
  // A maximum of 0 would turn a QProgressBar into a busy indicator, so a maximum of 0 or less
  // becomes 1.
  progress_->setMaximum(maximum > 0 ? maximum : 1);
  progress_->setValue(position);
}

void QtUi::ShowMemoryUsed(long megabytes) {
  if (memory_) memory_->setText(QString::fromStdString(MemoryUsedText(megabytes)));
}

bool QtUi::ProcessMessages() {
  // Pumping events lets a Cancel click run its slot between frames. The caller learns of it
  // through the session's CancelRequested flag.
  QCoreApplication::processEvents();
  return session_.Run.CancelRequested;
}

}  // namespace kalvinor
