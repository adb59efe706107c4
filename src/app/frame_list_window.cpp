// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame_list_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "align/frame_list.h"
#include "app/pages.h"
#include "app/source_controller.h"
#include "common/limits.h"
#include "common/ui_port.h"
#include "input/load_source.h"
#include "input/open_source.h"
#include "input/preview.h"

namespace kalvinor {

namespace {

// File-dialog filter shared by save, open and add.
const char* const kFrameListFilter = "Frame list files (*.kfl)";

// AVI frames are named by their 1-based number, so frame 0 shows "Frame 1". Other frames show the
// file name without its directory.
QString ItemText(const Session& s, int frame) {
  if (s.Source.InputType == InputKind::AVI) return QString("Frame %1").arg(frame + 1);
  return QFileInfo(QString::fromStdString(s.Source.FrameFileNames[frame])).fileName();
}

// True only for an open sequence of files that is not SER. Sorting, saving, adding and emptying
// the list all require it.
bool StillFrames(const Session& s) {
  return s.Source.SourceOpen && s.Source.IsSequence && s.Source.InputType != InputKind::SER;
}

}  // namespace

// A Qt::Tool window over the main window. list_ starts without a parent, and adding it to the
// layout makes the window its parent.
FrameListWindow::FrameListWindow(const WindowContext& context)
    : QWidget(context.window, Qt::Tool),
      context_(context),
      page_(context.pages.align),
      session_(context.bench.session),
      list_(new QListWidget) {
  setObjectName("SelectFrameswindow");
  setWindowTitle("Список кадров");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  auto* buttons = new QGridLayout;
  struct Button {
    const char* name;
    const char* caption;
    void (FrameListWindow::*slot)();
  } const table[] = {
      {"Setallbutton", "Отметить все", &FrameListWindow::SetallbuttonClick},
      {"Setnoneframelistbutton", "Убрать все", &FrameListWindow::SetnoneframelistbuttonClick},
      {"SortFramelistbutton", "Сортировать", &FrameListWindow::SortFramelistbuttonClick},
      {"SaveFramelistbutton", "Сохранить", &FrameListWindow::SaveFramelistbuttonClick},
      {"Loadframelistbutton", "Открыть", &FrameListWindow::LoadframelistbuttonClick},
      {"Addframelistbutton", "Добавить", &FrameListWindow::AddframelistbuttonClick},
      {"Emptyframelistbutton", "Очистить лист", &FrameListWindow::EmptyframelistbuttonClick}};
  int index = 0;
  // The buttons fill two columns in table order: items 0 and 1 take row 0, and the seventh sits
  // alone at row 3, column 0.
  for (const Button& b : table) {
    auto* button = new QPushButton(b.caption);
    button->setObjectName(b.name);
    connect(button, &QPushButton::clicked, this, b.slot);
    buttons->addWidget(button, index / 2, index % 2);
    ++index;
  }
  layout->addLayout(buttons);
  list_->setObjectName("SelectFramesChecklist");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_, 1);
  connect(list_, &QListWidget::itemClicked, this, &FrameListWindow::SelectFramesChecklistClick);
  connect(list_, &QListWidget::itemChanged, this,
          &FrameListWindow::SelectFramesChecklistClickCheck);
  connect(list_, &QListWidget::itemDoubleClicked, this,
          &FrameListWindow::SelectFramesChecklistDblClick);
  connect(page_.ShowFramelist, &QAbstractButton::clicked, this,
          &FrameListWindow::ShowFramelistClick);
  // The highlighted line follows the preview, however it was moved.
  connect(page_.PreviewSlider, &QSlider::valueChanged, this, [this](int position) {
    // Signals are blocked so that moving the highlight never counts as a click on the list.
    // Positions past the list's end are ignored.
    const QSignalBlocker block(list_);
    if (position < list_->count()) list_->setCurrentRow(position);
  });
  resize(220, 420);
}

int FrameListWindow::LastPosition() const {
  // Returns -1 when the list is empty.
  return list_->count() - 1;
}

void FrameListWindow::ShowFramelistClick(bool on) {
  // Unticking the page's button only hides the window; the list is refilled each time it is shown.
  if (!on) {
    hide();
    return;
  }
  Session& s = session_;
  // A dropped frame can never take part, whatever was ticked before.
  for (int i = 0; s.Source.SourceOpen && i < s.Source.FrameCount; ++i)
    if (s.Tables.Frames[i].Dropped) s.Tables.Frames[i].Ex = true;
  Refill();
  show();
  raise();
}

// Line j shows the frame that preview position j shows, so the list keeps the preview's order. The
// highlight starts at the slider's position, limited to the last line.
void FrameListWindow::Refill() {
  const Session& s = session_;
  const QSignalBlocker block(list_);
  list_->clear();
  const int count = s.Source.SourceOpen ? s.Source.FrameCount : 0;
  for (int j = 0; j < count; ++j) {
    auto* item = new QListWidgetItem(ItemText(s, PreviewFrameAt(s, j)), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  SyncChecks();
  if (count > 0) list_->setCurrentRow(std::min(page_.PreviewSlider->value(), count - 1));
}

// A tick means the frame is not excluded (Ex false). Signals are blocked, so these writes never
// reach SelectFramesChecklistClickCheck.
void FrameListWindow::SyncChecks() {
  const Session& s = session_;
  const QSignalBlocker block(list_);
  for (int j = 0; j < list_->count(); ++j)
    list_->item(j)->setCheckState(s.Tables.Frames[PreviewFrameAt(s, j)].Ex ? Qt::Unchecked
                                                                           : Qt::Checked);
}

void FrameListWindow::ShowCheckState() {
  Session& s = session_;
  const int position = page_.PreviewSlider->value();
  const int shown = PreviewFrameAt(s, position);
  const bool stacking = s.Progress.Step == WorkflowStep::FeatureSet;
  // At the FeatureSet step, the count covers frames up to the preview position, which is the stack
  // size so far; otherwise it covers every line. For example, position 4 showing frame 9 of 120
  // reads "Frame (10): 5/120".
  s.Tables.IncludedCount = CountIncluded(s, stacking ? position : LastPosition());
  QString label =
      QString("Frame (%1): %2/%3").arg(shown + 1).arg(position + 1).arg(s.Source.FrameCount);
  if (stacking) label += QString(" (stacksize %1)").arg(s.Tables.IncludedCount);
  page_.Frames->setText(label);
  ShowFrameSign(page_.UseFramesign, s.Tables.Frames[shown]);
}

void FrameListWindow::SelectFramesChecklistClick(QListWidgetItem* item) {
  Session& s = session_;
  // Moves the preview to the clicked line, then recounts the included frames over the whole list.
  page_.PreviewSlider->setValue(list_->row(item));
  s.Tables.IncludedCount = CountIncluded(s, LastPosition());
}

void FrameListWindow::SelectFramesChecklistClickCheck(QListWidgetItem* item) {
  Session& s = session_;
  FrameRecord& frame = s.Tables.Frames[PreviewFrameAt(s, list_->row(item))];
  // itemChanged reaches this handler only for the user's own tick changes. A dropped frame stays
  // excluded, and SyncChecks then takes its tick back off.
  frame.Ex = frame.Dropped || item->checkState() != Qt::Checked;
  SyncChecks();
  ShowCheckState();
}

void FrameListWindow::SelectFramesChecklistDblClick() {
  Session& s = session_;
  for (QListWidgetItem* item : list_->selectedItems()) {
    FrameRecord& frame = s.Tables.Frames[PreviewFrameAt(s, list_->row(item))];
    // A double click flips every selected line, not just the one under the cursor; dropped frames
    // stay excluded.
    frame.Ex = frame.Dropped || !frame.Ex;
  }
  SyncChecks();
  ShowCheckState();
}

void FrameListWindow::SetallbuttonClick() {
  Session& s = session_;
  if (list_->count() == 0) return;
  // Dropped frames are skipped and stay excluded.
  for (int i = 0; i < s.Source.FrameCount; ++i)
    if (!s.Tables.Frames[i].Dropped) s.Tables.Frames[i].Ex = false;
  SyncChecks();
  s.Tables.IncludedCount = CountIncluded(s, LastPosition());
  const int position = page_.PreviewSlider->value();
  page_.Frames->setText(
      QString("Frame : %1/%2 ( selected = %2) ").arg(position + 1).arg(s.Source.FrameCount));
  ShowFrameSign(page_.UseFramesign, s.Tables.Frames[PreviewFrameAt(s, position)]);
}

void FrameListWindow::SetnoneframelistbuttonClick() {
  Session& s = session_;
  if (list_->count() == 0) return;
  // Every frame is excluded, dropped or not, so the count is simply zero.
  for (int i = 0; i < s.Source.FrameCount; ++i) s.Tables.Frames[i].Ex = true;
  SyncChecks();
  s.Tables.IncludedCount = 0;
  const int position = page_.PreviewSlider->value();
  page_.Frames->setText(QString("Frame : %1/%2").arg(position + 1).arg(s.Source.FrameCount));
  ShowFrameSign(page_.UseFramesign, s.Tables.Frames[PreviewFrameAt(s, position)]);
}

void FrameListWindow::SortFramelistbuttonClick() {
  Session& s = session_;
  if (!StillFrames(s)) return;
  SortFramelist(s);
  // The reader delivers frames in the order it was opened with: reopen it on the sorted names so
  // frame i is the file the list shows on line i.
  const std::vector<std::string> names(s.Source.FrameFileNames.begin(),
                                       s.Source.FrameFileNames.begin() + s.Source.FrameCount);
  std::unique_ptr<FrameReader> reader;
  if (Status opened = OpenFrameReader(names, reader); !opened.ok()) {
    // A file went away since the open: the source can no longer be read as listed.
    NewMessagedlg(context_.ui, "File error", opened.reason(), "", false, mbOK, MsgKind::Error);
    s.ResetForNewSource();
    emit SourceReplaced(false);
    return;
  }
  // The new reader replaces the old one only after it has opened on the sorted names.
  s.Source.Reader = std::move(reader);
  Refill();
  {
    // The slider is reset with its signals blocked, so the preview is refreshed once, through
    // PreviewRefreshNeeded.
    const QSignalBlocker block(page_.PreviewSlider);
    page_.PreviewSlider->setValue(0);
  }
  emit PreviewRefreshNeeded();
  list_->setCurrentRow(0);
}

void FrameListWindow::SaveFramelistbuttonClick() {
  const Session& s = session_;
  // Nothing to save: the core refuses with its message before any dialog is shown.
  if (!StillFrames(s) || CountIncluded(s, LastPosition()) == 0) {
    SaveFramelistTo(QString());
    return;
  }
  QFileDialog dialog(this, "Сохранить");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(kFrameListFilter);
  dialog.setDefaultSuffix("kfl");
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the save asks in its own words
  if (dialog.exec() == QDialog::Accepted) SaveFramelistTo(dialog.selectedFiles().value(0));
}

bool FrameListWindow::SaveFramelistTo(const QString& path) {
  // An empty path is passed through as well: the core's own checks and message handle it.
  return SaveFramelist(session_, context_.ui, path.toStdString());
}

void FrameListWindow::LoadframelistbuttonClick() {
  const QString path = QFileDialog::getOpenFileName(this, "Открыть", QString(), kFrameListFilter);
  if (!path.isEmpty()) LoadFramelistFrom(path);
}

bool FrameListWindow::LoadFramelistFrom(const QString& path) {
  // ReplacingSource comes before and SourceReplaced after the load, carrying its result, so
  // listeners can let go of the old source and take up the new one.
  emit ReplacingSource();
  Session& s = session_;
  // The loaded list starts in unranked order.
  s.Tables.RankedView = false;
  const bool ok = LoadFramelist(s, context_.bench.settings, context_.ui, path.toStdString(),
                                context_.shell.registry());
  emit SourceReplaced(ok);
  return ok;
}

void FrameListWindow::AddframelistbuttonClick() {
  if (!StillFrames(session_)) return;
  const QString path = QFileDialog::getOpenFileName(this, "Добавить", QString(), kFrameListFilter);
  if (!path.isEmpty()) AddFramelistFrom(path);
}

bool FrameListWindow::AddFramelistFrom(const QString& path) {
  Session& s = session_;
  // Checked again because this can be called directly, not only through the button.
  if (!StillFrames(s)) return false;
  std::vector<std::string> added;
  if (Status read = ReadFrameList(path.toStdString(), added); !read.ok()) {
    NewMessagedlg(context_.ui, "File error", read.reason(), "", false, mbOK, MsgKind::Error);
    return false;
  }
  std::vector<std::string> files(s.Source.FrameFileNames.begin(),
                                 s.Source.FrameFileNames.begin() + s.Source.FrameCount);
  // The current frames and the added names together must fit in kMaxFrames; otherwise nothing
  // changes.
  if (files.size() + added.size() > static_cast<size_t>(kMaxFrames)) {
    NewMessagedlg(context_.ui, "File error",
                  "The list would hold more than " + std::to_string(kMaxFrames) + " frames", "",
                  false, mbOK, MsgKind::Error);
    return false;
  }
  // Ticks are saved by index. The added names go on the end, so after the load the earlier frames
  // keep positions 0 to n-1 and get their ticks back.
  std::vector<bool> excluded(files.size());
  for (size_t i = 0; i < files.size(); ++i) excluded[i] = s.Tables.Frames[i].Ex;
  files.insert(files.end(), added.begin(), added.end());
  // The frames are opened again as one source: the added frames have not been aligned, so
  // every frame is aligned anew, and the earlier frames keep their ticks.
  emit ReplacingSource();
  const bool ok = LoadSource(s, context_.bench.settings, context_.ui, files,
                             SourceOrigin::FrameList, context_.shell.registry());
  // The ticks and the count are restored only when the load succeeded.
  for (size_t i = 0; ok && i < excluded.size(); ++i) s.Tables.Frames[i].Ex = excluded[i];
  if (ok) s.Tables.IncludedCount = CountIncluded(s, s.Source.FrameCount - 1);
  emit SourceReplaced(ok);
  return ok;
}

void FrameListWindow::EmptyframelistbuttonClick() {
  Session& s = session_;
  if (!StillFrames(s)) return;
  // A source of no frames has nothing left to process: it is closed.
  emit ReplacingSource();
  s.ResetForNewSource();
  emit SourceReplaced(false);
}

void FrameListWindow::closeEvent(QCloseEvent* event) {
  // Keeps the page's button in step with the window. setChecked does not emit clicked, so
  // ShowFramelistClick does not run again.
  page_.ShowFramelist->setChecked(false);
  event->accept();
}

}  // namespace kalvinor
