#include "toolkit/LineEdit.h"

#include <algorithm>

#include "toolkit/Latin1.h"

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent), limit_(QLineEdit::maxLength()) {
  connect(this, &QLineEdit::textChanged, this, &LineEdit::applyLimit);
}

QByteArray LineEdit::Text() const { return ToLatin1(text()); }

void LineEdit::SetText(const QByteArray& text) {
  const QString t = FromLatin1(text);
  // Make room first: QLineEdit cuts a text longer than its limit. A new limit
  // makes QLineEdit set its text again, so the limit changes only when the
  // text would not fit; applyLimit lowers it afterwards.
  const int room = std::max(limit_, static_cast<int>(t.size()));
  if (QLineEdit::maxLength() < room) QLineEdit::setMaxLength(room);
  setText(t);
  applyLimit();
}

void LineEdit::setMaxLength(int length) {
  limit_ = std::max(length, 0);
  applyLimit();
}

void LineEdit::applyLimit() {
  // Never below the current text, so a longer text loaded from code stays
  // whole; typing cannot add to it because the limit follows its length down.
  const int wanted = std::max(limit_, static_cast<int>(text().size()));
  if (wanted == QLineEdit::maxLength()) return;
  // QLineEdit re-sets its text on a new limit, which moves the cursor.
  const int cursor = cursorPosition();
  QLineEdit::setMaxLength(wanted);
  setCursorPosition(cursor);
}
