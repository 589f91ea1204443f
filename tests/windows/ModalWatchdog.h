// Closes a modal window that a test left open, so a failing test ends with a
// failure instead of hanging in exec(). Lives for one test.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

class ModalWatchdog {
 public:
  explicit ModalWatchdog(int milliseconds = 5000) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        fired_ = true;
        modal->close();
      }
    });
    timer_.start(milliseconds);
  }
  // True when the test had to be rescued.
  bool fired() const { return fired_; }

 private:
  QTimer timer_;
  bool fired_ = false;
};
