// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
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
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <functional>

#include "align/alignment_feature.h"
#include "common/parallel.h"
#include "app/align_controller.h"
#include "app/chain_controller.h"
#include "app/final_controller.h"
#include "app/frame_list_window.h"
#include "app/guide_window.h"
#include "app/language_controller.h"
#include "app/image_info_window.h"
#include "app/optimize_controller.h"
#include "app/points_controller.h"
#include "app/project_controller.h"
#include "app/settings_binding.h"
#include "app/shrinkview.h"
#include "app/source_controller.h"
#include "app/stack_controller.h"
#include "app/stack_save.h"
#include "app/avi_export_controller.h"
#include "app/calibration_controller.h"
#include "app/tool_window.h"
#include "app/wavelets_controller.h"
#include "common/error_report.h"
#include "common/ini_file.h"
#include "common/memory_status.h"
#include "common/paths.h"
#include "input/avi_ffmpeg.h"

namespace kalvinor {

namespace {
// The caption order fixes the tab indexes, and the constructor adds the pages to the stack in the
// same order, so tab i always shows stack page i; ShowPage sets both to one index and relies on
// that.
const char* const kTabCaptions[] = {"Align",    "Коррекция", "Сложить",
                                    "Wavelets", "Final",     "About && Help"};
}  // namespace

// Both files sit in ConfigDir(), which FormCreate creates before it reads the settings and
// SaveSettings checks again before it writes them.
std::string MainWindow::SettingsPath() {
  return ConfigDir() + "/kalvinor.ini";
}
std::string MainWindow::RegistryPath() {
  return ConfigDir() + "/registry.ini";
}

// The constructor only builds widgets, wires them and creates the controllers; FormCreate reads
// the stored settings and applies them later. The about page must exist before BuildStatusBar,
// because that method hands pages_.about.Label22 to ui_.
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
  // The strip is kept in pages_ so that code given only the pages can reach it.
  pages_.Tabpages = tabs_;
  pageStack_ = new QStackedWidget;
  pageStack_->setObjectName("PageControl1");
  pages_.align = BuildAlignPage();
  pages_.optimize = BuildOptimizePage();
  pages_.stack = BuildStackPage();
  pages_.wavelets = BuildWaveletsPage();
  pages_.final = BuildFinalPage();
  pages_.about = BuildAboutPage();
  // The order here must match kTabCaptions, or a tab would show another stage's page.
  for (QWidget* page : {pages_.align.page, pages_.optimize.page, pages_.stack.page,
                        pages_.wavelets.page, pages_.final.page, pages_.about.page})
    pageStack_->addWidget(page);
  row->addWidget(pageStack_, 1);
  setCentralWidget(central);
  // This must come before BuildStatusBar, whose second cancel button triggers
  // pages_.speedBar.Cancelbutton.
  pages_.speedBar = BuildSpeedBar();
  connect(pages_.speedBar.Cancelbutton, &QAction::triggered, this, &MainWindow::CancelButtonClick);
  connect(pages_.speedBar.PauseButton, &QAction::triggered, this, &MainWindow::PauseButtonClick);
  addToolBar(Qt::TopToolBarArea, pages_.speedBar.bar);
  BuildStatusBar();

  // This is connected before ConnectControllers adds the controllers' PageEntered slots, and Qt
  // calls the slots of one signal in the order they were connected. The window therefore gates and
  // shows the page before any controller reacts to it.
  connect(tabs_, &QTabBar::currentChanged, this, &MainWindow::TabpagesChange);
  connect(pages_.wavelets.Processarea, &QComboBox::currentIndexChanged, this,
          &MainWindow::ProcessareaChange);
  connect(pages_.about.MailLabel, &QLabel::linkActivated, this, &MainWindow::MailLabelClick);
  // An empty combo reports index -1; the guard keeps the stored estimator from being overwritten
  // by it.
  connect(pages_.align.QualityMethodCombo, &QComboBox::currentIndexChanged, this,
          [this](int index) {
            if (index >= 0) settings_.CopyAlignmethods_ItemIndex = index;
          });
  // Turning colour stacking off disables the LRGB boxes on both pages and also unchecks them, so a
  // hidden LRGB choice cannot stay active. The stack page's colour box mirrors the state.
  connect(pages_.align.Colourstack, &QAbstractButton::toggled, this, [this](bool on) {
    for (QAbstractButton* box : {pages_.align.LRGB, pages_.stack.LRGB2}) {
      box->setEnabled(on);
      if (!on) box->setChecked(false);
    }
    pages_.stack.Colourprocess2->setChecked(on);
  });
  // With automatic processing on, the manual process button is disabled.
  connect(pages_.wavelets.Autoprocessbox, &QAbstractButton::toggled, this,
          [this](bool on) { pages_.wavelets.Processbutton->setEnabled(!on); });
  connect(pages_.about.Messagesound, &QAbstractButton::toggled, this,
          [this](bool on) { ui_.SetSound(on); });
  // The worker count changes as soon as the spin box does, not only at start-up.
  connect(pages_.about.Threads, &QSpinBox::valueChanged, this, [](int n) { SetWorkerThreads(n); });
  // The guide shares the window's pages and session; the Wizard action only shows or hides it.
  guide_ = new GuideWindow(this, pages_, session_);
  connect(pages_.speedBar.Wizard, &QAction::triggered, this,
          [this] { guide_->setVisible(!guide_->isVisible()); });

  // This is created from settings_ before any controller exists.
  places_ = std::make_unique<ToolWindowPlaces>(settings_);
  pages_.imageInfo = new ImageInfoWindow(this, bench_);
  pages_.imageInfo->AttachButton(pages_.wavelets.ImageInfobutton);
  // Every controller gets the same context, and *this goes in as the WindowShell through which the
  // controllers ask the window to show or colour pages.
  const WindowContext context{this, bench_, ui_, pages_, *this};
  // Each controller takes references to those made before it: the aligner uses points, the
  // optimizer uses the aligner's graphs and points, the stacker uses points, calibration and AVI
  // export use the stacker, and the shrink view uses the final controller. The header declares the
  // members in the same order, so they are destroyed in reverse order.
  sources_ = std::make_unique<SourceController>(context);
  points_ = std::make_unique<PointsController>(context);
  aligner_ = std::make_unique<AlignController>(context, *points_);
  frameList_ = std::make_unique<FrameListWindow>(context);
  optimizer_ = std::make_unique<OptimizeController>(context, *aligner_->graphs(), *points_);
  stacker_ = std::make_unique<StackController>(context, *points_);
  calibration_ = std::make_unique<CalibrationController>(context, *stacker_);
  aviExport_ = std::make_unique<AviExportController>(context, *stacker_);
  wavelets_ = std::make_unique<WaveletsController>(context);
  final_ = std::make_unique<FinalController>(context);
  shrinkview_ = std::make_unique<Shrinkview>(context, *final_);
  projects_ = std::make_unique<ProjectController>(context);
  language_ = std::make_unique<LanguageController>(this, pages_, settings_, ui_);
  // Only the list is filled here; language_->Start() runs in FormCreate after the settings are
  // read.
  language_->ListLanguages();
  // This runs after every controller exists, because it dereferences them all.
  ConnectControllers();
  AddShortcuts();
  // This is only the first size; RestorePlacement or showMaximized in FormCreate may replace it.
  resize(1100, 760);
}

// The usual keys, whatever page is shown. Each does what its button does, so a key does nothing
// where the button is disabled; Esc only interrupts a run.
void MainWindow::AddShortcuts() {
  // The lambdas capture this reference to a member of the window, so they stay valid as long as
  // the shortcuts, which are the window's children.
  const SpeedBar& bar = pages_.speedBar;
  const struct {
    QKeySequence keys;
    std::function<void()> run;
  } keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), [&bar] { bar.Openbutton->trigger(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { pages_.wavelets.savebmp2button->click(); }},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [&bar] { bar.Projectsave->trigger(); }},
      {QKeySequence(Qt::Key_F1), [this] { tabs_->setCurrentIndex(kAboutPage); }},
      {QKeySequence(Qt::Key_Escape),
       [this] {
         // CancelButtonClick still asks for confirmation, so Esc only opens the question.
         if (session_.Run.Busy()) CancelButtonClick();
       }},
  };
  // Each QShortcut is parented to the window, which deletes it; the default window context makes
  // each key work on every page.
  for (const auto& key : keys)
    connect(new QShortcut(key.keys, this), &QShortcut::activated, this, key.run);
}

// What one controller tells the others. Each is a notice or a request that returns nothing;
// what a controller must ask, it asks the one it was given when it was made.
void MainWindow::ConnectControllers() {
  // These are plain pointers taken only to shorten the connections; ownership stays with the
  // unique_ptr members.
  SourceController* sources = sources_.get();
  AlignController* aligner = aligner_.get();
  PointsController* points = points_.get();
  WaveletsController* wavelets = wavelets_.get();
  // Three sources ask for a preview redraw, and the source controller's slider handler redraws for
  // all of them.
  connect(aligner, &AlignController::PreviewRefreshNeeded, sources,
          &SourceController::PreviewSliderChange);
  connect(points, &PointsController::PreviewRefreshNeeded, sources,
          &SourceController::PreviewSliderChange);
  connect(frameList_.get(), &FrameListWindow::PreviewRefreshNeeded, sources,
          &SourceController::PreviewSliderChange);
  // Both the frame list and a loaded project can replace the source; either way the source
  // controller shows the new one.
  connect(frameList_.get(), &FrameListWindow::SourceReplaced, sources,
          &SourceController::ShowOpenedSource);
  connect(projects_.get(), &ProjectController::SourceReplaced, sources,
          &SourceController::ShowOpenedSource);
  // One SourceOpened notice reaches the frame list, calibration and the image info window.
  connect(sources, &SourceController::SourceOpened, frameList_.get(), &FrameListWindow::Refill);
  connect(sources, &SourceController::SingleImageOpened, wavelets,
          &WaveletsController::StackSingleImage);
  // Suspended work belongs to the source it was started on, and a run waiting for a click holds
  // the window open.
  connect(frameList_.get(), &FrameListWindow::ReplacingSource, sources,
          &SourceController::ReplacingSource);
  // The fan-out of ReplacingSource ends the runs that the aligner and points controllers left
  // waiting, resets the wavelets page and ends the chain's wait for a reference.
  connect(sources, &SourceController::ReplacingSource, aligner, &AlignController::EndSuspendedRun);
  connect(sources, &SourceController::ReplacingSource, wavelets,
          &WaveletsController::ResetForNewSource);
  connect(sources, &SourceController::ReplacingSource, points, &PointsController::EndSuspendedRun);
  connect(sources, &SourceController::ReplacingSource, stacker_->chain(),
          &ChainController::EndReferenceWait);
  // Closing ends only the align and points runs; wavelets and the chain are not told.
  connect(this, &MainWindow::Closing, aligner, &AlignController::EndSuspendedRun);
  connect(this, &MainWindow::Closing, points, &PointsController::EndSuspendedRun);
  // Before a project is saved, the wavelets controller copies its controls into the project data.
  connect(projects_.get(), &ProjectController::CollectingControls, wavelets,
          &WaveletsController::ReadControls);
  // On Loaded the slots run in connection order: the wavelets controls are shown first, then the
  // calibration switches are synced, then the processed image is shown.
  connect(projects_.get(), &ProjectController::Loaded, wavelets, &WaveletsController::ShowControls);
  connect(projects_.get(), &ProjectController::Loaded, calibration_.get(),
          &CalibrationController::SyncSwitches);
  connect(sources, &SourceController::SourceOpened, calibration_.get(),
          &CalibrationController::SyncSwitches);
  connect(projects_.get(), &ProjectController::Loaded, wavelets,
          &WaveletsController::ShowProcessed);
  // After the window's own tab handler has gated and shown the page.
  connect(tabs_, &QTabBar::currentChanged, wavelets, &WaveletsController::PageEntered);
  connect(tabs_, &QTabBar::currentChanged, final_.get(), &FinalController::PageEntered);
  // One render updates both the shrink view and the image info window.
  connect(wavelets, &WaveletsController::Rendered, shrinkview_.get(),
          &Shrinkview::WaveletsRendered);
  connect(sources, &SourceController::SourceOpened, pages_.imageInfo,
          &ImageInfoWindow::SourceOpened);
  connect(wavelets, &WaveletsController::Rendered, pages_.imageInfo, &ImageInfoWindow::Rendered);
  // Saving on the Final page is reported to the stack's save logic.
  connect(final_.get(), &FinalController::Saved, stacker_->save(), &StackSave::FinalSaved);
}

// This reads the page stack rather than the tab strip; ShowPage keeps the two equal.
int MainWindow::CurrentPage() const {
  return pageStack_->currentIndex();
}

MainWindow::~MainWindow() {
  // FormDestroy: the planes go with the session; settings are written while the store is active.
  SaveSettings();
}

// The bar holds four text panels, then a progress bar and a second cancel button at the right.
// Only panels 2 and 3 are given to ui_, so SetStatus(2, …) and SetStatus(3, …) write to them.
void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("AdvStatusBar1");
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel;
    panels_[i]->setObjectName(QString("Panel%1").arg(i));
    // Panels 0 and 1 stay narrow and keep their width; panels 2 and 3 are at least 260 wide and
    // share the space that is left.
    panels_[i]->setMinimumWidth(i >= 2 ? 260 : 60);
    bar->addWidget(panels_[i], i >= 2 ? 1 : 0);
  }
  progress_ = new QProgressBar;
  progress_->setObjectName("ProgressBar1");
  progress_->setMaximumWidth(220);
  progress_->setValue(0);
  bar->addPermanentWidget(progress_);
  // A second cancel where the progress is watched; it acts as the speed bar's.
  auto* cancel2 = new QPushButton("Отмена");
  cancel2->setObjectName("Cancel2button");
  bar->addPermanentWidget(cancel2);
  // The click goes through the speed bar's action, so it reaches CancelButtonClick and its
  // confirmation like the toolbar button does.
  connect(cancel2, &QPushButton::clicked, pages_.speedBar.Cancelbutton, &QAction::trigger);
  ui_.Attach(panels_[2], panels_[3], pages_.about.Label22, progress_);
}

// The steps must run in this order: the settings are read and applied to the controls before the
// window is placed, the estimator list is clamped against the stored index, and then the
// processing area is chosen. The file is written back at once, and the registry is opened only
// after that.
void MainWindow::FormCreate() {
  // Any command-line argument at all marks the session as a command-line run.
  session_.Run.CommandLineRun = !arguments_.isEmpty();
  QApplication::setApplicationName("Kalvinor V4");
  // The clipboard button is shown only while the clipboard holds an image; TabpagesChange checks
  // this again on every page change.
  pages_.speedBar.ClipboardFront->setVisible(QApplication::clipboard()->mimeData() &&
                                             QApplication::clipboard()->mimeData()->hasImage());
  // Only the Align page is open until work advances PageLimit.
  session_.Progress.PageLimit = kAlignPage;
  session_.Progress.Step = WorkflowStep::None;
  setWindowTitle("Kalvinor V 4.0 ");
  session_.Progress.Status = ProgStatus::Nothing;

  EnsureDir(ConfigDir());
  IniFile ini(SettingsPath());
  ini.Load();
  settings_.Read(ini);
  ApplySettingsToControls(settings_, this);
  RestorePlacement();
  // At this point DeveloperMode is whatever the session already holds, which decides between the
  // short and the long estimator list.
  RefillEstimators(session_.Run.DeveloperMode);
  ui_.SetBringToFront(settings_.Formmessage_Checked);
  ui_.SetSound(settings_.Messagesound_Checked);
  SetWorkerThreads(settings_.Threads_Value);

  // Processing area: the stored choice only while it is held; an unknown text means 512.
  QComboBox* area = pages_.wavelets.Processarea;
  // findText returns -1 for text that is not in the list, which leaves item 2.
  int item = 2;
  if (settings_.HoldProcesarea_Checked) {
    const int stored = area->findText(QString::fromStdString(settings_.Processarea_Text));
    if (stored >= 0) item = stored;
  }
  area->setCurrentIndex(item);
  // currentIndexChanged does not fire when the index is already item, so the session is told
  // directly rather than through ProcessareaChange.
  session_.ChangeProcessingArea(item);
  language_->Start();
  // This writes back at once the area just chosen and the estimator index that RefillEstimators
  // clamped.
  SaveSettings();

  pages_.wavelets.Processbutton->setEnabled(!pages_.wavelets.Autoprocessbox->isChecked());
  // The Colourstack toggled handler runs only when the state changes, so a stored value equal to
  // the box's current state would never reach these controls; they are set here directly.
  const bool colour = settings_.Colourstack_Checked;
  pages_.align.LRGB->setEnabled(colour);
  pages_.stack.LRGB2->setEnabled(colour);
  pages_.stack.Colourprocess2->setChecked(colour);
  session_.Source.AviFileName = "none";

  registry_ = std::make_unique<RegistryStore>(RegistryPath());
  shownDir_ = QDir::currentPath().toStdString();
  // The current directory is the fallback; the stored folder replaces it when it is restored.
  const RememberedFiles files = RestoreRememberedFiles(*registry_, shownDir_, ui_);
  shownDir_ = files.Dir;
  // A failed save of the registry file is reported through ui_ and start-up carries on.
  ReportUnstoredSetting(ui_, registry_->Save());

  QButtonGroup* fft = pages_.align.FFTsizeGroup;
  // If no box size is checked, the first button is checked. The size is 2^(id+5): id 0 gives 32,
  // id 1 gives 64, and id 3 gives 256.
  if (fft->checkedId() < 0) fft->button(0)->setChecked(true);
  session_.Geometry.FFTSize = 1 << (fft->checkedId() + 5);

  session_.ClearTables();
  // The report link is hidden when no report address is set.
  pages_.about.MailLabel->setVisible(!settings_.ErrorReport_Address.empty());
  // ShowPage blocks the tab signals, so TabpagesChange does not run for this first page.
  ShowPage(kAlignPage);
  ColourTabs();
  ui_.SetStatus(2, "");
  ui_.SetStatus(3, "");
  // "3" is what SaveSettings writes for a maximized window; RestorePlacement has already skipped
  // the geometry in that case.
  if (settings_.ShowCmd == "3") showMaximized();
  ui_.ShowMemoryUsed(MemoryUsedMegabytes());
}

// Normpos holds left,top,right,bottom, with right and bottom one past the edge, as SaveSettings
// writes them. Nothing is done for ShowCmd "3" or "0" or for text that does not parse. The size is
// clipped to the screen: on a 1920×1040 area, 1500,100,2300,900 gives width min(800, 420) = 420
// and height min(800, 940) = 800.
void MainWindow::RestorePlacement() {
  NormalPosition p;
  if (settings_.ShowCmd == "3" || settings_.ShowCmd == "0" || !ParseNormpos(settings_.Normpos, p))
    return;
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  // A window whose top-left corner lies right of or below the screen keeps its default placement.
  if (p.left >= screen.width() || p.top >= screen.height()) return;
  const int width = std::min(p.right - p.left, screen.width() - p.left);
  const int height = std::min(p.bottom - p.top, screen.height() - p.top);
  setGeometry(p.left, p.top, width, height);
}

void MainWindow::SaveSettings() {
  CollectSettingsFromControls(this, settings_);
  // Any state that is not maximized is stored as "1".
  settings_.ShowCmd = isMaximized() ? "3" : "1";
  // normalGeometry is the unmaximized rectangle, so a window closed maximized still remembers its
  // normal size. QRect's right() is left+width-1, hence the +1: left 100 with width 800 is stored
  // as 900.
  const QRect g = normalGeometry();
  settings_.Normpos = QString("%1,%2,%3,%4")
                          .arg(g.left())
                          .arg(g.top())
                          .arg(g.right() + 1)
                          .arg(g.bottom() + 1)
                          .toStdString();
  settings_.Processarea_Text = pages_.wavelets.Processarea->currentText().toStdString();
  IniFile ini(SettingsPath());
  ini.Load();  // keep keys other versions wrote
  settings_.Write(ini);
  // The file is written only if the folder exists or can be made, and a failed write is reported
  // rather than thrown.
  if (EnsureDir(ConfigDir())) ReportUnstoredSetting(ui_, ini.Save());
}

// The blocker keeps clear() and addItem() from firing the index lambda, which would otherwise
// overwrite the stored estimator with 0 or -1.
void MainWindow::RefillEstimators(bool all) {
  QComboBox* combo = pages_.align.QualityMethodCombo;
  const QSignalBlocker block(combo);
  combo->clear();
  // The long list has 7 entries in developer mode and the short one has 5.
  for (int i = 0; i < (all ? 7 : 5); ++i) combo->addItem(kQualityEstimators[i]);
  // An index stored in developer mode may not exist in the short list.
  const int index = std::clamp(settings_.CopyAlignmethods_ItemIndex, 0, combo->count() - 1);
  combo->setCurrentIndex(index);
  // The clamped index is written back so the settings never hold an index the list lacks.
  settings_.CopyAlignmethods_ItemIndex = index;
}

// Ctrl+Shift+A calls this to flip the mode. It shows or hides the developer controls and rebuilds
// the estimator list at the matching length.
void MainWindow::SetDeveloperMode(bool on) {
  session_.Run.DeveloperMode = on;
  pages_.about.Developersmode->setVisible(on);
  pages_.about.Checkupdates->setVisible(on);
  pages_.wavelets.Clipboardcompare->setVisible(on);
  for (QWidget* control :
       {static_cast<QWidget*>(pages_.align.FOMlabel), static_cast<QWidget*>(pages_.align.FOMspin),
        static_cast<QWidget*>(pages_.align.Pix[0]), static_cast<QWidget*>(pages_.align.Pix[1])})
    control->setVisible(on);
  RefillEstimators(on);
}

void MainWindow::ShowPage(int index) {
  // The blocker stops setCurrentIndex from re-entering TabpagesChange, which itself calls this
  // method.
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(index);
  pageStack_->setCurrentIndex(index);
  // The guide's Wizard action works only on the Align page.
  pages_.speedBar.Wizard->setEnabled(index == kAlignPage);
}

// Tabs are only grayed, not disabled; TabpagesChange decides what a click really opens. The About
// tab is never gray. A tab is gray past PageLimit, and with a single image open every tab up to
// kOptimizePage is gray as well.
void MainWindow::ColourTabs() {
  for (int i = 0; i < tabs_->count(); ++i) {
    const bool closed = i != kAboutPage && (i > session_.Progress.PageLimit ||
                                            (session_.Source.SingleImage && i <= kOptimizePage));
    tabs_->setTabTextColor(i, closed ? QColor(Qt::gray) : palette().color(QPalette::WindowText));
  }
}

// This handles clicks and, through OpenPage, the controllers' requests. GateTab may return a page
// other than the one asked for, and ShowPage then moves the strip back to it.
void MainWindow::TabpagesChange(int index) {
  pages_.speedBar.ClipboardFront->setVisible(QApplication::clipboard()->mimeData() &&
                                             QApplication::clipboard()->mimeData()->hasImage());
  const int shown = GateTab(session_.Progress, session_.Source.SingleImage, ui_, index);
  ShowPage(shown);
  // The memory figures are refreshed each time About is entered.
  if (shown == kAboutPage) ShowMemoryStatus();
  pages_.wavelets.Processbutton->setEnabled(!pages_.wavelets.Autoprocessbox->isChecked());
  ColourTabs();
}

void MainWindow::ShowMemoryStatus() {
  QPlainTextEdit* memo = pages_.about.Memo1;
  memo->clear();
  for (const std::string& line : MemoryStatusLines(ReadSystemMemory()))
    memo->appendPlainText(QString::fromStdString(line));
  // What a compressed AVI may be coded with and still open.
  memo->appendPlainText("\nVideo decoders:");
  for (const std::string& line : VideoDecoderList())
    memo->appendPlainText(QString::fromStdString(line));
}

// The answer is assigned, not or-ed, so a No also clears a cancel requested earlier.
// restoreOverrideCursor pops one override cursor that a run may have set.
void MainWindow::CancelButtonClick() {
  const int answer = NewMessagedlg(ui_, "    Отмена ...", "Хотите отменить ?      ", "", false,
                                   mbYes | mbNo, MsgKind::Confirmation);
  session_.Run.CancelRequested = answer == mrYes;
  update();
  QApplication::restoreOverrideCursor();
}

void MainWindow::PauseButtonClick() {
  // The modal box runs its own event loop until OK, so a run that pumped this click does not
  // continue until the box closes.
  QMessageBox::information(this, windowTitle(), "Приостановлено, ОК для продолжения   ");
}

// The memory memo is refreshed first, then the report fields are gathered from the settings, the
// session and the screen. An empty link opens nothing.
void MainWindow::MailLabelClick() {
  ShowMemoryStatus();
  ErrorReportFields f;
  f.address = settings_.ErrorReport_Address;
  f.version = "V 4.0";
  f.os = (QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion()).toStdString();
  f.memoryKb = static_cast<long>(ReadSystemMemory().totalBytes / 1024);
  f.imageWidth = session_.Geometry.ImageWidth;
  f.imageHeight = session_.Geometry.ImageHeight;
  f.caption = windowTitle().toStdString();
  f.processingArea = session_.Geometry.ProcessingAreaSize;
  f.alignBox = session_.Geometry.FFTSize;
  // With no frames loaded, FrameCount 0 gives 0 rather than -1.
  f.lastFrameIndex = std::max(0, session_.Source.FrameCount - 1);
  // Without a primary screen the screen fields keep their defaults.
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
  // -1 comes from an empty combo and is ignored.
  if (item >= 0) session_.ChangeProcessingArea(item);
}

// There are three outcomes. A busy run is asked to cancel and the close is retried every 200 ms,
// emitting Closing again each time, until the run ends. Without a busy run, the window closes at
// once when the result is saved or PageLimit is 2 or less. Otherwise the user is asked: Cancel
// keeps the window open, No closes it, and Yes closes it only if the save set ResultSaved.
void MainWindow::closeEvent(QCloseEvent* event) {
  // A run that waits for a click pumps nothing: it is cancelled here and now.
  emit Closing();
  // A loop is pumping messages under us: stop it first, close once it has returned.
  if (session_.Run.Busy()) {
    session_.Run.CancelRequested = true;
    closePending_ = true;
    event->ignore();
    QTimer::singleShot(200, this, [this] {
      if (closePending_) close();
    });
    return;
  }
  // This is reached only when no run is busy, so a retry still waiting finds the flag false and
  // does nothing.
  closePending_ = false;
  if (session_.Run.ResultSaved || session_.Progress.PageLimit <= 2) {
    event->accept();
    return;
  }
  const int answer =
      NewMessagedlg(ui_, "Выход            ", "Вы не сохранились .\n\rСохранить кадр?       ", "",
                    false, mbYes | mbNo | mbCancel, MsgKind::Confirmation);
  // The flag is set whatever the answer, so a run started from the save path sees the cancel as
  // well.
  session_.Run.CancelRequested = true;
  // Yes saves through the page's own save, which tells why when it fails; the window stays
  // until the image is on disk, so a refused or failed save loses nothing.
  if (answer == mrYes) wavelets_->SaveBMP2buttonClick();
  if (answer == mrNo || session_.Run.ResultSaved)
    event->accept();
  else
    event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The modifiers must match exactly, so for example Ctrl+Alt+Shift+A goes to the base class.
  if (event->key() == Qt::Key_A &&
      event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    SetDeveloperMode(!session_.Run.DeveloperMode);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// Only wheel turns that no child widget consumed arrive here. WheelBoxItem picks the FFT box from
// the program status, the current box and the wheel direction; when it returns the current box,
// the event goes to the base class.
void MainWindow::wheelEvent(QWheelEvent* event) {
  QButtonGroup* buttons = pages_.align.FFTsizeGroup;
  const int item =
      WheelBoxItem(session_.Progress.Status, buttons->checkedId(), event->angleDelta().y());
  if (item == buttons->checkedId()) {
    QMainWindow::wheelEvent(event);
    return;
  }
  // A click, so that the new size goes through the box-size rules.
  buttons->button(item)->click();
  buttons->button(item)->setFocus();
}

}  // namespace kalvinor
