// A one-line edit of 8-bit text. Its maximum length limits what the user
// types or pastes (a paste is cut to fit), while a text set from code with
// SetText is taken whole; such a longer text can then shrink but not grow.
#pragma once

#include <QByteArray>
#include <QLineEdit>

class LineEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)

 public:
  explicit LineEdit(QWidget* parent = nullptr);

  QByteArray Text() const;
  void SetText(const QByteArray& text);

  // The limit for typing and pasting (these hide QLineEdit's own, which would
  // also cut texts set from code).
  int maxLength() const { return limit_; }
  void setMaxLength(int length);

 private:
  void applyLimit();

  int limit_;
};
