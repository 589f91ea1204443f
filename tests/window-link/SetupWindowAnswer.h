// Answers the next serial setup window from a timer: waits until the window
// is shown, lets the test look at it or change its groups, then clicks "Set"
// or "Cancel". Lives for one command.
#pragma once

#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/Rs232Setup.h"

class SetupWindowAnswer {
 public:
  enum class Button { Set, Cancel };

  explicit SetupWindowAnswer(Button button, std::function<void(TFormRs232Setup&)> look = {}) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, button, look] {
      TFormRs232Setup* window = FormRs232Setup;
      if (!window || !window->isVisible()) return;
      timer_.stop();
      ++answered_;
      if (look) look(*window);
      (button == Button::Set ? window->ButtonSet : window->ButtonCancel)->click();
    });
    timer_.start();
  }

  int answered() const { return answered_; }

 private:
  QTimer timer_;
  int answered_ = 0;
};
