// Holds back the repaints of a widget that changes faster than is worth
// drawing, such as a progress text set after every chunk of a transfer: a
// change within the interval after the last one drawn is not drawn at once
// but with the next change after the interval, or when this object ends.
// The widget's state (its text) changes every time all the same.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

class QWidget;

class CoalescedRepaint {
 public:
  CoalescedRepaint(QWidget* widget, int intervalMs);
  ~CoalescedRepaint();  // draws what was held back
  CoalescedRepaint(const CoalescedRepaint&) = delete;
  CoalescedRepaint& operator=(const CoalescedRepaint&) = delete;

  // Call before each change of the widget.
  void BeforeChange();
  // Draws what was held back, now.
  void DrawNow();

 private:
  QPointer<QWidget> widget_;
  int intervalMs_;
  QElapsedTimer sinceDrawn_;
  bool holding_ = false;
};
