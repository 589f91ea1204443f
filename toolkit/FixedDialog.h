// A small modal window of fixed size in the program's dialog font, with the
// usual title-bar boxes. It has no cancel button, so Esc does not close it;
// its close box does.
#pragma once

#include <QDialog>

class QKeyEvent;

class FixedDialog : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;

 protected:
  // Called once the layout is built: the font, the frame and the size.
  void SetFixedFrame(int clientWidth, int clientHeight);
  void keyPressEvent(QKeyEvent* event) override;
};
