// A lamp: a circle filled with its brush colour and outlined, 20 by 20 pixels
// by default, centred in the widget.
#pragma once

#include <QColor>
#include <QWidget>

class Shape : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)

 public:
  explicit Shape(QWidget* parent = nullptr);

  QColor brushColor() const { return brush_; }
  void setBrushColor(const QColor& color);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor brush_;
};
