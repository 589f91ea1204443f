#include "toolkit/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::currentLook() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  Look look;
  look.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  // The arrows and the groove can be drawn differently at either end.
  look.atMinimum = sliderPosition() <= minimum();
  look.atMaximum = sliderPosition() >= maximum();
  return look;
}

void SteadyScrollBar::sliderChange(SliderChange change) {
  // Styles whose scroll bars show themselves on a change (transient ones)
  // get every change, as does an orientation change.
  const bool plain = change != SliderOrientationChange && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
  if (!plain || !paintedValid_ || !isVisible()) {
    QScrollBar::sliderChange(change);
    return;
  }
  // A new range and the value that follows it come one after the other, and
  // in between the slider can seem to leave the end: the look is compared
  // once they are both in, when the queued events run.
  if (checkPending_) return;
  checkPending_ = true;
  QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged() {
  checkPending_ = false;
  if (!(currentLook() == painted_)) update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = currentLook();
  paintedValid_ = true;
  QScrollBar::paintEvent(event);
}
