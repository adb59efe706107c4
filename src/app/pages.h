// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace kalvinor {

class FinalOverview;
class ImageInfoWindow;
class ImageView;
class QualityChart;

// The widgets of each page, made once by its builder. Controllers take the page they work on
// rather than searching the window, so a renamed control fails to compile instead of becoming
// a null pointer. Every widget keeps its objectName (the original control name), which the
// settings binding and the tests go by; the fields are named after it.

struct AlignPage {
  QWidget* page;
  QPushButton *Alignbutton, *Setlimitbutton;
  QButtonGroup* FFTsizeGroup;  // ids are the item indexes, as in every radio group
  QCheckBox *Freebox, *Manualalignbox;
  QButtonGroup* Alignmethod;
  QComboBox* QualityMethodCombo;
  QCheckBox *Colourstack, *LRGB, *Avidebay, *Rawdark;
  QButtonGroup* debayergroup;
  QTabWidget* glPageControl1;
  QWidget* QualityFilterPage;
  QCheckBox *Misalignwarning, *Ignoredefault, *ShowFFTbox, *ShowGraphbox, *ShowFramelist;
  QDoubleSpinBox* FFTFilterspin;
  QCheckBox *ManualFFT, *N4, *Contour, *Blurbox;
  QSpinBox* Bias;
  QCheckBox *interlaced, *Interlacehoriz;
  QSpinBox *QualityFilter, *QualFilterDX, *CentralHVS, *FOMspin;
  std::array<QSpinBox*, 3> Pix;
  QLabel* FOMlabel;  // developer mode: the gradient's order and weights
  QCheckBox* Autofilter;
  QLabel *Frontpanel, *UseFramesign, *Frames;
  ImageView* PreviewImage;
  QSlider* PreviewSlider;
  QSpinBox* Sliderset;
  QCheckBox *Negativeimage, *Pregamma, *HoldPreGamma, *PreviewFull, *Previewzoom;
  QDoubleSpinBox* Previewgamma;
  // Once frames are graded: the grade of every rank with a pointer at the preview, and a
  // slider that reads the frame of a rank.
  QualityChart* Chart8;
  QSlider* AlignSlider;
  QLabel* Framelabel;
};

struct OptimizePage {
  QWidget* page;
  QPushButton *Optimizebutton, *Optimizeandstackbutton;
  QSpinBox *OptimizeQualitySpin, *SearchArea, *OptimizeSpin;
  QCheckBox *FastOptim, *IntensBalance, *Warnings, *Optimizegraph, *ShowMovementwindow;
  std::array<QSpinBox*, 9> Prefilter;  // Prefilter11, Prefilter12, prefilter13 .. prefilter33
  QComboBox* Filtertype;
  QPushButton *Resetprefilter, *SetPrefilter;
  QCheckBox* Filteralignment;
  QSpinBox* Refframes;
  QPushButton *Referbutton, *Continuebutton, *Restartalign;
  QCheckBox* CreateRefMessage;
  ImageView* AlignImage;
};

struct StackPage {
  QWidget* page;
  QPushButton* Stackbutton;
  QLabel* Stacklabel;
  QLabel *RxLabel5, *RxLabel4;  // above the quality and the difference cut
  QSlider *StackSlider, *differencecutslider;
  QSpinBox* LimitStack;
  QCheckBox *Keepautomatic,
      *Qualityweighted;  // the frames kept chosen per stack; weighted by grade
  QToolButton* Showstackcount;
  QCheckBox* Showstackgraph;
  QPushButton* SaveXYdata;
  QCheckBox *Colourprocess2, *LRGB2, *Expandstack;
  QSpinBox* Edgewidth;
  QCheckBox *Usedarkframe, *UseFlatfield;  // every frame loses the dark, is divided by the flat
  // The sigma-clipping tab: the two-pass stack and the event search.
  QPushButton *Statisticalstackbutton, *Recordingbutton;
  QDoubleSpinBox* Statisticspin;
  QCheckBox *Sigmalo, *sigmahi, *RejectMax;
  // The AVI tab: the registered and the integrated video.
  QPushButton *RegisterAVI, *Integrated;
  QComboBox *Registeravichoice, *MethodIntegratedAVI;
  QSpinBox* Integratestep;
  std::array<QSpinBox*, 9> Stackfilter;  // Stackfilter11 .. Stackfilter33, row by row
  QComboBox* Stackfiltermethod;
  QPushButton *Stackfilterresetbutton, *Stackfiltersetbutton;
  QCheckBox* Stackfilterset;
  // The resampling and drizzle tab: stacking onto a grid finer than the frames.
  QButtonGroup* ResampleDrizzlegroup;  // Нет, Ресемплинг, Утряска
  QComboBox* ResampleMethod;
  QDoubleSpinBox *ResampleSpin, *Drizzlefact;
  QCheckBox* Drizzle2;
  QSpinBox* Pixfrac;
  QComboBox* Multistackmode;
  QCheckBox *FastStack, *Seams, *Macorrect;
  QSpinBox* SeamWidths;
  QPushButton* Alignmentpointswindowbutton;
  QPushButton* SaveButton;  // once there is a stack
  ImageView* Stackimage;
};

struct WaveletsPage {
  QWidget* page;
  QPushButton *Processbutton, *DoAll, *ResetButton;
  QCheckBox *Autoprocessbox, *Showprocessingarea;
  // The alignment points marked on the image; the image fitted to its box.
  QCheckBox *Showalignpoints, *ProcessViewfull;
  std::array<QCheckBox*, 6> Layercheckbox;  // Layer1checkbox, layer2checkbox .. layer6checkbox
  std::array<QSlider*, 6> Layerslider;      // Layer1slider .. Layer6slider
  std::array<QPushButton*, 6> Layerbutton;  // layer1button .. layer6button
  QButtonGroup *Waveletscheme, *Convolvemethod;
  QDoubleSpinBox *LevelStep, *Multiplicant;
  QPushButton *loadschemebutton, *saveschembutton, *savebmp2button;
  QCheckBox *HoldWavelets, *HoldContrastBrightness;
  QSlider *ContrastSlider, *BrightnessSlider;
  QSpinBox *Contrastlevel, *Brightnesslevel;
  QPushButton* Contrastreset;
  // Each shows or hides its tool window.
  QPushButton *Histogramspeedbutton, *Gammaspeedbutton, *Tonemapspeedbutton, *RGBbalancespeedbutton,
      *Waveletfilterspeedbutton, *Wavezoombutton, *Resizebutton;
  QLabel* Waveletcentrelabel;
  QComboBox* Processarea;
  // Shows or hides the image-information window; every image save goes to the source's folder
  // or, while Savesubcontrol is checked, to its subfolder Subdirname.
  QPushButton* ImageInfobutton;
  QCheckBox* Savesubcontrol;
  QLineEdit* Subdirname;
  // Developer controls: the preview against a copy put on the clipboard.
  QGroupBox* Clipboardcompare;
  QPushButton *Clipcopy, *Differ;
  QButtonGroup* RadioGroup1;
  ImageView* ProcessImage;
};

struct FinalPage {
  QWidget* page;
  QDoubleSpinBox* RxSpinEdit4;  // the angle, degrees
  QComboBox* ComboBox2;         // 0, 15 .. 360
  QPushButton* RxSpeedButton1;  // the next click sets the rotation centre
  QCheckBox *FlipX, *FlipY, *Cropping;
  QSlider *HueSlider, *SaturationSlider, *Lightnessslider;
  QLabel *Huelabel, *Saturationlabel, *Lightnesslabel, *Croppedarea;
  QPushButton *resethslbutton, *savefinalbutton, *clipboardbutton;
  QPushButton* Shrink;       // shows or hides the resize window
  QPushButton* AdvancedHLS;  // shows or hides the hue, saturation and lightness curves
  QScrollArea* EventScrollBox1;
  ImageView* RotateImage;  // the final picture at its own size, scrolled in EventScrollBox1
  FinalOverview* Overview;
};

struct AboutPage {
  QWidget* page;
  QLabel* Developersmode;
  QPlainTextEdit* Memo1;
  QLabel* Label22;  // the memory in use
  QCheckBox *Checkupdates, *Messagesound;
  QCheckBox* Projectmessages;  // the caveat before a project is saved or loaded
  QSpinBox* Threads;           // threads the processing uses; 0: every core
  QLabel* MailLabel;
  // The interface language: the languages found, loading the stored one at start, the font's
  // character set (hidden charset1 holds it as a number) and height, and the translator's
  // template.
  QGroupBox* Languagesetlabel;
  QComboBox *Languagebox, *ComboBox5;
  QCheckBox* Autolanguage;
  QLabel* charset1;
  QSpinBox* Fontsize;
  QPushButton* Speedbutton1;
};

// The speed bar above the pages.
struct SpeedBar {
  QToolBar* bar;
  QAction *Openbutton, *Cancelbutton, *PauseButton, *Wizard, *ClipboardFront, *Projectsave,
      *ProjectSaveas, *projectload;
  // Its menu: load or create a dark frame or flat field.
  QToolButton* Flatdarkbutton;
  QAction *LoadDarkframe, *CreateDarkframe, *Flatfieldbutton, *CreateFlatfield;
};

// The six pages in tab order, the strip of their tabs and the speed bar.
struct Pages {
  QTabBar* Tabpages;
  AlignPage align;
  OptimizePage optimize;
  StackPage stack;
  WaveletsPage wavelets;
  FinalPage final;
  AboutPage about;
  SpeedBar speedBar;
  ImageInfoWindow* imageInfo = nullptr;  // made by the window, which owns it
};

AlignPage BuildAlignPage();
OptimizePage BuildOptimizePage();
StackPage BuildStackPage();
WaveletsPage BuildWaveletsPage();
FinalPage BuildFinalPage();
AboutPage BuildAboutPage();
// The actions have no handlers yet; the window and the controllers connect them.
SpeedBar BuildSpeedBar();

// The estimator names in item order; the first five are offered outside developer mode.
extern const char* const kQualityEstimators[7];

}  // namespace kalvinor
