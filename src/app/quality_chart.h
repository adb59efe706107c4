// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChartView>

#include <vector>

class QLineSeries;
class QValueAxis;

namespace kalvinor {

struct Session;

// The Align page's quality chart ("Chart8"): after a run, every rank's grade as a share of the
// best grade, with a pointer at the rank the preview shows and that frame's grade as the title.
class QualityChart : public QChartView {
  Q_OBJECT
 public:
  QualityChart();

  // The grades of ranks 0 .. last as the run left them.
  void ShowGrades(const Session& session, int last);
  // The pointer ("Showgraphpointer") to rank `position`, and the title for it.
  void MovePointer(const Session& session, int position);
  double PointerRank() const;
  QLineSeries* Grades() const { return grades_; }

 private:
  QLineSeries* grades_;
  QLineSeries* pointer_;
  QValueAxis* ranks_;
  QValueAxis* shares_;
};

}  // namespace kalvinor
