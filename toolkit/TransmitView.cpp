/*
 * A plain-text editor that works with 8-bit text outside and Qt's document inside. Breaks become
 * single separators on the way in and CR LF on the way out, so a break counts as one character
 * towards the limit but leaves as two bytes. Typing, pasting and input-method commits each ask
 * roomFor() before they insert; SetText does not.
 */
#include "toolkit/TransmitView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "toolkit/Latin1.h"

namespace {

// The document keeps line breaks as paragraph (or line) separators.
QByteArray WithCrLf(QString text) {
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return ToLatin1(text);
}

}  // namespace

TransmitView::TransmitView(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTabChangesFocus(false);
}

QByteArray TransmitView::Text() const {
  // toPlainText() would turn no-break spaces (0xA0) into blanks.
  return WithCrLf(document()->toRawText());
}

void TransmitView::SetText(const QByteArray& text) {
  QString t = FromLatin1(text);
  // CR LF must go first, or the next step would make two breaks of it.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  setPlainText(t);
}

QByteArray TransmitView::SelectedText() const { return WithCrLf(textCursor().selectedText()); }

int TransmitView::SelLength() const {
  const QTextCursor c = textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TransmitView::SetMaxLength(qsizetype length) { maxLength_ = length < 0 ? 0 : length; }

// Qt counts the final paragraph separator too, so an empty document reports 1.
qsizetype TransmitView::CharacterCount() const { return document()->characterCount() - 1; }

qsizetype TransmitView::roomFor() const {
  // Inserted text replaces the selection, so selected characters count as room: 10 used of 10 with
  // 3 selected leaves 3.
  const qsizetype used = CharacterCount() - SelLength();
  return used >= maxLength_ ? 0 : maxLength_ - used;
}

void TransmitView::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys that insert nothing, such as Backspace and the arrows, must still work when the view is
  // full.
  const bool inserts = !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t' ||
                                           event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
  if (!isReadOnly() && inserts && !(event->modifiers() & Qt::ControlModifier) && roomFor() < text.size()) {
    event->accept();  // refused: the view is full
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TransmitView::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QString text = source->text();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  // Measured after the breaks are single characters, so each takes one place; what does not fit is
  // cut off.
  const qsizetype room = roomFor();
  if (text.size() > room) text.truncate(room);
  QTextCursor cursor = textCursor();
  // With a selection, even an empty text goes on, and the insertion deletes what was selected.
  if (text.isEmpty() && !cursor.hasSelection()) return;
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TransmitView::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (!commit.isEmpty() && roomFor() < commit.size()) {
    // The event is rebuilt with a shortened commit; the preedit text passes through whole.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(commit.left(roomFor()), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}
