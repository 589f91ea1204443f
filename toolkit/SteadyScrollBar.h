// A scroll bar that repaints after a change of its range, page or value only
// when what it draws changes: the slider's place or length, or an end being
// reached. A log view that grows by a few rows at a time changes its range
// many times a second, while its slider, at its shortest and at the bottom,
// stays where it is; painting the groove's gradient again each time costs
// more than the rows themselves.
#pragma once

#include <QRect>
#include <QScrollBar>

class SteadyScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QRect slider;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look& other) const {
      return slider == other.slider && atMinimum == other.atMinimum && atMaximum == other.atMaximum;
    }
  };
  Look currentLook() const;
  void repaintIfChanged();

  Look painted_;
  bool paintedValid_ = false;
  bool checkPending_ = false;
};
