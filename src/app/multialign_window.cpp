// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/multialign_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "optimize/align_points.h"

namespace kalvinor {

namespace {

// This is both the timer interval and the amount each Tick subtracts, so the countdown moves in
// 5-second steps: 12000 becomes 7000, then 2000, then 0.
constexpr int kCountdownStepMs = 5000;

// The button is added to the layout, which reparents it to the layout's widget, so the caller
// needs no delete.
QPushButton* Button(QBoxLayout* layout, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  layout->addWidget(button);
  return button;
}

}  // namespace

// This is a floating tool window. On the left a read-only table shows each point's number, X, Y
// and FFT box size, and on the right a checkable list holds one line per point. Below them are the
// point buttons, the method choice and the start button.
MultialignWindow::MultialignWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("Multialignwindow");
  setWindowTitle("Окно Мультисовмещения");
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, 4);
  grid_->setObjectName("StringGrid1");
  grid_->setHorizontalHeaderLabels({"", "X", "Y", "FFT"});
  grid_->verticalHeader()->hide();
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The number column is narrower than the three value columns.
  for (int c = 0; c < 4; ++c) grid_->setColumnWidth(c, c == 0 ? 36 : 56);
  // The filter turns Delete on the table into the DeletePressed signal; see eventFilter.
  grid_->installEventFilter(this);
  auto* lists = new QHBoxLayout;
  // The table and the point list share the width 3 to 2.
  lists->addWidget(grid_, 3);
  // A checked line takes its point into the stack.
  pointList_ = new QListWidget;
  pointList_->setObjectName("Alignmentpointlist");
  lists->addWidget(pointList_, 2);
  layout->addLayout(lists, 1);

  count_ = new QLabel("Alignmentpoints: 0");
  count_->setObjectName("Alignmentpointslabel");
  layout->addWidget(count_);
  auto* form = new QFormLayout;
  maxDist_ = new QSpinBox;
  maxDist_->setObjectName("MaxDist");
  // The distance can be set from 25 to 200 and starts at 100.
  maxDist_->setRange(25, 200);
  maxDist_->setValue(100);
  form->addRow("Мин. расстояние", maxDist_);
  auto* alignments = new QSpinBox;  // the number of points, kept for the stack
  alignments->setObjectName("Alignments");
  alignments->setRange(2, 49);
  alignments->setValue(3);
  layout->addLayout(form);
  layout->addWidget(alignments);
  // The box is hidden but stays in the layout and keeps its value.
  alignments->hide();

  auto* buttons = new QHBoxLayout;
  suggest_ = Button(buttons, "EstimateBestAlign", "Предложить\nточки");
  clear_ = Button(buttons, "ClearAlignmentpoints", "Очистить");
  layout->addLayout(buttons);
  auto* files = new QHBoxLayout;
  save_ = Button(files, "SavePoints", "Сохранить");
  load_ = Button(files, "Loadpoints", "Загрузить");
  layout->addLayout(files);
  reset_ = Button(layout, "Resetalignpoints", "Reset");
  reset_->setToolTip("Every point takes the shifts of alignment point 1 again");
  zones_ = new QCheckBox("Зоны совмещения");
  zones_->setObjectName("Alignmentzones");
  zones_->setToolTip("The zone of each point drawn over the preview");
  layout->addWidget(zones_);
  stackZones_ = new QCheckBox("Показать секции совмещения");
  stackZones_->setObjectName("Alignmentpoints");
  stackZones_->setToolTip("The zones of the enabled points drawn over the stacked image");
  layout->addWidget(stackZones_);

  auto* method = new QGroupBox("Метод");
  method->setObjectName("MultiAlign");
  auto* methodLayout = new QVBoxLayout(method);
  multiAlign_ = new QButtonGroup(method);
  const char* const items[] = {"Простой (быстро)", "Множественный"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(items[i]);
    radio->setObjectName(QString("MultiAlign_%1").arg(i));
    multiAlign_->addButton(radio, i);
    methodLayout->addWidget(radio);
  }
  // The button ids follow the items order, 0 and 1, and the window starts on kSeveralPoints.
  multiAlign_->button(kSeveralPoints)->setChecked(true);
  layout->addWidget(method);
  fullOptim_ = new QCheckBox("Full optimize");
  fullOptim_->setObjectName("MultiFullOptim");
  layout->addWidget(fullOptim_);
  auto* startRow = new QHBoxLayout;
  start_ = Button(startRow, "StartAlign", "Выровнять");
  layout->addLayout(startRow);
  resize(380, 560);
}

// Points are numbered from 1 and point p fills table row p-1. Signals are blocked while both views
// are refilled, so the refill does not look like user edits. The selection is kept by point number
// only while that number still exists: with 5 selected and a new set of 3, no row is selected.
void MultialignWindow::ShowPoints(const AlignPointSet& points) {
  const int selected = SelectedPoint();
  const QSignalBlocker block(grid_);
  grid_->setRowCount(points.Count());
  for (int p = 1; p <= points.Count(); ++p) {
    const AlignPoint& point = points.Point(p);
    const int values[4] = {p, point.PointX, point.PointY, point.PointBoxSize};
    for (int c = 0; c < 4; ++c)
      grid_->setItem(p - 1, c, new QTableWidgetItem(QString::number(values[c])));
  }
  if (selected > 0 && selected <= points.Count()) grid_->selectRow(selected - 1);
  const QSignalBlocker blockList(pointList_);
  pointList_->clear();
  for (int p = 1; p <= points.Count(); ++p) {
    auto* line = new QListWidgetItem("Point " + QString::number(p), pointList_);
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
    // Each point's check box starts from its PointEnabled flag.
    line->setCheckState(points.Point(p).PointEnabled ? Qt::Checked : Qt::Unchecked);
  }
  count_->setText("Alignmentpoints: " + QString::number(points.Count()));
}

// The result is numbered from 1, and 0 means no point is selected. Rows are selected whole, so the
// first selected item's row is the selected row.
int MultialignWindow::SelectedPoint() const {
  const QList<QTableWidgetItem*> items = grid_->selectedItems();
  return items.isEmpty() ? 0 : items.front()->row() + 1;
}

// Delete on the table is consumed and only signalled, so the table itself never handles it; every
// other event goes on.
bool MultialignWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    emit DeletePressed();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The timer is created stopped, and SetCountdown starts it.
MultiAlignProgressWindow::MultiAlignProgressWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("MultiAlignprogresswindow");
  setWindowTitle("Alignmentpoints");
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel;
  caption_->setObjectName("MultiAligncaption");
  layout->addWidget(caption_);
  bar_ = new QProgressBar;
  bar_->setObjectName("MultiAlignProgressbar");
  layout->addWidget(bar_);
  countdown_ = new QLabel;
  countdown_->setObjectName("Multialigntimer");
  layout->addWidget(countdown_);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(kCountdownStepMs);
  connect(timer1_, &QTimer::timeout, this, &MultiAlignProgressWindow::Tick);
  resize(300, 100);
}

void MultiAlignProgressWindow::Show(const QString& caption, int done, int total) {
  caption_->setText(caption);
  // A maximum of at least 1 keeps total 0 from setting a 0..0 range, which QProgressBar draws as a
  // busy indicator.
  bar_->setMaximum(std::max(total, 1));
  bar_->setValue(done);
  show();
}

// A negative time counts as 0. The timer runs only while time is left; start() on a running timer
// restarts its interval.
void MultiAlignProgressWindow::SetCountdown(long remainingMs) {
  remainingMs_ = std::max(0L, remainingMs);
  countdown_->setText(CountdownText(remainingMs_));
  if (remainingMs_ > 0)
    timer1_->start();
  else
    timer1_->stop();
}

void MultiAlignProgressWindow::Tick() {
  // Each tick takes one step off and stops at 0 rather than going negative.
  remainingMs_ = std::max(0L, remainingMs_ - kCountdownStepMs);
  countdown_->setText(CountdownText(remainingMs_));
}

// The hours do not wrap: 3725000 ms is 3725 s, shown as 01:02:05, and 360000 s shows 100 hours. A
// negative input shows 00:00:00.
QString CountdownText(long remainingMs) {
  const long seconds = std::max(0L, remainingMs) / 1000;
  return QString("Time left: %1:%2:%3")
      .arg(seconds / 3600, 2, 10, QChar('0'))
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

}  // namespace kalvinor
