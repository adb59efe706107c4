// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "align/alignment_feature.h"
#include "app/align_controller.h"
#include "app/frame_list_window.h"
#include "app/optimize_controller.h"
#include "app/pages.h"
#include "app/points_controller.h"
#include "app/project_controller.h"
#include "app/settings_binding.h"
#include "app/source_controller.h"
#include "app/stack_controller.h"
#include "app/wavelets_controller.h"
#include "common/error_report.h"
#include "common/ini_file.h"
#include "common/memory_status.h"
#include "common/page_gating.h"
#include "common/paths.h"

namespace kalvinor {

namespace {
const char* const kTabCaptions[] = {"Align", "Коррекция", "Сложить", "Wavelets", "Final",
                                    "About && Help"};
constexpr int kTimer1Interval = 5000;
}  // namespace

QString CountdownText(long remainingMs) {
  const long seconds = std::max(0L, remainingMs) / 1000;
  return QString("Time left: %1:%2:%3")
      .arg(seconds / 3600, 2, 10, QChar('0'))
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

std::string MainWindow::SettingsPath() { return ConfigDir() + "/kalvinor.ini"; }
std::string MainWindow::RegistryPath() { return ConfigDir() + "/registry.ini"; }

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), ui_(this, session_), arguments_(arguments) {
  setObjectName("MainForm");
  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(2, 2, 2, 2);
  tabs_ = new QTabBar;
  tabs_->setObjectName("Tabpages");
  tabs_->setShape(QTabBar::RoundedWest);
  tabs_->setExpanding(false);
  for (const char* caption : kTabCaptions) tabs_->addTab(caption);  // "&&" shows as one ampersand
  row->addWidget(tabs_, 0, Qt::AlignTop);
  pages_ = new QStackedWidget;
  pages_->setObjectName("PageControl1");
  for (QWidget* page : {BuildAlignPage(), BuildOptimizePage(), BuildStackPage(),
                        BuildWaveletsPage(), BuildFinalPage(), BuildAboutPage()})
    pages_->addWidget(page);
  row->addWidget(pages_, 1);
  setCentralWidget(central);
  BuildSpeedBar();
  BuildStatusBar();

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(kTimer1Interval);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  connect(tabs_, &QTabBar::currentChanged, this, &MainWindow::TabpagesChange);
  connect(findChild<QComboBox*>("Processarea"), &QComboBox::currentIndexChanged, this,
          &MainWindow::ProcessareaChange);
  connect(findChild<QLabel*>("MailLabel"), &QLabel::linkActivated, this,
          &MainWindow::MailLabelClick);
  connect(findChild<QComboBox*>("QualityMethodCombo"), &QComboBox::currentIndexChanged, this,
          [this](int index) {
            if (index >= 0) settings_.CopyAlignmethods_ItemIndex = index;
          });
  connect(findChild<QAbstractButton*>("Colourstack"), &QAbstractButton::toggled, this,
          [this](bool on) {
            for (const char* name : {"LRGB", "LRGB2"}) {
              auto* box = findChild<QAbstractButton*>(name);
              box->setEnabled(on);
              if (!on) box->setChecked(false);
            }
            findChild<QAbstractButton*>("Colourprocess2")->setChecked(on);
          });
  connect(findChild<QAbstractButton*>("Autoprocessbox"), &QAbstractButton::toggled, this,
          [this](bool on) { findChild<QWidget*>("Processbutton")->setEnabled(!on); });
  sources_ = new SourceController(this);
  aligner_ = new AlignController(this);
  frameList_ = new FrameListWindow(this);
  points_ = new PointsController(this);
  optimizer_ = new OptimizeController(this);
  stacker_ = std::make_unique<StackController>(this);
  wavelets_ = new WaveletsController(this);
  projects_ = new ProjectController(this);
  resize(1100, 760);
}

int MainWindow::CurrentPage() const { return pages_->currentIndex(); }

MainWindow::~MainWindow() {
  // FormDestroy: the planes go with the session; settings are written while the store is active.
  SaveSettings();
}

void MainWindow::BuildSpeedBar() {
  auto* bar = new QToolBar("Speedbar");
  bar->setObjectName("SpeedBar");
  bar->setMovable(false);
  struct Button {
    const char* name;
    const char* caption;
    void (MainWindow::*slot)();
  } buttons[] = {{"Openbutton", "Открыть", nullptr},
                 {"Cancelbutton", "Отмена", &MainWindow::CancelButtonClick},
                 {"PauseButton", "Пауза", &MainWindow::PauseButtonClick},
                 {"Wizard", "Wizard", nullptr},
                 {"ClipboardFront", "Clipboard", nullptr},
                 {"Projectsave", "Проект", nullptr},
                 {"ProjectSaveas", "Проект как", nullptr},
                 {"projectload", "Загрузить проект", nullptr}};
  for (const Button& b : buttons) {
    QAction* action = bar->addAction(b.caption);
    action->setObjectName(b.name);
    if (b.slot) connect(action, &QAction::triggered, this, b.slot);
  }
  addToolBar(Qt::TopToolBarArea, bar);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("AdvStatusBar1");
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel;
    panels_[i]->setObjectName(QString("Panel%1").arg(i));
    panels_[i]->setMinimumWidth(i >= 2 ? 260 : 60);
    bar->addWidget(panels_[i], i >= 2 ? 1 : 0);
  }
  progress_ = new QProgressBar;
  progress_->setObjectName("ProgressBar1");
  progress_->setMaximumWidth(220);
  progress_->setValue(0);
  bar->addPermanentWidget(progress_);
  ui_.Attach(panels_[2], panels_[3], findChild<QLabel*>("Label22"), progress_);
}

void MainWindow::FormCreate() {
  session_.CommandLineRun = !arguments_.isEmpty();
  QApplication::setApplicationName("Kalvinor V4");
  if (QAction* clip = findChild<QAction*>("ClipboardFront"))
    clip->setVisible(QApplication::clipboard()->mimeData() &&
                     QApplication::clipboard()->mimeData()->hasImage());
  session_.PageLimit = session_.WorkflowStep = 0;
  setWindowTitle("Kalvinor V 4.0 ");
  session_.ProgStatus = 0;

  EnsureDir(ConfigDir());
  IniFile ini(SettingsPath());
  ini.Load();
  settings_.Read(ini);
  ApplySettingsToControls(settings_, this);
  RestorePlacement();
  RefillEstimators(session_.DeveloperMode);
  ui_.SetBringToFront(settings_.Formmessage_Checked);

  // Processing area: the stored choice only while it is held; an unknown text means 512.
  auto* area = findChild<QComboBox*>("Processarea");
  int item = 2;
  if (settings_.HoldProcesarea_Checked) {
    const int stored = area->findText(QString::fromStdString(settings_.Processarea_Text));
    if (stored >= 0) item = stored;
  }
  area->setCurrentIndex(item);
  session_.ChangeProcessingArea(item);
  SaveSettings();

  findChild<QWidget*>("Processbutton")->setEnabled(!findChild<QAbstractButton*>("Autoprocessbox")->isChecked());
  const bool colour = settings_.Colourstack_Checked;
  findChild<QAbstractButton*>("LRGB")->setEnabled(colour);
  findChild<QAbstractButton*>("LRGB2")->setEnabled(colour);
  findChild<QAbstractButton*>("Colourprocess2")->setChecked(colour);
  session_.AviFileName = "none";

  registry_ = std::make_unique<RegistryStore>(RegistryPath());
  shownDir_ = QDir::currentPath().toStdString();
  const RememberedFiles files = RestoreRememberedFiles(*registry_, shownDir_, ui_);
  shownDir_ = files.Dir;
  registry_->Save();

  auto* fft = findChild<QGroupBox*>("FFTsizeGroup")->findChild<QButtonGroup*>();
  if (fft->checkedId() < 0) fft->button(0)->setChecked(true);
  session_.FFTSize = 1 << (fft->checkedId() + 5);

  session_.ClearTables();
  findChild<QLabel*>("MailLabel")->setVisible(!settings_.ErrorReport_Address.empty());
  ShowPage(kAlignPage);
  ColourTabs();
  ui_.SetStatus(2, "");
  ui_.SetStatus(3, "");
  if (settings_.ShowCmd == "3") showMaximized();
  ui_.ShowMemoryUsed(MemoryUsedMegabytes());
}

void MainWindow::RestorePlacement() {
  NormalPosition p;
  if (settings_.ShowCmd == "3" || settings_.ShowCmd == "0" || !ParseNormpos(settings_.Normpos, p))
    return;
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  if (p.left >= screen.width() || p.top >= screen.height()) return;
  const int width = std::min(p.right - p.left, screen.width() - p.left);
  const int height = std::min(p.bottom - p.top, screen.height() - p.top);
  setGeometry(p.left, p.top, width, height);
}

void MainWindow::SaveSettings() {
  CollectSettingsFromControls(this, settings_);
  settings_.ShowCmd = isMaximized() ? "3" : "1";
  const QRect g = normalGeometry();
  settings_.Normpos = QString("%1,%2,%3,%4")
                          .arg(g.left()).arg(g.top()).arg(g.right() + 1).arg(g.bottom() + 1)
                          .toStdString();
  if (auto* area = findChild<QComboBox*>("Processarea"))
    settings_.Processarea_Text = area->currentText().toStdString();
  IniFile ini(SettingsPath());
  ini.Load();  // keep keys other versions wrote
  settings_.Write(ini);
  if (EnsureDir(ConfigDir())) ini.Save();
}

void MainWindow::RefillEstimators(bool all) {
  auto* combo = findChild<QComboBox*>("QualityMethodCombo");
  const QSignalBlocker block(combo);
  combo->clear();
  for (int i = 0; i < (all ? 7 : 5); ++i) combo->addItem(kQualityEstimators[i]);
  // An index stored in developer mode may not exist in the short list.
  const int index = std::clamp(settings_.CopyAlignmethods_ItemIndex, 0, combo->count() - 1);
  combo->setCurrentIndex(index);
  settings_.CopyAlignmethods_ItemIndex = index;
}

void MainWindow::SetDeveloperMode(bool on) {
  session_.DeveloperMode = on;
  findChild<QWidget*>("Developersmode")->setVisible(on);
  findChild<QWidget*>("Checkupdates")->setVisible(on);
  RefillEstimators(on);
}

void MainWindow::ShowPage(int index) {
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(index);
  pages_->setCurrentIndex(index);
}

void MainWindow::ColourTabs() {
  for (int i = 0; i < tabs_->count(); ++i) {
    const bool closed = i != kAboutPage && (i > session_.PageLimit ||
                                            (session_.SingleImage && i <= kOptimizePage));
    tabs_->setTabTextColor(i, closed ? QColor(Qt::gray) : palette().color(QPalette::WindowText));
  }
}

void MainWindow::TabpagesChange(int index) {
  if (QAction* clip = findChild<QAction*>("ClipboardFront"))
    clip->setVisible(QApplication::clipboard()->mimeData() &&
                     QApplication::clipboard()->mimeData()->hasImage());
  const int shown = GateTab(session_, ui_, index);
  ShowPage(shown);
  if (shown == kAboutPage) ShowMemoryStatus();
  const bool autoprocess = findChild<QAbstractButton*>("Autoprocessbox")->isChecked();
  findChild<QWidget*>("Processbutton")->setEnabled(!autoprocess);
  ColourTabs();
}

void MainWindow::ShowMemoryStatus() {
  auto* memo = findChild<QPlainTextEdit*>("Memo1");
  memo->clear();
  for (const std::string& line : MemoryStatusLines(ReadSystemMemory()))
    memo->appendPlainText(QString::fromStdString(line));
}

void MainWindow::CancelButtonClick() {
  const int answer = NewMessagedlg(ui_, "    Отмена ...", "Хотите отменить ?      ", "", false,
                                   mbYes | mbNo, MsgKind::Confirmation);
  session_.CancelRequested = answer == mrYes;
  if (session_.CancelRequested) {
    if (QWidget* progress = findChild<QWidget*>("MultiAlignprogresswindow")) progress->hide();
  }
  update();
  QApplication::restoreOverrideCursor();
}

void MainWindow::PauseButtonClick() {
  QMessageBox::information(this, windowTitle(), "Приостановлено, ОК для продолжения   ");
}

void MainWindow::Timer1Timer() {
  multiAlignRemainingMs_ = std::max(0L, multiAlignRemainingMs_ - kTimer1Interval);
  if (auto* label = findChild<QLabel*>("Multialigntimer"))
    label->setText(CountdownText(multiAlignRemainingMs_));
}

void MainWindow::SetMultiAlignCountdown(long remainingMs) {
  multiAlignRemainingMs_ = std::max(0L, remainingMs);
  if (auto* label = findChild<QLabel*>("Multialigntimer"))
    label->setText(CountdownText(multiAlignRemainingMs_));
  if (multiAlignRemainingMs_ > 0)
    timer1_->start();
  else
    timer1_->stop();
}

void MainWindow::MailLabelClick() {
  ShowMemoryStatus();
  ErrorReportFields f;
  f.address = settings_.ErrorReport_Address;
  f.version = "V 4.0";
  f.os = (QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion()).toStdString();
  f.memoryKb = static_cast<long>(ReadSystemMemory().totalBytes / 1024);
  f.imageWidth = session_.ImageWidth;
  f.imageHeight = session_.ImageHeight;
  f.caption = windowTitle().toStdString();
  f.processingArea = session_.ProcessingAreaSize;
  f.alignBox = session_.FFTSize;
  f.lastFrameIndex = std::max(0, session_.FrameCount - 1);
  if (QScreen* screen = QApplication::primaryScreen()) {
    f.screenDepth = screen->depth();
    f.screenWidth = screen->size().width();
    f.screenHeight = screen->size().height();
  }
  f.programDir = ConfigDir();
  f.memoryUsedMb = MemoryUsedMegabytes();
  const std::string link = BuildErrorReportMailto(f);
  if (!link.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
}

void MainWindow::ProcessareaChange(int item) {
  if (item >= 0) session_.ChangeProcessingArea(item);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A loop is pumping messages under us: stop it first, close once it has returned.
  if (session_.Busy()) {
    session_.CancelRequested = true;
    closePending_ = true;
    event->ignore();
    QTimer::singleShot(200, this, [this] {
      if (closePending_) close();
    });
    return;
  }
  closePending_ = false;
  if (session_.ResultSaved || session_.PageLimit <= 2) {
    event->accept();
    return;
  }
  const int answer = NewMessagedlg(ui_, "Выход            ",
                                   "Вы не сохранились .\n\rСохранить кадр?       ", "", false,
                                   mbYes | mbNo | mbCancel, MsgKind::Confirmation);
  session_.CancelRequested = true;
  if (answer == mrNo) {
    event->accept();
    return;
  }
  // Cancel keeps the window; Yes would save the processed image, and a window whose image was
  // not saved stays open.
  event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_A &&
      event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    SetDeveloperMode(!session_.DeveloperMode);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  auto* buttons = findChild<QGroupBox*>("FFTsizeGroup")->findChild<QButtonGroup*>();
  const int item = WheelBoxItem(session_.ProgStatus, buttons->checkedId(), event->angleDelta().y());
  if (item == buttons->checkedId()) {
    QMainWindow::wheelEvent(event);
    return;
  }
  // A click, so that the new size goes through the box-size rules.
  buttons->button(item)->click();
  buttons->button(item)->setFocus();
}

}  // namespace kalvinor
