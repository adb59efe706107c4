// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_info_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/save_dialogs.h"
#include "chain/workbench.h"

namespace kalvinor {

// bench_ is a reference, so the Workbench must outlive this window. Values reads it afresh on each
// call.
ImageInfoWindow::ImageInfoWindow(QWidget* mainWindow, const Workbench& bench)
    : ToolWindow(mainWindow, "Imageinfowindow", "Информация о изображении"), bench_(bench) {
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  auto addEdit = [fields](const char* name, const QString& caption) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    fields->addRow(caption, edit);
    return edit;
  };
  Objectnameedit = addEdit("Objectnameedit", "Объект");
  Datetimeedit = addEdit("Datetimeedit", "Дата/время");
  layout->addLayout(fields);
  auto addCheck = [layout](const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
  };
  Showstacksize = addCheck("Showstacksize", "Количество кадров");
  ShowWaveletscheme = addCheck("ShowWaveletscheme", "Схема вейвлета");
  Showwaveletvalues = addCheck("Showwaveletvalues", "Коэффициент вейвлета");
  Showcontrastbrightness = addCheck("Showcontrastbrightness", "Контраст/Яркость");
  Showgamma = addCheck("Showgamma", "Гамма");
  StampImage = addCheck("StampImage", "Отметка под кадром");
  ActiveImageinfo = addCheck("ActiveImageinfo", "Информация о изображении");
  // Memo3 only shows the built name. It is read-only and at most 60 pixels high.
  Memo3 = new QPlainTextEdit;
  Memo3->setObjectName("Memo3");
  Memo3->setReadOnly(true);
  Memo3->setMaximumHeight(60);
  layout->addWidget(Memo3);
  // StampImage is left out: it feeds only Stamped, not the name. ActiveImageinfo is connected
  // although Values does not read it.
  for (QCheckBox* box : {Showstacksize, ShowWaveletscheme, Showwaveletvalues,
                         Showcontrastbrightness, Showgamma, ActiveImageinfo})
    connect(box, &QCheckBox::toggled, this, &ImageInfoWindow::ShowWaveletschemeClick);
  // The name is rebuilt on each keystroke in either field.
  for (QLineEdit* edit : {Objectnameedit, Datetimeedit})
    connect(edit, &QLineEdit::textChanged, this, &ImageInfoWindow::ShowWaveletschemeClick);
  // The first opening sets opened_, so that Rendered starts following renders, and fills Memo3 at
  // once.
  connect(this, &ToolWindow::Opened, this, [this] {
    opened_ = true;
    ShowWaveletschemeClick();
  });
  resize(320, 330);
}

// Window fields and workbench state are read at the moment of the call, so Memo3 shows the
// workbench only as it was at its last rebuild.
ImageInfo ImageInfoWindow::Values() const {
  const WaveletControls& c = bench_.waveletControls;
  ImageInfo info;
  info.Objectname = Objectnameedit->text().toStdString();
  info.Datetime = Datetimeedit->text().toStdString();
  info.Showstacksize = Showstacksize->isChecked();
  info.ShowWaveletscheme = ShowWaveletscheme->isChecked();
  info.Showwaveletvalues = Showwaveletvalues->isChecked();
  info.Showcontrastbrightness = Showcontrastbrightness->isChecked();
  info.Showgamma = Showgamma->isChecked();
  info.StackSlider = bench_.stack.StackSlider_Value;
  // Only a Waveletscheme of 0 counts as dyadic and only a Convolvemethod of 1 as Gaussian; any
  // other value gives false.
  info.DyadicScheme = c.Waveletscheme == 0;
  info.GaussianFilter = c.Convolvemethod == 1;
  info.LevelStep = c.LevelStep;
  info.Multiplicant = c.Multiplicant;
  // The six wavelet layers are copied index by index, each with its value and whether it is
  // enabled.
  for (int n = 0; n < 6; ++n) {
    info.LayerValues[n] = c.Layerslider[n];
    info.LayerEnabled[n] = c.Layercheckbox[n];
  }
  info.Contrast = c.ContrastSlider;
  info.Brightness = c.BrightnessSlider;
  info.Gamma1spin = bench_.wavelets.Tools.Gamma1spin;
  return info;
}

std::string ImageInfoWindow::DefaultSaveName() const {
  if (ActiveImageinfo->isChecked()) return BuildOutputName(Values());
  // With ActiveImageinfo unchecked, the name comes from the source file alone, whatever the fields
  // hold.
  return SourceObjectName(SourceFile(bench_.session));
}

bool ImageInfoWindow::Stamped() const {
  return StampImage->isChecked();
}

void ImageInfoWindow::ShowWaveletschemeClick() {
  Memo3->setPlainText(QString::fromStdString(BuildOutputName(Values())));
}

void ImageInfoWindow::Rendered() {
  // Until the window has been opened, renders leave Memo3 as it is.
  if (opened_) ShowWaveletschemeClick();
}

void ImageInfoWindow::SourceOpened() {
  const std::string source = SourceFile(bench_.session);
  // Without an open source or a path, the typed fields are kept. Setting them below fires
  // textChanged, which rebuilds the name.
  if (!bench_.session.Source.SourceOpen || source.empty()) return;
  Objectnameedit->setText(QString::fromStdString(SourceObjectName(source)));
  Datetimeedit->setText(QString::fromStdString(SourceDateTimeText(source)));
}

}  // namespace kalvinor
