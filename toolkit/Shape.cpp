/*
 * Draws the lamp's circle and asks for a repaint only when the colour changes.
 */
#include "toolkit/Shape.h"

#include <QPainter>
#include <algorithm>

#include "toolkit/Colors.h"

Shape::Shape(QWidget* parent) : QWidget(parent), brush_(clLime) { resize(20, 20); }

void Shape::setBrushColor(const QColor& color) {
  if (color == brush_) return;
  brush_ = color;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(clBlack, 1));
  p.setBrush(brush_);
  // At 20 by 20, d is 19: the circle spans 0.5 to 19, inside the widget.
  const int d = std::min(width(), height()) - 1;
  p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d - 0.5, d - 0.5));
}
