// A modal font dialog that also offers the text colour: Qt's font chooser
// (face, style, size, underline, strike-out) with a colour row beneath it.
#pragma once

#include <QDialog>

#include "toolkit/Dialogs.h"

class QFontDialog;
class QPushButton;

class FontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FontDialog(const FontChoice& initial, QWidget* parent = nullptr);

  FontChoice choice() const;
  void setColor(const QColor& color);

 private:
  void pickColor();

  QFontDialog* fonts_;
  QPushButton* colorButton_;
  QColor color_;
};
