// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "align/prefilter.h"
#include "app/image_view.h"
#include "app/widgets.h"

namespace kalvinor {

const char* const kQualityEstimators[7] = {"Классический", "Визуальный", "Сжатый",
                                           "Локальный контраст", "Градиент", "Отклонение", "DLL"};

namespace {

// A page: an options column on the left, the image view on the right.
struct PageFrame {
  QWidget* page;
  QVBoxLayout* options;
  QVBoxLayout* imageColumn;
};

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
  layout->addWidget(view, 1);
  return view;
}

QFormLayout* AddForm(QGroupBox* box) {
  auto* form = new QFormLayout;
  static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
  return form;
}

QVBoxLayout* Box(QGroupBox* group) { return static_cast<QVBoxLayout*>(group->layout()); }

QVBoxLayout* AddOptionTab(QTabWidget* tabs, const char* name, const QString& caption) {
  auto* tab = new QWidget;
  tab->setObjectName(name);
  auto* layout = new QVBoxLayout(tab);
  tabs->addTab(tab, caption);
  return layout;
}

}  // namespace

QWidget* BuildAlignPage() {
  PageFrame f = MakePage("AlignPage");
  auto* top = new QHBoxLayout;
  AddButton(top, "Alignbutton", "Выровнять")->setEnabled(false);
  AddButton(top, "Setlimitbutton", "Ограничить")->setEnabled(false);
  f.options->addLayout(top);

  QGroupBox* boxSize =
      AddRadioGroup(f.options, "FFTsizeGroup", "Размер области", {"32", "64", "128", "256", "512"}, 5);
  auto* boxModes = new QVBoxLayout;
  AddCheck(boxModes, "Freebox", "Произвольная зона совмещ.");
  AddCheck(boxModes, "Manualalignbox", "Ручное совмещение")->setEnabled(false);
  static_cast<QGridLayout*>(boxSize->layout())->addLayout(boxModes, 1, 0, 1, 5);
  AddRadioGroup(f.options, "Alignmethod", "Точки совмещения", {"Одна точка", "Неск. точек", "Ни одной"}, 3)
      ->findChild<QAbstractButton*>("Alignmethod_0")
      ->setChecked(true);
  QGroupBox* estimator = AddGroup(f.options, "Qualityestimatorlabel", "Оценка качества");
  auto* combo = new QComboBox;
  combo->setObjectName("QualityMethodCombo");
  for (int i = 0; i < 5; ++i) combo->addItem(kQualityEstimators[i]);
  Box(estimator)->addWidget(combo);
  QGroupBox* colour = AddGroup(f.options, "Colourgroup", "Цвет");
  AddCheck(Box(colour), "Colourstack", "Цвет");
  AddCheck(Box(colour), "LRGB", "LRGB")->setEnabled(false);
  AddCheck(Box(colour), "AutoDetectColour", "Определять цвет автоматически");
  auto* debayer = new QHBoxLayout;
  auto* debayerChecks = new QVBoxLayout;
  AddCheck(debayerChecks, "Avidebay", "AVI ДеБайер");
  // Enabled once a dark frame can be subtracted from the raw mosaic.
  AddCheck(debayerChecks, "Rawdark", "Raw")->setEnabled(false);
  debayerChecks->addStretch();
  debayer->addLayout(debayerChecks);
  AddRadioGroup(debayer, "debayergroup", "Метод", {"GR", "RG", "BG", "GB"}, 2)
      ->findChild<QAbstractButton*>("debayergroup_0")
      ->setChecked(true);
  Box(colour)->addLayout(debayer);

  auto* tabs = new QTabWidget;
  tabs->setObjectName("glPageControl1");
  QVBoxLayout* align = AddOptionTab(tabs, "AlignOptions", "Опции");
  AddCheck(align, "Trackobject", "Следить за объектом");
  AddCheck(align, "predicttrack", "Предсказать перемещение");
  AddCheck(align, "Misalignwarning", "Предупредить о потере");
  AddCheck(align, "Ignoredefault", "Игнор. кадры с потерей");
  AddCheck(align, "Autoprocess", "Автоматическая обработка");
  AddCheck(align, "ShowFFTbox", "График FFT")->setEnabled(false);
  AddCheck(align, "ShowGraphbox", "График отклонений")->setEnabled(false);
  AddCheck(align, "ShowFramelist", "Список кадров");
  auto* fftFilter = new QHBoxLayout;
  auto* fftForm = new QFormLayout;
  AddRealSpin(fftForm, "FFTFilterspin", "FFT фильтр", 2, 80, 1, 10)->setDecimals(1);
  fftFilter->addLayout(fftForm);
  AddCheck(fftFilter, "ManualFFT", "Вручную");
  AddCheck(fftFilter, "N4", "N/4")->hide();
  AddCheck(fftFilter, "Contour", "Contour")->hide();
  align->addLayout(fftFilter);
  auto* bias = new QHBoxLayout;
  AddCheck(bias, "Blurbox", "Вычесть смещение");
  auto* biasForm = new QFormLayout;
  AddSpin(biasForm, "Bias", "", 1, 100, 50)->hide();
  bias->addLayout(biasForm);
  align->addLayout(bias);
  auto* interlace = new QHBoxLayout;
  AddCheck(interlace, "interlaced", "Вкл. деинтерлейс");
  AddCheck(interlace, "Interlacehoriz", "Горизонтальный")->hide();
  align->addLayout(interlace);
  align->addStretch();
  QVBoxLayout* quality = AddOptionTab(tabs, "QualityFilterPage", "  Фильтр качества  ");
  auto* qualityForm = new QFormLayout;
  quality->addLayout(qualityForm);
  AddSpin(qualityForm, "QualityFilter", "Начало", 1, 250, 12);
  AddSpin(qualityForm, "QualFilterDX", "Ширина", 1, 50, 5);
  AddSpin(qualityForm, "CentralHVS", "HVS", 1, 50, 4);
  AddSpin(qualityForm, "Compresfactor", "Сжатие", 10, 100, 60);
  AddSpin(qualityForm, "FOMspin", "FOM", 1, 5, 2);
  const int pixWeights[3] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    QSpinBox* pix = AddSpin(qualityForm, QString("Pix%1").arg(i + 1).toUtf8().constData(), "", 0,
                            100, pixWeights[i]);
    pix->hide();
  }
  AddCheck(quality, "Autofilter", "Автомат");
  quality->addStretch();
  QVBoxLayout* files = AddOptionTab(tabs, "FileOptions", "Файлы");
  AddRadioGroup(files, "Fittifstretch", "Растянуть FITS/TIFF", {"Спросить", "Да", "Нет"}, 3);
  files->addStretch();
  f.options->addWidget(tabs);
  f.options->addStretch();

  auto* frontpanel = new QLabel("Откройте видео или серию кадров");
  frontpanel->setObjectName("Frontpanel");
  frontpanel->setAlignment(Qt::AlignCenter);
  f.imageColumn->addWidget(frontpanel);
  AddImage(f.imageColumn, "PreviewImage")->hide();

  auto* navigation = new QHBoxLayout;
  auto* sign = new QLabel;
  sign->setObjectName("UseFramesign");
  sign->setFixedSize(14, 14);
  navigation->addWidget(sign);
  auto* frames = new QLabel;
  frames->setObjectName("Frames");
  frames->setMinimumWidth(180);
  navigation->addWidget(frames);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName("PreviewSlider");
  slider->setRange(0, 0);
  navigation->addWidget(slider, 1);
  auto* jump = new QSpinBox;
  jump->setObjectName("Sliderset");
  jump->setRange(1, 1);
  jump->setToolTip("Перейти к кадру");
  navigation->addWidget(jump);
  f.imageColumn->addLayout(navigation);

  auto* display = new QHBoxLayout;
  AddCheck(display, "Negativeimage", "Показать негатив");
  AddCheck(display, "Pregamma", "Гамма");
  auto* gamma = new QDoubleSpinBox;
  gamma->setObjectName("Previewgamma");
  gamma->setRange(0.2, 3.0);
  gamma->setSingleStep(0.25);
  gamma->setValue(1.0);
  gamma->hide();
  display->addWidget(gamma);
  AddCheck(display, "HoldPreGamma", "Фиксировать")->hide();
  AddCheck(display, "PreviewFull", "Подогнать к экрану");
  AddCheck(display, "Previewzoom", "Увеличить изображение");
  display->addStretch();
  f.imageColumn->addLayout(display);
  return f.page;
}

QWidget* BuildOptimizePage() {
  PageFrame f = MakePage("OptimizePage");
  AddButton(f.options, "Optimizebutton", "Оптимизация")->setEnabled(false);
  AddButton(f.options, "Optimizeandstackbutton", "Коррекц &&\nСложение")->setEnabled(false);
  QGroupBox* limits = AddGroup(f.options, "Optimizerlimitlabel", "Ограничения");
  QFormLayout* limitsForm = AddForm(limits);
  AddSpin(limitsForm, "OptimizeQualitySpin", "Нижнее качество, %", 1, 100, 80);
  AddSpin(limitsForm, "SearchArea", "Область поиска", 1, 10, 2);
  AddSpin(limitsForm, "OptimizeSpin", "Мин. улучшение, %", 1, 50, 1);
  QGroupBox* options = AddGroup(f.options, "Optimizeroptionslabel", "Опции");
  AddCheck(Box(options), "FastOptim", "Скорректировать единожды");
  AddCheck(Box(options), "IntensBalance", "Выравнивать яркость");
  AddCheck(Box(options), "Warnings", "Сообщения");
  AddCheck(Box(options), "Optimizegraph", "График отличий");
  AddCheck(Box(options), "ShowMovementwindow", "График сдвигов");
  QGroupBox* prefilter = AddGroup(f.options, "Prefilterlabel", "Префильтр");
  QStringList presets;
  for (const PrefilterPreset& preset : PrefilterPresets()) presets << preset.name;
  AddCombo(AddForm(prefilter), "Filtertype", "Готовые фильтры", presets);
  AddCheck(Box(prefilter), "Filteralignment", "Включить");
  QGroupBox* reference = AddGroup(f.options, "Createareferencelabel", "Опорный кадр");
  AddSpin(AddForm(reference), "Refframes", "Кадров", 2, 5000, 50);
  auto* referenceButtons = new QHBoxLayout;
  AddButton(referenceButtons, "Referbutton", "Создать")->setEnabled(false);
  AddButton(referenceButtons, "Continuebutton", "Продолжить")->hide();
  AddButton(referenceButtons, "Restartalign", "Перезапуск")->setEnabled(false);
  Box(reference)->addLayout(referenceButtons);
  AddCheck(Box(reference), "CreateRefMessage", "Сообщения при создании");
  f.options->addStretch();
  AddImage(f.imageColumn, "AlignImage");
  return f.page;
}

QWidget* BuildStackPage() {
  PageFrame f = MakePage("StackPage");
  AddButton(f.options, "Stackbutton", "Сложить")->setEnabled(false);
  auto* stacking = new QLabel;
  stacking->setObjectName("Stacklabel");
  stacking->hide();
  f.options->addWidget(stacking);
  QGroupBox* cuts = AddGroup(f.options, "Stackselectionlabel", "Выбор кадров");
  // Each cut: its label above its slider (quality: rank 0..kept; difference: per mille, 0..1001).
  const struct {
    const char *label, *slider;
    int maximum, value;
  } cutRows[] = {{"RxLabel5", "StackSlider", 0, 0}, {"RxLabel4", "differencecutslider", 1001, 1000}};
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
  }
  auto* limitRow = new QHBoxLayout;
  auto* limitForm = new QFormLayout;
  // Types the quality cut; its maximum follows StackSlider's.
  AddSpin(limitForm, "LimitStack", "Кадров", 1, 10000, 1);
  limitRow->addLayout(limitForm, 1);
  auto* area = new QToolButton;
  area->setObjectName("Showstackcount");
  area->setText("Область\nсложения");
  area->setCheckable(true);
  area->setEnabled(false);
  area->setToolTip("Сколько кадров сложено в каждой точке (светлее: больше)");
  limitRow->addWidget(area);
  Box(cuts)->addLayout(limitRow);
  auto* views = new QHBoxLayout;
  AddCheck(views, "Showstackgraph", "График сложения");
  AddButton(views, "SaveXYdata", "XYoutput");
  Box(cuts)->addLayout(views);
  QGroupBox* options = AddGroup(f.options, "stackoptionslabel", "Опции");
  AddCheck(Box(options), "Colourprocess2", "Цвет");
  AddCheck(Box(options), "LRGB2", "LRGB")->setEnabled(false);
  AddCheck(Box(options), "Histostretch", "Растянуть гистограмму");
  AddCheck(Box(options), "Expandstack", "Расширить изображение");
  AddCheck(Box(options), "Subpixel", "Sub-pixel")
      ->setToolTip("Place every frame at its shift to a fraction of a pixel (off: whole pixels)");
  AddSpin(AddForm(options), "Edgewidth", "Обрезать края", 0, 10, 0);
  auto* more = new QTabWidget;
  more->setObjectName("glPageControl2");
  QVBoxLayout* prefilter = AddOptionTab(more, "Stackprefiltersheet", "   Дополнительные настройки   ");
  auto* weights = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    auto* weight = new QSpinBox;
    weight->setObjectName(QString("Stackfilter%1%2").arg(i / 3 + 1).arg(i % 3 + 1));
    weight->setRange(-999, 999);
    weight->setValue(1);
    weights->addWidget(weight, i / 3, i % 3);
  }
  prefilter->addLayout(weights);
  QStringList presets;
  for (const PrefilterPreset& preset : PrefilterPresets()) presets << preset.name;
  auto* presetForm = new QFormLayout;
  AddCombo(presetForm, "Stackfiltermethod", "Готовые фильтры", presets);
  prefilter->addLayout(presetForm);
  auto* filterButtons = new QHBoxLayout;
  AddButton(filterButtons, "Stackfilterresetbutton", "Сброс");
  AddButton(filterButtons, "Stackfiltersetbutton", "Задать");
  AddCheck(filterButtons, "Stackfilterset", "Включить");
  prefilter->addLayout(filterButtons);
  f.options->addWidget(more);
  QGroupBox* multi = AddGroup(f.options, "Multialignpointstacklabel", "Точки выравнивания");
  AddCombo(AddForm(multi), "Multistackmode", "Сложение", {"Smooth warp", "Zones"})
      ->setToolTip(
          "Smooth warp: each frame is resampled once through a shift that changes smoothly "
          "between the points.\nZones: each pixel moves by the whole shift of its nearest "
          "point; the zones may be blended at their borders.");
  AddCheck(Box(multi), "FastStack", "Быстрый метод")->setChecked(true);
  auto* seams = new QHBoxLayout;
  AddCheck(seams, "Seams", "Растушевать по ");
  auto* seamForm = new QFormLayout;
  AddSpin(seamForm, "SeamWidths", "", 1, 50, 5)->setSuffix(" px");
  seams->addLayout(seamForm);
  seams->addStretch();
  Box(multi)->addLayout(seams);
  QCheckBox* deShift = AddCheck(Box(multi), "Macorrect", "De-Shift");
  deShift->setChecked(true);
  deShift->hide();
  AddButton(Box(multi), "Alignmentpointswindowbutton", "Список точек");
  QGroupBox* sigma = AddGroup(f.options, "Sigmaeventslabel", "Сигма");
  QFormLayout* sigmaForm = AddForm(sigma);
  AddRealSpin(sigmaForm, "Sigmaeventsigma", "Сигма", 0.1, 10, 0.1, 2);
  AddSpin(sigmaForm, "SigmaEdge", "Край", 0, 500, 10);
  AddSpin(sigmaForm, "Lowpixdetect", "Порог", 0, 255, 100);
  f.options->addStretch();
  AddImage(f.imageColumn, "Stackimage");
  return f.page;
}

QWidget* BuildWaveletsPage() {
  PageFrame f = MakePage("WaveletsPage");
  auto* buttons = new QHBoxLayout;
  AddButton(buttons, "Processbutton", "Обработка");
  AddButton(buttons, "DoAll", "Полностью");
  AddButton(buttons, "ResetButton", "Сброс");
  f.options->addLayout(buttons);
  auto* autoRow = new QHBoxLayout;
  AddCheck(autoRow, "Autoprocessbox", "Автоматически");
  AddCheck(autoRow, "Showprocessingarea", "Область обработки")->setChecked(true);
  f.options->addLayout(autoRow);
  QGroupBox* layers = AddGroup(f.options, "WaveProcesslabel", "Слои");
  for (int i = 1; i <= 6; ++i) {
    auto* row = new QHBoxLayout;
    // The first box is named with a capital letter, the others without.
    const QString box = QString(i == 1 ? "Layer%1checkbox" : "layer%1checkbox").arg(i);
    AddCheck(row, box.toUtf8().constData(), QString("%1 : %1").arg(i))->setChecked(true);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString("Layer%1slider").arg(i));
    slider->setRange(-50, 1000);
    slider->setValue(10);
    slider->setPageStep(10);
    row->addWidget(slider, 1);
    auto* weight = new QPushButton("1.0");
    weight->setObjectName(QString("layer%1button").arg(i));
    weight->setFixedWidth(44);
    weight->setToolTip("Показать слой");
    row->addWidget(weight);
    Box(layers)->addLayout(row);
  }
  AddCheck(Box(layers), "HoldWavelets", "Фикс настройки");
  AddRadioGroup(Box(layers), "Waveletscheme", "Схема", {"Двоич (2^n)", "Линейная"}, 2)
      ->findChild<QAbstractButton*>("Waveletscheme_1")
      ->setChecked(true);
  QFormLayout* spacing = AddForm(layers);
  AddRealSpin(spacing, "LevelStep", "Шаг", 1, 32, 1, 1)->setDecimals(0);
  AddRealSpin(spacing, "Multiplicant", "Множитель", 0, 32, 0.25, 0)->setDecimals(2);
  AddRadioGroup(Box(layers), "Convolvemethod", "Фильтр", {"Обычный", "По Гауссу"}, 2)
      ->findChild<QAbstractButton*>("Convolvemethod_0")
      ->setChecked(true);
  auto* files = new QHBoxLayout;
  AddButton(files, "loadschemebutton", "Загрузить\nсхему");
  AddButton(files, "saveschembutton", "Сохранить\nсхему");
  AddButton(files, "savebmp2button", "Сохранить\nкадр")->setEnabled(false);
  Box(layers)->addLayout(files);
  QGroupBox* tone = AddGroup(f.options, "Waveletimagelabel", "Изображение");
  QFormLayout* toneForm = AddForm(tone);
  AddSpin(toneForm, "ContrastSlider", "Контраст", 10, 1000, 250);
  AddSpin(toneForm, "BrightnessSlider", "Яркость", -512, 512, 0);
  AddRealSpin(toneForm, "Gamma1spin", "Гамма", 0.1, 5, 0.1, 1.0);
  AddCheck(Box(tone), "HoldContrastBrightness", "Сохранять для следующего");
  QGroupBox* area = AddGroup(f.options, "Processingarealabel", "Область обработки");
  AddCombo(AddForm(area), "Processarea", "Размер", {"2048", "1024", "512", "256", "128"})
      ->setCurrentIndex(2);
  AddCheck(Box(area), "HoldProcesarea", "Фиксировать");
  QGroupBox* functions = AddGroup(f.options, "Waveletfunctionslabel", "Функции");
  QFormLayout* functionsForm = AddForm(functions);
  AddRealSpin(functionsForm, "Filter22", "Центр", 0, 100, 1, 50);
  AddSpin(functionsForm, "HistoSmoother", "Сглаживание", 1, 50, 5);
  QGroupBox* marks = AddGroup(f.options, "Waveletmarkingslabel", "Отметки");
  AddCheck(Box(marks), "ShowWaveletscheme", "Схема");
  AddCheck(Box(marks), "Showwaveletvalues", "Значения");
  AddCheck(Box(marks), "Showcontrastbrightness", "Контраст и яркость");
  AddCheck(Box(marks), "StampImage", "Отметка под кадром");
  f.options->addStretch();
  AddImage(f.imageColumn, "ProcessImage");
  return f.page;
}

QWidget* BuildFinalPage() {
  PageFrame f = MakePage("FinalPage");
  AddButton(f.options, "savefinalbutton", "Сохранить")->setEnabled(false);
  f.options->addStretch();
  AddImage(f.imageColumn, "RotateImage");
  return f.page;
}

QWidget* BuildAboutPage() {
  auto* page = new QWidget;
  page->setObjectName("AboutPage");
  auto* layout = new QVBoxLayout(page);
  auto* logo = new QLabel("Kalvinor V 4.0 ");
  logo->setObjectName("logolabel");
  QFont font = logo->font();
  font.setPointSize(font.pointSize() * 2);
  font.setBold(true);
  logo->setFont(font);
  layout->addWidget(logo);
  auto* develop = new QLabel("Develop");
  develop->setObjectName("Developersmode");
  develop->setStyleSheet("color: red");
  develop->hide();
  layout->addWidget(develop);
  auto* about = new QLabel(
      "Kalvinor aligns, grades and stacks video frames of the Moon, the Sun and the planets.\n"
      "Licence: GPL-3.0-or-later.");
  layout->addWidget(about);
  auto* memo = new QPlainTextEdit;
  memo->setObjectName("Memo1");
  memo->setReadOnly(true);
  layout->addWidget(memo, 1);
  auto* memory = new QLabel;
  memory->setObjectName("Label22");
  layout->addWidget(memory);
  auto* options = new QHBoxLayout;
  AddCheck(options, "Formmessage", "Показывать окно при сообщениях");
  AddCheck(options, "Checkupdates", "Проверять обновления")->hide();
  options->addStretch();
  layout->addLayout(options);
  auto* mail = new QLabel("<a href=\"#\">Error report</a>");
  mail->setObjectName("MailLabel");
  mail->hide();  // shown only when a report address is set
  layout->addWidget(mail);
  return page;
}

}  // namespace kalvinor
