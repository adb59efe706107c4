// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "align/prefilter.h"
#include "app/final_overview.h"
#include "app/image_view.h"
#include "app/quality_chart.h"
#include "app/widgets.h"
#include "lang/charsets.h"
#include "output/output_naming.h"

namespace kalvinor {

// There are seven estimator captions. The align page's combo lists the first five, in this order,
// so a combo index is also an index here.
const char* const kQualityEstimators[7] = {
    "Классический", "Визуальный", "Сжатый", "Локальный контраст", "Градиент", "Отклонение", "DLL"};

namespace {

// A page: an options column on the left, the image view on the right.
struct PageFrame {
  QWidget* page;
  // `options` is the layout of the widget inside the scroll area; `imageColumn` is a layout in the
  // page's row.
  QVBoxLayout* options;
  QVBoxLayout* imageColumn;
};

// The options column is 340 pixels wide and scrolls only vertically. The image column has stretch
// 1, so it takes all the width left over. The page has no parent until the caller places it.
PageFrame MakePage(const char* name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* row = new QHBoxLayout(page);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFixedWidth(340);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* optionsHost = new QWidget;
  auto* options = new QVBoxLayout(optionsHost);
  scroll->setWidget(optionsHost);
  row->addWidget(scroll);
  auto* imageColumn = new QVBoxLayout;
  row->addLayout(imageColumn, 1);
  return {page, options, imageColumn};
}

ImageView* AddImage(QVBoxLayout* layout, const char* name) {
  auto* view = new ImageView;
  view->setObjectName(name);
  // Stretch 1 gives the view the column's spare height, ahead of the slider and check rows added
  // around it.
  layout->addWidget(view, 1);
  return view;
}

QFormLayout* AddForm(QGroupBox* box) {
  auto* form = new QFormLayout;
  // The group box's layout is taken to be a vertical box; the form is appended below whatever the
  // box already holds.
  static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
  return form;
}

QVBoxLayout* Box(QGroupBox* group) {
  return static_cast<QVBoxLayout*>(group->layout());
}

QGroupBox* GroupBoxOf(QButtonGroup* group) {
  // The button group's QObject parent is taken to be the group box that holds its buttons.
  // BuildAlignPage uses it to reach that box's grid.
  return static_cast<QGroupBox*>(group->parent());
}

QVBoxLayout* AddOptionTab(QTabWidget* tabs, const char* name, const QString& caption) {
  auto* tab = new QWidget;
  tab->setObjectName(name);
  auto* layout = new QVBoxLayout(tab);
  // Returns the tab's own layout; the tab widget itself is reached through that layout's
  // parentWidget.
  tabs->addTab(tab, caption);
  return layout;
}

// The nine weights of a 3 × 3 prefilter in a grid, row by row, named `names` in that order.
std::array<QSpinBox*, 9> AddKernelWeights(QBoxLayout* layout, const QStringList& names) {
  std::array<QSpinBox*, 9> weights;
  auto* grid = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    auto* weight = new QSpinBox;
    weight->setObjectName(names[i]);
    weight->setRange(-999, 999);
    weight->setValue(1);
    // Weights run from −999 to 999 and start at 1, placed row by row: i = 5 goes to row 1, column
    // 2.
    grid->addWidget(weight, i / 3, i % 3);
    weights[i] = weight;
  }
  layout->addLayout(grid);
  return weights;
}

}  // namespace

AlignPage BuildAlignPage() {
  PageFrame f = MakePage("AlignPage");
  // Value-initialised, so a field this function never sets stays null.
  AlignPage p{};
  p.page = f.page;
  auto* top = new QHBoxLayout;
  // Both buttons start disabled.
  p.Alignbutton = AddButton(top, "Alignbutton", "Выровнять");
  p.Alignbutton->setEnabled(false);
  p.Setlimitbutton = AddButton(top, "Setlimitbutton", "Ограничить");
  p.Setlimitbutton->setEnabled(false);
  f.options->addLayout(top);

  p.FFTsizeGroup = AddRadioGroup(f.options, "FFTsizeGroup", "Размер области",
                                 {"32", "64", "128", "256", "512"}, 5);
  auto* boxModes = new QVBoxLayout;
  p.Freebox = AddCheck(boxModes, "Freebox", "Произвольная зона совмещ.");
  p.Manualalignbox = AddCheck(boxModes, "Manualalignbox", "Ручное совмещение");
  p.Manualalignbox->setEnabled(false);
  // The two box-mode checks go under the size buttons, in row 1 of the size group's grid, spanning
  // five columns.
  static_cast<QGridLayout*>(GroupBoxOf(p.FFTsizeGroup)->layout())->addLayout(boxModes, 1, 0, 1, 5);
  p.Alignmethod = AddRadioGroup(f.options, "Alignmethod", "Точки совмещения",
                                {"Одна точка", "Неск. точек", "Ни одной"}, 3);
  // The first method is the default.
  p.Alignmethod->button(0)->setChecked(true);
  QGroupBox* estimator = AddGroup(f.options, "Qualityestimatorlabel", "Оценка качества");
  p.QualityMethodCombo = new QComboBox;
  p.QualityMethodCombo->setObjectName("QualityMethodCombo");
  // Only the first five estimators are offered.
  for (int i = 0; i < 5; ++i) p.QualityMethodCombo->addItem(kQualityEstimators[i]);
  Box(estimator)->addWidget(p.QualityMethodCombo);
  QGroupBox* colour = AddGroup(f.options, "Colourgroup", "Цвет");
  p.Colourstack = AddCheck(Box(colour), "Colourstack", "Цвет");
  p.LRGB = AddCheck(Box(colour), "LRGB", "LRGB");
  p.LRGB->setEnabled(false);
  // No AlignPage field keeps this check; its object name is the only handle on it. The same holds
  // for Trackobject, predicttrack, Autoprocess, Compresfactor and Fittifstretch below.
  AddCheck(Box(colour), "AutoDetectColour", "Определять цвет автоматически");
  auto* debayer = new QHBoxLayout;
  auto* debayerChecks = new QVBoxLayout;
  p.Avidebay = AddCheck(debayerChecks, "Avidebay", "AVI ДеБайер");
  // Enabled once a dark frame can be subtracted from the raw mosaic.
  p.Rawdark = AddCheck(debayerChecks, "Rawdark", "Raw");
  p.Rawdark->setEnabled(false);
  debayerChecks->addStretch();
  debayer->addLayout(debayerChecks);
  p.debayergroup = AddRadioGroup(debayer, "debayergroup", "Метод", {"GR", "RG", "BG", "GB"}, 2);
  // "GR" is the default method.
  p.debayergroup->button(0)->setChecked(true);
  Box(colour)->addLayout(debayer);

  p.glPageControl1 = new QTabWidget;
  p.glPageControl1->setObjectName("glPageControl1");
  QVBoxLayout* align = AddOptionTab(p.glPageControl1, "AlignOptions", "Опции");
  AddCheck(align, "Trackobject", "Следить за объектом");
  AddCheck(align, "predicttrack", "Предсказать перемещение");
  p.Misalignwarning = AddCheck(align, "Misalignwarning", "Предупредить о потере");
  p.Ignoredefault = AddCheck(align, "Ignoredefault", "Игнор. кадры с потерей");
  AddCheck(align, "Autoprocess", "Автоматическая обработка");
  p.ShowFFTbox = AddCheck(align, "ShowFFTbox", "График FFT");
  // Both graph checks start disabled.
  p.ShowFFTbox->setEnabled(false);
  p.ShowGraphbox = AddCheck(align, "ShowGraphbox", "График отклонений");
  p.ShowGraphbox->setEnabled(false);
  p.ShowFramelist = AddCheck(align, "ShowFramelist", "Список кадров");
  auto* fftFilter = new QHBoxLayout;
  auto* fftForm = new QFormLayout;
  p.FFTFilterspin = AddRealSpin(fftForm, "FFTFilterspin", "FFT фильтр", 2, 80, 1, 10);
  // The FFT filter value is shown with one decimal.
  p.FFTFilterspin->setDecimals(1);
  fftFilter->addLayout(fftForm);
  p.ManualFFT = AddCheck(fftFilter, "ManualFFT", "Вручную");
  p.N4 = AddCheck(fftFilter, "N4", "N/4");
  // N4 and Contour are built and kept in the page but hidden.
  p.N4->hide();
  p.Contour = AddCheck(fftFilter, "Contour", "Contour");
  p.Contour->hide();
  align->addLayout(fftFilter);
  auto* bias = new QHBoxLayout;
  p.Blurbox = AddCheck(bias, "Blurbox", "Вычесть смещение");
  auto* biasForm = new QFormLayout;
  p.Bias = AddSpin(biasForm, "Bias", "", 1, 100, 50);
  p.Bias->hide();
  // Bias starts hidden, and its visibility follows Blurbox's check from here on without any
  // controller.
  QObject::connect(p.Blurbox, &QAbstractButton::toggled, p.Bias,
                   &QWidget::setVisible);  // BlurBoxClick
  bias->addLayout(biasForm);
  align->addLayout(bias);
  auto* interlace = new QHBoxLayout;
  p.interlaced = AddCheck(interlace, "interlaced", "Вкл. деинтерлейс");
  p.interlaced->setToolTip(
      "Aligns and grades each field of interlaced frames; stacking them is not available in "
      "this version");
  p.Interlacehoriz = AddCheck(interlace, "Interlacehoriz", "Горизонтальный");
  p.Interlacehoriz->hide();
  align->addLayout(interlace);
  align->addStretch();
  QVBoxLayout* quality = AddOptionTab(p.glPageControl1, "QualityFilterPage", "  Фильтр качества  ");
  // The tab widget itself is kept, taken from its layout's parent.
  p.QualityFilterPage = quality->parentWidget();
  auto* qualityForm = new QFormLayout;
  quality->addLayout(qualityForm);
  p.QualityFilter = AddSpin(qualityForm, "QualityFilter", "Начало", 1, 250, 12);
  p.QualFilterDX = AddSpin(qualityForm, "QualFilterDX", "Ширина", 1, 50, 5);
  p.CentralHVS = AddSpin(qualityForm, "CentralHVS", "HVS", 1, 50, 4);
  AddSpin(qualityForm, "Compresfactor", "Сжатие", 10, 100, 60);
  p.FOMspin = AddSpin(qualityForm, "FOMspin", "FOM", 1, 5, 2);
  p.FOMspin->hide();
  // The label is the one the form made for the FOM row. It is renamed, coloured red and hidden
  // with its spin.
  p.FOMlabel = static_cast<QLabel*>(qualityForm->labelForField(p.FOMspin));
  p.FOMlabel->setObjectName("FOMlabel");
  p.FOMlabel->setStyleSheet("color: red");
  p.FOMlabel->hide();
  const int pixWeights[3] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    // The names run Pix1 to Pix3 with weights 0, 1 and 1. The temporary UTF-8 bytes live until
    // AddSpin returns.
    p.Pix[i] = AddSpin(qualityForm, QString("Pix%1").arg(i + 1).toUtf8().constData(), "", 0, 100,
                       pixWeights[i]);
    p.Pix[i]->hide();
  }
  p.Autofilter = AddCheck(quality, "Autofilter", "Автомат");
  quality->addStretch();
  QVBoxLayout* files = AddOptionTab(p.glPageControl1, "FileOptions", "Файлы");
  AddRadioGroup(files, "Fittifstretch", "Растянуть FITS/TIFF", {"Спросить", "Да", "Нет"}, 3);
  files->addStretch();
  f.options->addWidget(p.glPageControl1);
  f.options->addStretch();

  // The placeholder text shares the image column with PreviewImage, which starts hidden.
  p.Frontpanel = new QLabel("Откройте видео или серию кадров");
  p.Frontpanel->setObjectName("Frontpanel");
  p.Frontpanel->setAlignment(Qt::AlignCenter);
  f.imageColumn->addWidget(p.Frontpanel);
  p.PreviewImage = AddImage(f.imageColumn, "PreviewImage");
  p.PreviewImage->hide();

  auto* navigation = new QHBoxLayout;
  p.UseFramesign = new QLabel;
  p.UseFramesign->setObjectName("UseFramesign");
  // A fixed 14 × 14 sign in front of the frame counter.
  p.UseFramesign->setFixedSize(14, 14);
  navigation->addWidget(p.UseFramesign);
  p.Frames = new QLabel;
  p.Frames->setObjectName("Frames");
  p.Frames->setMinimumWidth(180);
  navigation->addWidget(p.Frames);
  p.PreviewSlider = new QSlider(Qt::Horizontal);
  p.PreviewSlider->setObjectName("PreviewSlider");
  // The slider starts with a single position, 0, and the frame box with a single value, 1.
  p.PreviewSlider->setRange(0, 0);
  navigation->addWidget(p.PreviewSlider, 1);
  p.Sliderset = new QSpinBox;
  p.Sliderset->setObjectName("Sliderset");
  p.Sliderset->setRange(1, 1);
  p.Sliderset->setToolTip("Перейти к кадру");
  navigation->addWidget(p.Sliderset);
  f.imageColumn->addLayout(navigation);
  auto* ranks = new QHBoxLayout;
  p.Framelabel = new QLabel;
  p.Framelabel->setObjectName("Framelabel");
  p.Framelabel->setMinimumWidth(180);
  ranks->addWidget(p.Framelabel);
  p.AlignSlider = new QSlider(Qt::Horizontal);
  p.AlignSlider->setObjectName("AlignSlider");
  p.AlignSlider->setRange(0, 0);
  ranks->addWidget(p.AlignSlider, 1);
  f.imageColumn->addLayout(ranks);
  // The rank slider, its label and the quality chart all start hidden.
  p.AlignSlider->hide();
  p.Framelabel->hide();
  p.Chart8 = new QualityChart;
  p.Chart8->hide();
  f.imageColumn->addWidget(p.Chart8);

  auto* display = new QHBoxLayout;
  p.Negativeimage = AddCheck(display, "Negativeimage", "Показать негатив");
  p.Pregamma = AddCheck(display, "Pregamma", "Гамма");
  p.Previewgamma = new QDoubleSpinBox;
  p.Previewgamma->setObjectName("Previewgamma");
  // The gamma runs from 0.2 to 3.0 in steps of 0.25 from 1.0, so 1.25, 1.5 and so on. It starts
  // hidden, as does HoldPreGamma.
  p.Previewgamma->setRange(0.2, 3.0);
  p.Previewgamma->setSingleStep(0.25);
  p.Previewgamma->setValue(1.0);
  p.Previewgamma->hide();
  display->addWidget(p.Previewgamma);
  p.HoldPreGamma = AddCheck(display, "HoldPreGamma", "Фиксировать");
  p.HoldPreGamma->hide();
  p.PreviewFull = AddCheck(display, "PreviewFull", "Подогнать к экрану");
  p.Previewzoom = AddCheck(display, "Previewzoom", "Увеличить изображение");
  display->addStretch();
  f.imageColumn->addLayout(display);
  return p;
}

OptimizePage BuildOptimizePage() {
  PageFrame f = MakePage("OptimizePage");
  OptimizePage p{};
  p.page = f.page;
  p.Optimizebutton = AddButton(f.options, "Optimizebutton", "Оптимизация");
  p.Optimizebutton->setEnabled(false);
  // The doubled ampersand shows one literal "&", because a single one would mark a keyboard
  // mnemonic.
  p.Optimizeandstackbutton = AddButton(f.options, "Optimizeandstackbutton", "Коррекц &&\nСложение");
  p.Optimizeandstackbutton->setEnabled(false);
  QGroupBox* limits = AddGroup(f.options, "Optimizerlimitlabel", "Ограничения");
  QFormLayout* limitsForm = AddForm(limits);
  p.OptimizeQualitySpin =
      AddSpin(limitsForm, "OptimizeQualitySpin", "Нижнее качество, %", 1, 100, 80);
  // OptimizeController also passes this value through ClampSearchArea.
  p.SearchArea = AddSpin(limitsForm, "SearchArea", "Область поиска", 1, 10, 2);
  p.OptimizeSpin = AddSpin(limitsForm, "OptimizeSpin", "Мин. улучшение, %", 1, 50, 1);
  QGroupBox* options = AddGroup(f.options, "Optimizeroptionslabel", "Опции");
  p.FastOptim = AddCheck(Box(options), "FastOptim", "Скорректировать единожды");
  p.IntensBalance = AddCheck(Box(options), "IntensBalance", "Выравнивать яркость");
  p.Warnings = AddCheck(Box(options), "Warnings", "Сообщения");
  p.Optimizegraph = AddCheck(Box(options), "Optimizegraph", "График отличий");
  p.ShowMovementwindow = AddCheck(Box(options), "ShowMovementwindow", "График сдвигов");
  QGroupBox* prefilter = AddGroup(f.options, "Prefilterlabel", "Префильтр");
  QStringList presets;
  // The preset names come in PrefilterPresets order; the stack page builds its combo from the same
  // list.
  for (const PrefilterPreset& preset : PrefilterPresets()) presets << preset.name;
  // The first two weights are named with a capital letter, the others without.
  p.Prefilter = AddKernelWeights(
      Box(prefilter), {"Prefilter11", "Prefilter12", "prefilter13", "prefilter21", "prefilter22",
                       "prefilter23", "prefilter31", "prefilter32", "prefilter33"});
  // The preset combo sits in its own form below the nine weights.
  p.Filtertype = AddCombo(AddForm(prefilter), "Filtertype", "Готовые фильтры", presets);
  auto* prefilterButtons = new QHBoxLayout;
  p.Resetprefilter = AddButton(prefilterButtons, "Resetprefilter", "Сброс");
  p.SetPrefilter = AddButton(prefilterButtons, "SetPrefilter", "Задать");
  p.Filteralignment = AddCheck(prefilterButtons, "Filteralignment", "Включить");
  Box(prefilter)->addLayout(prefilterButtons);
  QGroupBox* reference = AddGroup(f.options, "Createareferencelabel", "Опорный кадр");
  p.Refframes = AddSpin(AddForm(reference), "Refframes", "Кадров", 2, 5000, 50);
  auto* referenceButtons = new QHBoxLayout;
  p.Referbutton = AddButton(referenceButtons, "Referbutton", "Создать");
  // Create and Restart start disabled; Continue starts hidden.
  p.Referbutton->setEnabled(false);
  p.Continuebutton = AddButton(referenceButtons, "Continuebutton", "Продолжить");
  p.Continuebutton->hide();
  p.Restartalign = AddButton(referenceButtons, "Restartalign", "Перезапуск");
  p.Restartalign->setEnabled(false);
  Box(reference)->addLayout(referenceButtons);
  p.CreateRefMessage = AddCheck(Box(reference), "CreateRefMessage", "Сообщения при создании");
  f.options->addStretch();
  // OptimizeController draws its reference and current-frame comparison here.
  p.AlignImage = AddImage(f.imageColumn, "AlignImage");
  return p;
}

StackPage BuildStackPage() {
  PageFrame f = MakePage("StackPage");
  StackPage p{};
  p.page = f.page;
  p.Stackbutton = AddButton(f.options, "Stackbutton", "Сложить");
  p.Stackbutton->setEnabled(false);
  p.Stacklabel = new QLabel;
  p.Stacklabel->setObjectName("Stacklabel");
  p.Stacklabel->hide();
  f.options->addWidget(p.Stacklabel);
  QGroupBox* cuts = AddGroup(f.options, "Stackselectionlabel", "Выбор кадров");
  // Each cut: its label above its slider (quality: rank 0..kept; difference: per mille, 0..1001).
  const struct {
    const char *label, *slider;
    int maximum, value;
    QLabel** labelField;
    QSlider** sliderField;
  } cutRows[] = {
      {"RxLabel5", "StackSlider", 0, 0, &p.RxLabel5, &p.StackSlider},
      {"RxLabel4", "differencecutslider", 1001, 1000, &p.RxLabel4, &p.differencecutslider}};
  // Each row's new label and slider are written back into `p` through the row's field pointers.
  // StackSlider starts at 0..0, and the difference cut at 1000 of 0..1001.
  for (const auto& row : cutRows) {
    auto* label = new QLabel;
    label->setObjectName(row.label);
    label->setWordWrap(true);
    Box(cuts)->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(row.slider);
    slider->setRange(0, row.maximum);
    slider->setValue(row.value);
    Box(cuts)->addWidget(slider);
    *row.labelField = label;
    *row.sliderField = slider;
  }
  auto* limitRow = new QHBoxLayout;
  auto* limitForm = new QFormLayout;
  // Types the quality cut; its maximum follows StackSlider's.
  p.LimitStack = AddSpin(limitForm, "LimitStack", "Кадров", 1, 10000, 1);
  limitRow->addLayout(limitForm, 1);
  p.Showstackcount = new QToolButton;
  p.Showstackcount->setObjectName("Showstackcount");
  p.Showstackcount->setText("Область\nсложения");
  p.Showstackcount->setCheckable(true);
  // A checkable button that starts disabled.
  p.Showstackcount->setEnabled(false);
  p.Showstackcount->setToolTip("Сколько кадров сложено в каждой точке (светлее: больше)");
  limitRow->addWidget(p.Showstackcount);
  Box(cuts)->addLayout(limitRow);
  auto* keepRow = new QHBoxLayout;
  // Neither check is set by default.
  p.Keepautomatic = AddCheck(keepRow, "Keepautomatic", "Keep: automatic");
  p.Keepautomatic->setToolTip(
      "Each stack first tries 1, 2, 5, 10, 25 and 50 % of the frames (each alignment point on its "
      "own) "
      "and keeps the count whose even and odd halves promise the least blur and noise");
  p.Qualityweighted = AddCheck(keepRow, "Qualityweighted", "Quality-weighted");
  p.Qualityweighted->setToolTip(
      "Each kept frame counts by its grade's share of the best grade, squared");
  Box(cuts)->addLayout(keepRow);
  auto* views = new QHBoxLayout;
  p.Showstackgraph = AddCheck(views, "Showstackgraph", "График сложения");
  p.SaveXYdata = AddButton(views, "SaveXYdata", "XYoutput");
  Box(cuts)->addLayout(views);
  QGroupBox* options = AddGroup(f.options, "stackoptionslabel", "Опции");
  p.Colourprocess2 = AddCheck(Box(options), "Colourprocess2", "Цвет");
  p.LRGB2 = AddCheck(Box(options), "LRGB2", "LRGB");
  p.LRGB2->setEnabled(false);
  AddCheck(Box(options), "Histostretch", "Растянуть гистограмму");
  p.Expandstack = AddCheck(Box(options), "Expandstack", "Расширить изображение");
  // No field keeps this check; it is reached by object name, as is Histostretch above.
  AddCheck(Box(options), "Subpixel", "Sub-pixel")
      ->setToolTip("Place every frame at its shift to a fraction of a pixel (off: whole pixels)");
  // The edge crop runs from 0 to 10 and starts at 0.
  p.Edgewidth = AddSpin(AddForm(options), "Edgewidth", "Обрезать края", 0, 10, 0);
  auto* calibration = new QHBoxLayout;
  p.Usedarkframe = AddCheck(calibration, "Usedarkframe", "Темновой кадр");
  p.UseFlatfield = AddCheck(calibration, "UseFlatfield", "Светлое поле");
  for (QCheckBox* box : {p.Usedarkframe, p.UseFlatfield})
    box->setEnabled(false);  // until one is loaded
  Box(options)->addLayout(calibration);
  auto* more = new QTabWidget;
  more->setObjectName("glPageControl2");
  QVBoxLayout* prefilter =
      AddOptionTab(more, "Stackprefiltersheet", "   Дополнительные настройки   ");
  QStringList weightNames;
  // Names run Stackfilter11 to Stackfilter33. For example, i = 7 gives row 3, column 2, so
  // "Stackfilter32". All of them start with a capital letter, unlike the optimize page's weights.
  for (int i = 0; i < 9; ++i)
    weightNames << QString("Stackfilter%1%2").arg(i / 3 + 1).arg(i % 3 + 1);
  p.Stackfilter = AddKernelWeights(prefilter, weightNames);
  QStringList presets;
  for (const PrefilterPreset& preset : PrefilterPresets()) presets << preset.name;
  auto* presetForm = new QFormLayout;
  // The same preset list and order as the optimize page's Filtertype.
  p.Stackfiltermethod = AddCombo(presetForm, "Stackfiltermethod", "Готовые фильтры", presets);
  prefilter->addLayout(presetForm);
  auto* filterButtons = new QHBoxLayout;
  p.Stackfilterresetbutton = AddButton(filterButtons, "Stackfilterresetbutton", "Сброс");
  p.Stackfiltersetbutton = AddButton(filterButtons, "Stackfiltersetbutton", "Задать");
  p.Stackfilterset = AddCheck(filterButtons, "Stackfilterset", "Включить");
  prefilter->addLayout(filterButtons);
  QVBoxLayout* sigmaTab = AddOptionTab(more, "Statisticalsheet", "   Отсечка по Сигма   ");
  auto* sigmaRow = new QHBoxLayout;
  p.Statisticalstackbutton = AddButton(sigmaRow, "Statisticalstackbutton", "Пуск");
  // Start is disabled at first.
  p.Statisticalstackbutton->setEnabled(false);
  auto* kForm = new QFormLayout;
  p.Statisticspin = AddRealSpin(kForm, "Statisticspin", "k", 0.01, 8, 0.05, 2);
  sigmaRow->addLayout(kForm);
  sigmaTab->addLayout(sigmaRow);
  auto* limits = new QHBoxLayout;
  p.Sigmalo = AddCheck(limits, "Sigmalo", "Нижний");
  p.sigmahi = AddCheck(limits, "sigmahi", "Верхний");
  p.RejectMax = AddCheck(limits, "RejectMax", "Без максимума");
  // Both sigma limits start on; RejectMax starts off.
  for (QCheckBox* box : {p.Sigmalo, p.sigmahi}) box->setChecked(true);
  p.RejectMax->setToolTip(
      "The upper limit is each pixel's largest value: that value alone drops out");
  sigmaTab->addLayout(limits);
  p.Recordingbutton = AddButton(sigmaTab, "Recordingbutton", "Поиск\nсобытия");
  sigmaTab->addStretch();
  QVBoxLayout* aviTab = AddOptionTab(more, "AVIsheet", "    Сохранить AVI    ");
  // Makes a free-standing label that no page field keeps.
  const auto named = [](const char* name, const char* text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);  // named, so a language file reaches it
    return label;
  };
  auto* registeredRow = new QHBoxLayout;
  registeredRow->addWidget(named("RegisterAVIlabel", "Создать registered AVI"));
  p.RegisterAVI = AddButton(registeredRow, "RegisterAVI", "Сохранить");
  aviTab->addLayout(registeredRow);
  auto* registeredForm = new QFormLayout;
  // Two size choices for the registered AVI.
  p.Registeravichoice =
      AddCombo(registeredForm, "Registeravichoice", "Разм изображ", {"Обл выравн", "Максимум"});
  aviTab->addLayout(registeredForm);
  auto* integratedRow = new QHBoxLayout;
  integratedRow->addWidget(named("Integratedlabel", "Создать integrated AVI"));
  p.Integrated = AddButton(integratedRow, "Integrated", "Сохранить");
  aviTab->addLayout(integratedRow);
  auto* integratedForm = new QFormLayout;
  p.MethodIntegratedAVI =
      AddCombo(integratedForm, "MethodIntegratedAVI", "Метод", {"Скользящ усред", "Сжатый "});
  aviTab->addLayout(integratedForm);
  auto* stepRow = new QHBoxLayout;
  auto* stepForm = new QFormLayout;
  p.Integratestep = AddSpin(stepForm, "Integratestep", "Усреднить по", 3, 50, 5);
  // Stepping by two from 5 gives 7, 9 and so on; a typed value can still be even.
  p.Integratestep->setSingleStep(2);
  stepRow->addLayout(stepForm);
  stepRow->addWidget(named("Integratesteplabel", "кадрам "));
  stepRow->addStretch();
  aviTab->addLayout(stepRow);
  aviTab->addStretch();
  QVBoxLayout* fineTab = AddOptionTab(more, "Resamplesheet", "   Ресемплинг/Утряска   ");
  p.ResampleDrizzlegroup =
      AddRadioGroup(fineTab, "ResampleDrizzlegroup", "Стиль", {"Нет", "Ресемплинг", "Утряска"}, 3);
  // The first style is the default.
  p.ResampleDrizzlegroup->button(0)->setChecked(true);
  auto* resampleForm = new QFormLayout;
  p.ResampleMethod = AddCombo(resampleForm, "ResampleMethod", "Фильтр",
                              {"Bell", "Bspline", "Lanczos", "Mitchell"});
  p.ResampleSpin = AddRealSpin(resampleForm, "ResampleSpin", "Увеличение", 1, 4, 0.1, 2);
  // The resample factor is shown with one decimal.
  p.ResampleSpin->setDecimals(1);
  fineTab->addLayout(resampleForm);
  QGroupBox* drizzle = AddGroup(fineTab, "Drizzlinglabel", "Утряска");
  p.Drizzle2 = AddCheck(Box(drizzle), "Drizzle2", "Use");
  QFormLayout* drizzleForm = AddForm(drizzle);
  p.Drizzlefact = AddRealSpin(drizzleForm, "Drizzlefact", "Увеличение", 1, 3, 0.05, 2);
  p.Pixfrac = AddSpin(drizzleForm, "Pixfrac", "Капля", 10, 100, 80);
  // Pixfrac steps by 5 and shows a percent sign.
  p.Pixfrac->setSingleStep(5);
  p.Pixfrac->setSuffix(" %");
  p.Pixfrac->setToolTip("Side of the drop each frame pixel leaves, in percent of a pixel");
  fineTab->addStretch();
  f.options->addWidget(more);
  QGroupBox* multi = AddGroup(f.options, "Multialignpointstacklabel", "Точки выравнивания");
  p.Multistackmode =
      AddCombo(AddForm(multi), "Multistackmode", "Сложение", {"Smooth warp", "Zones"});
  // The tooltip describes the two modes in the combo's order.
  p.Multistackmode->setToolTip(
      "Smooth warp: each frame is resampled once through a shift that changes smoothly "
      "between the points.\nZones: each pixel moves by the whole shift of its nearest "
      "point; the zones may be blended at their borders.");
  p.FastStack = AddCheck(Box(multi), "FastStack", "Быстрый метод");
  // FastStack starts checked.
  p.FastStack->setChecked(true);
  auto* seams = new QHBoxLayout;
  p.Seams = AddCheck(seams, "Seams", "Растушевать по ");
  auto* seamForm = new QFormLayout;
  p.SeamWidths = AddSpin(seamForm, "SeamWidths", "", 1, 50, 5);
  p.SeamWidths->setSuffix(" px");
  seams->addLayout(seamForm);
  seams->addStretch();
  Box(multi)->addLayout(seams);
  p.Macorrect = AddCheck(Box(multi), "Macorrect", "De-Shift");
  // De-Shift starts checked and stays hidden.
  p.Macorrect->setChecked(true);
  p.Macorrect->hide();
  p.Alignmentpointswindowbutton =
      AddButton(Box(multi), "Alignmentpointswindowbutton", "Список точек");
  p.SaveButton = AddButton(f.options, "SaveButton", "Сохранить");
  // Save starts disabled.
  p.SaveButton->setEnabled(false);
  f.options->addStretch();
  p.Stackimage = AddImage(f.imageColumn, "Stackimage");
  return p;
}

WaveletsPage BuildWaveletsPage() {
  PageFrame f = MakePage("WaveletsPage");
  WaveletsPage p{};
  p.page = f.page;
  auto* buttons = new QHBoxLayout;
  p.Processbutton = AddButton(buttons, "Processbutton", "Обработка");
  p.DoAll = AddButton(buttons, "DoAll", "Полностью");
  p.ResetButton = AddButton(buttons, "ResetButton", "Сброс");
  f.options->addLayout(buttons);
  auto* autoRow = new QHBoxLayout;
  p.Autoprocessbox = AddCheck(autoRow, "Autoprocessbox", "Автоматически");
  p.Showprocessingarea = AddCheck(autoRow, "Showprocessingarea", "Область обработки");
  // The processing area frame and fit-to-screen both start checked.
  p.Showprocessingarea->setChecked(true);
  f.options->addLayout(autoRow);
  auto* viewRow = new QHBoxLayout;
  p.Showalignpoints = AddCheck(viewRow, "Showalignpoints", "Точки совмещения");
  p.ProcessViewfull = AddCheck(viewRow, "ProcessViewfull", "Подогнать к экрану");
  p.ProcessViewfull->setChecked(true);
  f.options->addLayout(viewRow);
  QGroupBox* layers = AddGroup(f.options, "WaveProcesslabel", "Слои");
  // Numbering on screen is 1-based; the arrays use i − 1.
  for (int i = 1; i <= 6; ++i) {
    auto* row = new QHBoxLayout;
    // The first box is named with a capital letter, the others without.
    const QString box = QString(i == 1 ? "Layer%1checkbox" : "layer%1checkbox").arg(i);
    p.Layercheckbox[i - 1] = AddCheck(row, box.toUtf8().constData(), QString("%1 : %1").arg(i));
    p.Layercheckbox[i - 1]->setChecked(true);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString("Layer%1slider").arg(i));
    // Each layer slider runs from −50 to 1000 and starts at 10; its button starts with the text
    // "1.0".
    slider->setRange(-50, 1000);
    slider->setValue(10);
    slider->setPageStep(10);
    row->addWidget(slider, 1);
    p.Layerslider[i - 1] = slider;
    auto* weight = new QPushButton("1.0");
    weight->setObjectName(QString("layer%1button").arg(i));
    weight->setFixedWidth(44);
    weight->setToolTip("Показать слой");
    row->addWidget(weight);
    p.Layerbutton[i - 1] = weight;
    Box(layers)->addLayout(row);
  }
  p.HoldWavelets = AddCheck(Box(layers), "HoldWavelets", "Фикс настройки");
  p.Waveletscheme =
      AddRadioGroup(Box(layers), "Waveletscheme", "Схема", {"Двоич (2^n)", "Линейная"}, 2);
  // The second scheme is the default.
  p.Waveletscheme->button(1)->setChecked(true);
  QFormLayout* spacing = AddForm(layers);
  p.LevelStep = AddRealSpin(spacing, "LevelStep", "Шаг", 1, 32, 1, 1);
  // Zero decimals keep the step a whole number.
  p.LevelStep->setDecimals(0);
  p.Multiplicant = AddRealSpin(spacing, "Multiplicant", "Множитель", 0, 32, 0.25, 0);
  // The multiplier is shown with two decimals.
  p.Multiplicant->setDecimals(2);
  p.Convolvemethod =
      AddRadioGroup(Box(layers), "Convolvemethod", "Фильтр", {"Обычный", "По Гауссу"}, 2);
  p.Convolvemethod->button(0)->setChecked(true);
  auto* files = new QHBoxLayout;
  p.loadschemebutton = AddButton(files, "loadschemebutton", "Загрузить\nсхему");
  p.saveschembutton = AddButton(files, "saveschembutton", "Сохранить\nсхему");
  p.savebmp2button = AddButton(files, "savebmp2button", "Сохранить\nкадр");
  p.savebmp2button->setEnabled(false);
  Box(layers)->addLayout(files);
  QGroupBox* tone = AddGroup(f.options, "Waveletimagelabel", "Изображение");
  QFormLayout* toneForm = AddForm(tone);
  // Adds a horizontal slider as a captioned row of the tone form.
  auto addSlider = [toneForm](const char* name, const QString& caption, int low, int high,
                              int value) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(low, high);
    slider->setValue(value);
    toneForm->addRow(caption, slider);
    return slider;
  };
  // The contrast slider runs from 10 to 1000 starting at 250. Its percent spin runs from 4 to 400
  // in steps of 5.
  p.ContrastSlider = addSlider("ContrastSlider", "Контраст", 10, 1000, 250);
  p.Contrastlevel = AddSpin(toneForm, "Contrastlevel", "Контраст, %", 4, 400, 100);
  p.Contrastlevel->setSingleStep(5);
  // Brightness runs from −512 to 512 on the slider and from −127 to 128 levels in the spin.
  p.BrightnessSlider = addSlider("BrightnessSlider", "Яркость", -512, 512, 0);
  p.Brightnesslevel = AddSpin(toneForm, "Brightnesslevel", "Яркость, уровни", -127, 128, 0);
  p.Brightnesslevel->setSingleStep(2);
  auto* toneRow = new QHBoxLayout;
  p.Contrastreset = AddButton(toneRow, "Contrastreset", "Сброс");
  p.HoldContrastBrightness =
      AddCheck(toneRow, "HoldContrastBrightness", "Сохранять для следующего");
  Box(tone)->addLayout(toneRow);
  // Each opens or closes its tool window.
  auto* tools = new QGridLayout;
  // This table is parallel to toolFields: entry i gives the name and caption of the button stored
  // in field i.
  const char* const toolButtons[][2] = {{"Histogramspeedbutton", "Гистограмма"},
                                        {"Gammaspeedbutton", "Гамма"},
                                        {"Tonemapspeedbutton", "Тоновая кривая"},
                                        {"RGBbalancespeedbutton", "RGB баланс"},
                                        {"Waveletfilterspeedbutton", "Вейвлет\nфильтр"},
                                        {"Wavezoombutton", "Лупа"},
                                        {"Resizebutton", "Изменить\nразмер"}};
  QPushButton** toolFields[] = {
      &p.Histogramspeedbutton,  &p.Gammaspeedbutton,         &p.Tonemapspeedbutton,
      &p.RGBbalancespeedbutton, &p.Waveletfilterspeedbutton, &p.Wavezoombutton,
      &p.Resizebutton};
  // Seven buttons, three to a row, so i = 6 lands in row 2, column 0. Each is checkable.
  for (int i = 0; i < 7; ++i) {
    auto* button = new QPushButton(toolButtons[i][1]);
    button->setObjectName(toolButtons[i][0]);
    button->setCheckable(true);
    tools->addWidget(button, i / 3, i % 3);
    *toolFields[i] = button;
  }
  Box(tone)->addLayout(tools);
  QGroupBox* area = AddGroup(f.options, "Processingarealabel", "Область обработки");
  p.Processarea =
      AddCombo(AddForm(area), "Processarea", "Размер", {"2048", "1024", "512", "256", "128"});
  // Index 2 selects the third size.
  p.Processarea->setCurrentIndex(2);
  AddCheck(Box(area), "HoldProcesarea", "Фиксировать");
  QGroupBox* functions = AddGroup(f.options, "Waveletfunctionslabel", "Функции");
  p.Waveletcentrelabel = new QLabel("Wavelet centre: 50");
  p.Waveletcentrelabel->setObjectName("Waveletcentrelabel");
  Box(functions)->addWidget(p.Waveletcentrelabel);
  QGroupBox* marks = AddGroup(f.options, "Waveletmarkingslabel", "Отметки");
  p.ImageInfobutton = AddButton(Box(marks), "ImageInfobutton", "Информация о изображении");
  p.ImageInfobutton->setCheckable(true);
  auto* subfolder = new QHBoxLayout;
  p.Savesubcontrol = AddCheck(subfolder, "Savesubcontrol", "Сохранить в папку");
  // The folder name starts disabled with the default name, and becomes editable only while
  // Savesubcontrol is checked.
  p.Subdirname = new QLineEdit(kDefaultSubdirname);
  p.Subdirname->setObjectName("Subdirname");
  p.Subdirname->setEnabled(false);
  QObject::connect(p.Savesubcontrol, &QAbstractButton::toggled, p.Subdirname, &QWidget::setEnabled);
  subfolder->addWidget(p.Subdirname);
  Box(marks)->addLayout(subfolder);
  p.Clipboardcompare = AddGroup(f.options, "Clipboardcompare", "Буфер обмена");
  auto* clipButtons = new QHBoxLayout;
  p.Clipcopy = AddButton(clipButtons, "Clipcopy", "Копировать в\nбуфер обмена");
  p.Differ = AddButton(clipButtons, "Differ", "Различия с\nбуфером обмена");
  p.Differ->setEnabled(false);  // until there is a copy to compare with
  Box(p.Clipboardcompare)->addLayout(clipButtons);
  p.RadioGroup1 = AddRadioGroup(Box(p.Clipboardcompare), "RadioGroup1",
                                "Переключить на:", {"Текущее изображение", "Буфер обмена"});
  p.RadioGroup1->button(0)->setChecked(true);
  // The whole box of the radio group is disabled, not just its buttons.
  static_cast<QWidget*>(p.RadioGroup1->parent())->setEnabled(false);
  p.Clipboardcompare->hide();  // shown in developer mode
  f.options->addStretch();
  p.ProcessImage = AddImage(f.imageColumn, "ProcessImage");
  return p;
}

FinalPage BuildFinalPage() {
  PageFrame f = MakePage("FinalPage");
  FinalPage p{};
  p.page = f.page;
  QGroupBox* turn = AddGroup(f.options, "Rotationgroup", "Поворот");
  QFormLayout* turnForm = AddForm(turn);
  p.RxSpinEdit4 = AddRealSpin(turnForm, "RxSpinEdit4", "Угол, град.", -360, 360, 0.5, 0);
  QStringList angles;
  // From 0 to 360 in steps of 15, which is 25 entries.
  for (int a = 0; a <= 360; a += 15) angles << QString::number(a);
  p.ComboBox2 = AddCombo(turnForm, "ComboBox2", "Угол из списка", angles);
  auto* turnRow = new QHBoxLayout;
  p.RxSpeedButton1 = AddButton(turnRow, "RxSpeedButton1", "Задать центр\nвращения");
  auto* flips = new QVBoxLayout;
  p.FlipX = AddCheck(flips, "FlipX", "Отразить по оси X");
  p.FlipY = AddCheck(flips, "FlipY", "Отразить по оси Y");
  turnRow->addLayout(flips);
  Box(turn)->addLayout(turnRow);
  QGroupBox* colour = AddGroup(f.options, "HLSgroup", "Оттенок Насыщенность Яркость");
  QFormLayout* colourForm = AddForm(colour);
  // The slider runs from −range to range. The label is written back through the reference, and its
  // text starts with a 0 to match the slider's start.
  auto addSlider = [colourForm](const char* name, const char* labelName, const QString& caption,
                                int range, QLabel*& label) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(-range, range);
    label = new QLabel(caption + "0");
    label->setObjectName(labelName);
    label->setMinimumWidth(110);
    colourForm->addRow(label, slider);
    return slider;
  };
  // Hue and lightness span ±100, saturation ±50.
  p.HueSlider = addSlider("HueSlider", "Huelabel", "Hue        :", 100, p.Huelabel);
  p.SaturationSlider =
      addSlider("SaturationSlider", "Saturationlabel", "Saturation :", 50, p.Saturationlabel);
  p.Lightnessslider =
      addSlider("Lightnessslider", "Lightnesslabel", "Lightness  :", 100, p.Lightnesslabel);
  auto* colourRow = new QHBoxLayout;
  p.resethslbutton = AddButton(colourRow, "resethslbutton", "Сброс");
  p.AdvancedHLS = AddButton(colourRow, "AdvancedHLS", "Продвинутый");
  // Advanced HLS is a checkable button.
  p.AdvancedHLS->setCheckable(true);
  colourRow->addStretch();
  Box(colour)->addLayout(colourRow);
  QGroupBox* crop = AddGroup(f.options, "Cropgroup", "Кадрирование");
  p.Cropping = AddCheck(Box(crop), "Cropping", "Кадрирование");
  p.Croppedarea = new QLabel;
  p.Croppedarea->setObjectName("Croppedarea");
  Box(crop)->addWidget(p.Croppedarea);
  p.savefinalbutton = AddButton(f.options, "savefinalbutton", "Сохранить");
  // Save starts disabled.
  p.savefinalbutton->setEnabled(false);
  p.clipboardbutton = AddButton(f.options, "clipboardbutton", "Буф обмена");
  p.Shrink = AddButton(f.options, "Shrink", "Изм размер");
  p.Overview = new FinalOverview;
  // The overview is centred across the options column.
  f.options->addWidget(p.Overview, 0, Qt::AlignHCenter);
  f.options->addStretch();
  // At its own size, so a crop is drawn on whole pixels; the overview shows where it is.
  p.EventScrollBox1 = new QScrollArea;
  p.EventScrollBox1->setObjectName("EventScrollBox1");
  p.RotateImage = new ImageView;
  // The view is the scroll area's widget, so the area scrolls over it.
  p.RotateImage->setObjectName("RotateImage");
  p.RotateImage->SetFit(false);
  p.EventScrollBox1->setWidget(p.RotateImage);
  f.imageColumn->addWidget(p.EventScrollBox1, 1);
  return p;
}

AboutPage BuildAboutPage() {
  AboutPage p{};
  // This page has no options column or image column, only one vertical layout.
  p.page = new QWidget;
  p.page->setObjectName("AboutPage");
  auto* layout = new QVBoxLayout(p.page);
  auto* logo = new QLabel("Kalvinor V 4.0 ");
  logo->setObjectName("logolabel");
  QFont font = logo->font();
  // The logo's font is twice the default point size and bold.
  font.setPointSize(font.pointSize() * 2);
  font.setBold(true);
  logo->setFont(font);
  layout->addWidget(logo);
  p.Developersmode = new QLabel("Develop");
  p.Developersmode->setObjectName("Developersmode");
  p.Developersmode->setStyleSheet("color: red");
  // The developer-mode marker starts hidden.
  p.Developersmode->hide();
  layout->addWidget(p.Developersmode);
  auto* about = new QLabel(
      "Kalvinor aligns, grades and stacks video frames of the Moon, the Sun and the planets.\n"
      "Licence: GPL-3.0-or-later.");
  layout->addWidget(about);
  p.Memo1 = new QPlainTextEdit;
  p.Memo1->setObjectName("Memo1");
  p.Memo1->setReadOnly(true);
  // The read-only memo takes the page's spare height.
  layout->addWidget(p.Memo1, 1);
  p.Label22 = new QLabel;
  p.Label22->setObjectName("Label22");
  layout->addWidget(p.Label22);
  auto* options = new QHBoxLayout;
  AddCheck(options, "Formmessage", "Показывать окно при сообщениях");
  p.Messagesound = AddCheck(options, "Messagesound", "Звук при сообщениях");
  p.Projectmessages = AddCheck(options, "Projectmessages", "Предупреждать о проектах");
  // Project messages start on; the update check stays hidden.
  p.Projectmessages->setChecked(true);
  p.Checkupdates = AddCheck(options, "Checkupdates", "Проверять обновления");
  p.Checkupdates->hide();
  auto* threadsLabel = new QLabel("Потоков (0: все ядра)");
  threadsLabel->setObjectName("Threadslabel");
  options->addWidget(threadsLabel);
  p.Threads = new QSpinBox;
  p.Threads->setObjectName("Threads");
  // The thread count runs from 0 to 256.
  p.Threads->setRange(0, 256);
  options->addWidget(p.Threads);
  options->addStretch();
  layout->addLayout(options);
  auto* languageRow = new QHBoxLayout;
  // The stretch beside the language box keeps it from spanning the page width.
  p.Languagesetlabel = AddGroup(languageRow, "Languagesetlabel", "Настройки языка");
  languageRow->addStretch();
  layout->addLayout(languageRow);
  QFormLayout* language = AddForm(p.Languagesetlabel);
  // Adds a form row whose label has its own object name.
  const auto addRow = [language](const char* name, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    language->addRow(label, field);
  };
  p.Languagebox = new QComboBox;
  p.Languagebox->setObjectName("Languagebox");
  addRow("Langlabel", "Язык", p.Languagebox);
  p.Autolanguage = AddCheck(Box(p.Languagesetlabel), "Autolanguage", "Автоматически");
  p.ComboBox5 = new QComboBox;
  p.ComboBox5->setObjectName("ComboBox5");
  // The charset captions come in kCharsetItems order.
  for (const CharsetItem& item : kCharsetItems) p.ComboBox5->addItem(item.caption);
  addRow("Charsetlabel", "Алфавит", p.ComboBox5);
  p.charset1 = new QLabel("1");
  p.charset1->setObjectName("charset1");
  // A hidden label with the text "1".
  p.charset1->hide();
  Box(p.Languagesetlabel)->addWidget(p.charset1);
  p.Fontsize = new QSpinBox;
  p.Fontsize->setObjectName("Fontsize");
  p.Fontsize->setRange(6, 40);
  // The font size runs from 6 to 40 and starts at 14.
  p.Fontsize->setValue(14);
  addRow("Fontsizelabel", "Размер шрифта", p.Fontsize);
  p.Speedbutton1 = AddButton(Box(p.Languagesetlabel), "Speedbutton1", "Создать");
  p.Speedbutton1->setToolTip("Записать шаблон перевода с текстами окна");
  p.MailLabel = new QLabel("<a href=\"#\">Error report</a>");
  p.MailLabel->setObjectName("MailLabel");
  p.MailLabel->hide();  // shown only when a report address is set
  layout->addWidget(p.MailLabel);
  return p;
}

SpeedBar BuildSpeedBar() {
  SpeedBar b{};
  b.bar = new QToolBar("Speedbar");
  b.bar->setObjectName("SpeedBar");
  // The bar cannot be dragged to another edge.
  b.bar->setMovable(false);
  const struct {
    const char* name;
    const char* caption;
    QAction** field;
  } actions[] = {{"Openbutton", "Открыть", &b.Openbutton},
                 {"Cancelbutton", "Отмена", &b.Cancelbutton},
                 {"PauseButton", "Пауза", &b.PauseButton},
                 {"Wizard", "Wizard", &b.Wizard},
                 {"ClipboardFront", "Clipboard", &b.ClipboardFront},
                 {"Projectsave", "Проект", &b.Projectsave},
                 {"ProjectSaveas", "Проект как", &b.ProjectSaveas},
                 {"projectload", "Загрузить проект", &b.projectload}};
  for (const auto& a : actions) {
    QAction* action = b.bar->addAction(a.caption);
    action->setObjectName(a.name);
    // A tool bar leaves its buttons out of the Tab chain; these are reached by keyboard too.
    b.bar->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);
    // Every row above has a field, so each action is stored.
    if (a.field) *a.field = action;
  }
  b.Flatdarkbutton = new QToolButton;
  b.Flatdarkbutton->setObjectName("Flatdarkbutton");
  b.Flatdarkbutton->setText("Калибровка");
  b.Flatdarkbutton->setToolTip("Загрузить темновой кадр или кадр \"светлого поля\"");
  // A click opens the menu at once, with no separate arrow.
  b.Flatdarkbutton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(b.Flatdarkbutton);
  const struct {
    const char *name, *caption;
    QAction** field;
  } items[] = {{"LoadDarkframe", "Загрузить темновой кадр", &b.LoadDarkframe},
               {"CreateDarkframe", "Создать темновой кадр", &b.CreateDarkframe},
               {"Flatfieldbutton", "Загрузить кадр \"светлого поля\"", &b.Flatfieldbutton},
               {"CreateFlatfield", "Создать кадр \"светлого поля\"", &b.CreateFlatfield}};
  // Each menu action is written back into the bar's field and named.
  for (const auto& item : items) {
    *item.field = menu->addAction(item.caption);
    (*item.field)->setObjectName(item.name);
  }
  b.Flatdarkbutton->setMenu(menu);
  b.bar->addWidget(b.Flatdarkbutton);
  return b;
}

}  // namespace kalvinor
