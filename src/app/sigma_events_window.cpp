// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sigma_events_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/calibration_controller.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/stack_controller.h"
#include "app/widgets.h"
#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {

// Name of the opened source: the AVI or SER file, or the first still frame for other inputs.
// EventCopy names its copy after it.
std::string SourceFile(const Session& s) {
  switch (s.Source.InputType) {
    case InputKind::AVI:
      return s.Source.AviFileName;
    case InputKind::SER:
      return s.Source.SerFileName;
    default:
      // An empty frame list gives an empty name, which EventCopy replaces with "stack".
      return s.Source.FrameFileNames.empty() ? std::string() : s.Source.FrameFileNames[0];
  }
}

}  // namespace

SigmaEventsWindow::SigmaEventsWindow(const WindowContext& context,
                                     CalibrationController& calibration, StackController& stacker)
    : QDialog(context.window), context_(context), calibration_(calibration), stacker_(stacker) {
  setObjectName("Sigmaevents");
  setWindowTitle("Sigma event recording");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Sigmaeventsigma_ = AddRealSpin(form, "Sigmaeventsigma", "Сигма", 2, 10, 0.5, 2);
  Lowpixdetect_ = AddSpin(form, "Lowpixdetect", "Порог", 0, 65535, 100);
  SigmaEdge_ = AddSpin(form, "SigmaEdge", "Край", 0, 2000, 10);
  // Box edges may lie off the image on either side, anywhere from -4096 to 8192.
  Sigmaboxtop_ = AddSpin(form, "Sigmaboxtop", "Сверху", -4096, 8192, 0);
  Sigmaboxleft_ = AddSpin(form, "Sigmaboxleft", "Слева", -4096, 8192, 0);
  Sigmaboxright_ = AddSpin(form, "Sigmaboxright", "Справа", -4096, 8192, 0);
  Sigmaboxbottom_ = AddSpin(form, "Sigmaboxbottom", "Снизу", -4096, 8192, 0);
  for (QSpinBox* spin : {Sigmaboxtop_, Sigmaboxleft_, Sigmaboxright_, Sigmaboxbottom_})
    spin->setSingleStep(10);
  // Item 1, "Exclude", is what BoxFromSpins turns into the box's exclude flag.
  INCLEXCLbox_ = AddCombo(form, "INCLEXCLbox", "Box", {"Include", "Exclude"});
  layout->addLayout(form);
  auto* runRow = new QHBoxLayout;
  QPushButton* start = AddButton(runRow, "Start", "Start");
  LoaDevent_ = AddButton(runRow, "LoaDevent", "Load events");
  layout->addLayout(runRow);
  auto* lists = new QHBoxLayout;
  Sigmalist_ = new QListWidget;
  Sigmalist_->setObjectName("Sigmalist");
  Eventlist_ = new QListWidget;
  Eventlist_->setObjectName("Eventlist");
  lists->addWidget(Sigmalist_);
  lists->addWidget(Eventlist_);
  layout->addLayout(lists);
  auto* frameRow = new QHBoxLayout;
  QPushButton* previous = AddButton(frameRow, "PreviousFrame", "<");
  QPushButton* show = AddButton(frameRow, "Showframe", "Show");
  QPushButton* next = AddButton(frameRow, "NextFrame", ">");
  // Kept checked but hidden, so selecting a line always shows its frame. SigmalistClick and
  // StepFrame still test it.
  AutoFrame_ = AddCheck(frameRow, "AutoFrame", "Autoshow");
  AutoFrame_->setChecked(true);
  AutoFrame_->hide();
  CurrentEventnumber_ = new QLabel("Events :");
  CurrentEventnumber_->setObjectName("CurrentEventnumber");
  frameRow->addWidget(CurrentEventnumber_);
  layout->addLayout(frameRow);
  auto* boxRow = new QHBoxLayout;
  QPushButton* saveBox = AddButton(boxRow, "Saveedgebox", "Save Box");
  QPushButton* loadBox = AddButton(boxRow, "Loadedgebox", "Load Box");
  layout->addLayout(boxRow);

  connect(start, &QPushButton::clicked, this, &SigmaEventsWindow::StartClick);
  connect(LoaDevent_, &QPushButton::clicked, this, &SigmaEventsWindow::LoadEventsClick);
  // A row change shows that frame's events. LoadEventsClick blocks this signal while it refills
  // the list, so the handler does not run once per added line.
  connect(Sigmalist_, &QListWidget::currentRowChanged, this, &SigmaEventsWindow::SigmalistClick);
  connect(show, &QPushButton::clicked, this, &SigmaEventsWindow::ShowframeClick);
  connect(previous, &QPushButton::clicked, this, [this] { StepFrame(-1); });
  connect(next, &QPushButton::clicked, this, [this] { StepFrame(1); });
  // An edge change rewrites the four box spins, and each spin whose value changes then redraws the
  // box through ShowBox.
  connect(SigmaEdge_, &QSpinBox::valueChanged, this, &SigmaEventsWindow::SigmaEdgechange);
  for (QSpinBox* spin : {Sigmaboxtop_, Sigmaboxleft_, Sigmaboxright_, Sigmaboxbottom_})
    connect(spin, &QSpinBox::valueChanged, this, &SigmaEventsWindow::ShowBox);
  // The list labels and the circles both compare against this sigma, so a change relabels the
  // list. This happens only when a list is shown and a copy exists for this source; the error_code
  // keeps a filesystem failure from throwing.
  connect(Sigmaeventsigma_, &QDoubleSpinBox::valueChanged, this, [this] {
    std::error_code ec;
    if (Sigmalist_->count() > 0 && std::filesystem::exists(EventCopy(), ec)) LoadEventsClick();
  });
  // The circles belong to the frame they were drawn on: another picture in the view drops them.
  connect(context_.pages.stack.Stackimage, &ImageView::BitmapChanged, this, [this] {
    ImageView* view = context_.pages.stack.Stackimage;
    // Nothing is written back when there are no circles, which leaves the marks, box included,
    // untouched.
    if (view->Marks().eventCircles.empty()) return;
    ImageMarks marks = view->Marks();
    marks.eventCircles.clear();
    view->SetMarks(marks);
  });
  connect(saveBox, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save Box", QString(), "Kalvinor SigmaEventbox (*.ksb)");
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
      if (const Status saved = SaveBox(path.toStdString()); !saved.ok())
        NewMessagedlg(context_.ui, "Save Box", saved.reason(), "", false, mbOK, MsgKind::Error);
  });
  connect(loadBox, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, "Load Box", QString(), "Kalvinor Sigmaeventbox (*.ksb)");
    // No error is reported here; whatever box ReadEventBox returns is put into the controls.
    if (!path.isEmpty()) LoadBox(path.toStdString());
  });
}

std::string SigmaEventsWindow::EventCopy() const {
  const std::string source = SourceFile(context_.bench.session);
  // For a source file "jup.ser" and a working event file in folder D, the name passed to
  // EventCopyPath is "D/jup.ser".
  const std::string name =
      source.empty() ? "stack" : std::filesystem::path(source).filename().string();
  return EventCopyPath((std::filesystem::path(SigmaEventFilePath()).parent_path() / name).string());
}

void SigmaEventsWindow::Open() {
  // The box is reset from SigmaEdge and the current image size each time the window is opened.
  SigmaEdgechange();
  std::error_code ec;
  // Load events is enabled only when a copy for this source exists; a filesystem error counts as
  // no copy.
  LoaDevent_->setEnabled(std::filesystem::exists(EventCopy(), ec));
  show();
  raise();
}

void SigmaEventsWindow::SigmaEdgechange() {
  const Session& s = context_.bench.session;
  const EventBox box = EdgeBox(SigmaEdge_->value(), s.Geometry.ImageWidth, s.Geometry.ImageHeight);
  Sigmaboxleft_->setValue(box.left);
  Sigmaboxtop_->setValue(box.top);
  Sigmaboxright_->setValue(box.right);
  Sigmaboxbottom_->setValue(box.bottom);
}

EventBox SigmaEventsWindow::BoxFromSpins() const {
  // Order is left, top, right, bottom, then the exclude flag from combo item 1.
  return {Sigmaboxleft_->value(), Sigmaboxtop_->value(), Sigmaboxright_->value(),
          Sigmaboxbottom_->value(), INCLEXCLbox_->currentIndex() == 1};
}

void SigmaEventsWindow::StartClick() {
  EventRules rules;
  rules.record = true;
  rules.lowLevel = std::nearbyint(Lowpixdetect_->value());
  rules.box = BoxFromSpins();
  // When SigmaStack reports false, nothing is copied and the list stays as it was.
  if (!calibration_.SigmaStack(Sigmaeventsigma_->value(), rules)) return;
  // The last argument keeps an existing copy. A failed copy is reported, but the working file is
  // still listed below.
  if (const Status copied = CopyEventFile(SigmaEventFilePath(), EventCopy(), false); !copied.ok())
    NewMessagedlg(context_.ui, "Sigma events", copied.reason(), "", false, mbOK, MsgKind::Error);
  LoaDevent_->setEnabled(true);
  LoadEventsClick();
}

void SigmaEventsWindow::LoadEventsClick() {
  // The selected row is remembered so the same line can be selected again after the list is
  // rebuilt.
  const int row = Sigmalist_->currentRow();
  // An unreadable file leaves an empty list rather than stale events.
  if (const Status read = ReadSigmaEvents(SigmaEventFilePath(), events_); !read.ok())
    events_.clear();
  const QSignalBlocker block(Sigmalist_);
  Sigmalist_->clear();
  // The spin's sigma is compared in hundredths: 2.5 gives 250, so a frame whose HiSigma is 312 is
  // listed with its event count, and one at 250 or below shows "Events No".
  const int shown = static_cast<int>(std::lround(100 * Sigmaeventsigma_->value()));
  for (const FrameEvents& f : events_) {
    // Frames are numbered from 1 in the list; f.frame itself starts at 0.
    const QString frame = QString("Frame%1").arg(f.frame + 1);
    Sigmalist_->addItem(shown < HiSigma(f)
                            ? frame + QString(" Events (max: %1)").arg(f.events.size())
                            : frame + " Events No");
  }
  // The old row is restored only if it still exists; the signal is still blocked here, so the next
  // line shows its events.
  if (row >= 0 && row < Sigmalist_->count()) Sigmalist_->setCurrentRow(row);
  if (Sigmalist_->currentRow() >= 0) SigmalistClick();
}

const FrameEvents* SigmaEventsWindow::Selected() const {
  const int row = Sigmalist_->currentRow();
  // The pointer stays valid only until events_ is next reloaded by LoadEventsClick.
  return row >= 0 && row < static_cast<int>(events_.size()) ? &events_[static_cast<size_t>(row)]
                                                            : nullptr;
}

void SigmaEventsWindow::SigmalistClick() {
  Eventlist_->clear();
  const FrameEvents* f = Selected();
  if (!f) return;
  Eventlist_->addItem(QString("Events=%1").arg(f->events.size()));
  // Events are numbered from 1 in each line; the last line gives the frame's HiSigma.
  for (size_t k = 0; k < f->events.size(); ++k) {
    const SigmaEvent& e = f->events[k];
    const QString n = QString::number(k + 1);
    Eventlist_->addItem(QString("X%1=%2  Y%1=%3  Pixval%1=%4  Hival%1=%5  Sigma%1=%6")
                            .arg(n)
                            .arg(e.x)
                            .arg(e.y)
                            .arg(std::lround(e.value))
                            .arg(std::lround(e.limit))
                            .arg(SigmaHundredths(e)));
  }
  Eventlist_->addItem(QString("HiSigma=%1").arg(HiSigma(*f)));
  if (AutoFrame_->isChecked()) ShowframeClick();
}

void SigmaEventsWindow::ShowframeClick() {
  const FrameEvents* f = Selected();
  if (!f) return;
  // The frame shown becomes the start point for the previous and next buttons.
  eventFrame_ = f->frame;
  ShowEventFrame(f);
}

void SigmaEventsWindow::StepFrame(int step) {
  const int frame = eventFrame_ + step;
  // Nothing moves before a frame has been shown (eventFrame_ -1) or past either end: from frame 0,
  // a step of -1 gives -1 and returns.
  if (eventFrame_ < 0 || frame < 0 || frame >= context_.bench.session.Source.FrameCount) return;
  eventFrame_ = frame;
  const auto listed = std::find_if(events_.begin(), events_.end(),
                                   [&](const FrameEvents& f) { return f.frame == frame; });
  if (listed != events_.end()) {
    // Its line in the list shows it, with its events, as a click on the line would.
    const int row = static_cast<int>(listed - events_.begin());
    // setCurrentRow emits currentRowChanged, so SigmalistClick already shows the frame when
    // AutoFrame is checked; returning avoids drawing it twice. When the row is already current no
    // signal fires, so the frame is shown directly.
    if (Sigmalist_->currentRow() != row) {
      Sigmalist_->setCurrentRow(row);
      if (AutoFrame_->isChecked()) return;
    }
    ShowEventFrame(&*listed);
    return;
  }
  {
    // The selection is cleared without calling SigmalistClick, because this frame has no line in
    // the list.
    const QSignalBlocker block(Sigmalist_);
    Sigmalist_->setCurrentRow(-1);
  }
  Eventlist_->clear();
  ShowEventFrame(nullptr);
}

void SigmaEventsWindow::ShowEventFrame(const FrameEvents* events) {
  const Session& s = context_.bench.session;
  // The search covers ranks up to StackSlider_Tag, capped by the table: a tag of 99 with 50 ranks
  // searches 0 to 49. A frame not found there, or an empty table, gives rank 0.
  const int last =
      std::min(context_.bench.stack.StackSlider_Tag, static_cast<int>(s.Tables.Ranks.size()) - 1);
  int rank = 0;
  for (int r = 0; r <= last; ++r)
    if (s.Tables.Ranks[static_cast<size_t>(r)].Frame == eventFrame_) {
      rank = r;
      break;
    }
  stacker_.ShowRankFrame(rank);
  // An event's position is on the stack's canvas; in the frame it lies where the frame's shift
  // took it from.
  const AlignEntry* shift =
      eventFrame_ >= 0 && eventFrame_ < static_cast<int>(s.Tables.Frames.size())
          ? &s.Tables.Frames[static_cast<size_t>(eventFrame_)].Entries[0]
          : nullptr;
  // The shift minus the stack's maximum shift moves a canvas point into the frame: X 3 with
  // ShiftMaxX 5 gives -2, so an event at x=100 is circled at 98.
  const QPoint toFrame =
      shift ? QPoint(shift->X - s.Stack.ShiftMaxX, shift->Y - s.Stack.ShiftMaxY) : QPoint();
  ImageView* view = context_.pages.stack.Stackimage;
  ImageMarks marks = view->Marks();
  // Only the circles are replaced; the box drawn by ShowBox stays.
  marks.eventCircles.clear();
  const int shown = static_cast<int>(std::lround(100 * Sigmaeventsigma_->value()));
  if (events)
    for (const SigmaEvent& e : events->events)
      if (SigmaHundredths(e) > shown) marks.eventCircles.push_back(QPoint(e.x, e.y) + toFrame);
  view->SetMarks(marks);
  // The label counts the circles drawn, not all the frame's events.
  CurrentEventnumber_->setText(QString("Events %1").arg(marks.eventCircles.size()));
}

void SigmaEventsWindow::ShowBox() {
  ImageView* view = context_.pages.stack.Stackimage;
  ImageMarks marks = view->Marks();
  const EventBox box = BoxFromSpins();
  // The box is drawn as a rectangle spanning the two given corners.
  marks.eventBox = QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom));
  view->SetMarks(marks);
}

Status SigmaEventsWindow::SaveBox(const std::string& path) {
  return WriteEventBox(path, BoxFromSpins());
}

void SigmaEventsWindow::LoadBox(const std::string& path) {
  const Session& s = context_.bench.session;
  const EventBox box = ReadEventBox(path, s.Geometry.ImageWidth, s.Geometry.ImageHeight);
  // The combo is set first, then each spin; every spin whose value changes redraws the box through
  // ShowBox.
  INCLEXCLbox_->setCurrentIndex(box.exclude ? 1 : 0);
  Sigmaboxtop_->setValue(box.top);
  Sigmaboxbottom_->setValue(box.bottom);
  Sigmaboxleft_->setValue(box.left);
  Sigmaboxright_->setValue(box.right);
}

}  // namespace kalvinor
