// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/guide_window.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/image_view.h"
#include "app/pages.h"
#include "common/session.h"

namespace kalvinor {

namespace {

// The three topic titles. ShowTopic has text only for the first two; the third row clears the
// hint.
const char* const kTopics[] = {"1. Set an alignment area", "2. Start alignment",
                               "3. Limit number of frames "};

// A yellow frame over a control; clicks pass through it.
class GuideMarker : public QWidget {
 public:
  // The marker is a child of the main window, so it can lie over any control there. Mouse
  // transparency lets clicks reach the control beneath it, and with no system background only the
  // outline is painted.
  explicit GuideMarker(QWidget* parent) : QWidget(parent) {
    setObjectName("Guidemarker");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 200, 0), 3));
    // The rectangle is inset by 1.5 so the 3-pixel pen stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
  }
};

}  // namespace

GuideWindow::GuideWindow(QWidget* window, const Pages& pages, const Session& session)
    : QWidget(window, Qt::Tool),
      window_(window),
      pages_(pages),
      session_(session),
      topics_(new QListWidget),
      hint_(new QLabel),
      marker_(new GuideMarker(window)),
      follow_(new QTimer(this)) {
  setObjectName("Guidewindow");
  setWindowTitle("Hints after startup");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Step by step guide:"));
  topics_->setObjectName("Guidetopics");
  for (const char* topic : kTopics) topics_->addItem(topic);
  // The list is sized to show exactly three rows plus 8 pixels, measured from row 0 after the
  // items are added.
  topics_->setFixedHeight(topics_->sizeHintForRow(0) * 3 + 8);
  layout->addWidget(topics_);
  hint_->setObjectName("Guidehint");
  hint_->setWordWrap(true);
  hint_->setMinimumHeight(90);
  hint_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(hint_);
  connect(topics_, &QListWidget::currentRowChanged, this, &GuideWindow::ShowTopic);
  // The work moves on through clicks anywhere in the window; looking twice a second is enough.
  follow_->setInterval(500);
  connect(follow_, &QTimer::timeout, this, &GuideWindow::Follow);
  resize(300, 240);
}

void GuideWindow::ShowTopic(int row) {
  switch (row) {
    case 0:
      hint_->setText(
          "<b>Set an alignment area </b><br>Start moving your mouse over the image<br>"
          "You will see an alignmentbox,  <br>When you have found a contrast-rich area<br>"
          "Press the left-mousebutton. ");
      break;
    case 1:
      hint_->setText(
          "<b>Start alignment </b><br>After setting an alignmentbox<br>"
          "See if you want to fully automatic, <br>set the automatic processing checkbox<br>"
          "Then press the Alignbutton. ");
      break;
    default:
      hint_->clear();
  }
}

QWidget* GuideWindow::NextControl() const {
  const Session& s = session_;
  // Checked before the status: with no source, or a single image, the next step is always opening
  // frames.
  if (!s.Source.SourceOpen || s.Source.SingleImage)
    return pages_.speedBar.bar->widgetForAction(pages_.speedBar.Openbutton);
  switch (s.Progress.Status) {
    case ProgStatus::Nothing:
      return pages_.align.PreviewImage;
    case ProgStatus::FeatureChosen:
      return pages_.align.Alignbutton;
    case ProgStatus::Aligned:
      // After alignment the frame goes to Limit while PageLimit is below kOptimizePage, and to
      // Optimize && stack once the limit has been set.
      if (s.Progress.PageLimit < kOptimizePage) return pages_.align.Setlimitbutton;
      return pages_.optimize.Optimizeandstackbutton;
    default:
      return nullptr;
  }
}

void GuideWindow::Follow() {
  QWidget* target = NextControl();
  // A control on a page that is not shown cannot be pointed at, so the marker is hidden.
  if (!target || !target->isVisible()) {
    marker_->hide();
    return;
  }
  // The target's corner is mapped into the main window because the marker is that window's child.
  // The 4-pixel margin on each side puts the 3-pixel outline round the control rather than over
  // it.
  const QRect area(target->mapTo(window_, QPoint(0, 0)), target->size());
  marker_->setGeometry(area.adjusted(-4, -4, 4, 4));
  marker_->raise();
  marker_->show();
  // The topic list follows the work too.
  const int topic = target == pages_.align.PreviewImage     ? 0
                    : target == pages_.align.Alignbutton    ? 1
                    : target == pages_.align.Setlimitbutton ? 2
                                                            : -1;
  // Changing the row fires currentRowChanged, so ShowTopic updates the hint along with the list.
  if (topic >= 0 && topics_->currentRow() != topic) topics_->setCurrentRow(topic);
}

void GuideWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placing the marker at once avoids waiting for the first 500 ms tick.
  Follow();
  follow_->start();
}

void GuideWindow::hideEvent(QHideEvent* event) {
  // The timer stops first, so no tick can show the marker again after it is hidden.
  follow_->stop();
  marker_->hide();
  QWidget::hideEvent(event);
}

}  // namespace kalvinor
