#include "toolkit/FixedDialog.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "toolkit/Fonts.h"

void FixedDialog::SetFixedFrame(int clientWidth, int clientHeight) {
  setFont(UiFont(QStringLiteral("MS Sans Serif"), 11));
  // The window manager may grey out maximise, since the size cannot change.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(clientWidth, clientHeight);
}

void FixedDialog::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}
