/*
 * Uses the widget's updates-enabled flag as the hold. With an interval of 100 ms, changes at 0, 40
 * and 120 ms draw the first at once and the second together with the third.
 */
#include "toolkit/CoalescedRepaint.h"

#include <QWidget>

CoalescedRepaint::CoalescedRepaint(QWidget* widget, int intervalMs) : widget_(widget), intervalMs_(intervalMs) {}

CoalescedRepaint::~CoalescedRepaint() { DrawNow(); }

void CoalescedRepaint::DrawNow() {
  if (holding_ && widget_) widget_->setUpdatesEnabled(true);  // which repaints it whole
  holding_ = false;
}

void CoalescedRepaint::BeforeChange() {
  // The QPointer turns null if the widget is destroyed first.
  if (!widget_) return;
  const bool due = !sinceDrawn_.isValid() || sinceDrawn_.elapsed() >= intervalMs_;
  if (due) {
    if (holding_) widget_->setUpdatesEnabled(true);
    holding_ = false;
    sinceDrawn_.start();
  } else if (!holding_) {
    widget_->setUpdatesEnabled(false);
    holding_ = true;
  }
}
