/*
 * Presents a ReceiveView to assistive technology through Qt's accessible text interface. Once the
 * factory is installed, Qt calls it when it needs an interface for an object, and a view gets a
 * ReceiveViewAccessible. That object keeps no text, caret or selection of its own: queries read
 * the view afresh, and changes go through the view's SetSelection and EnsureVisible. Line and
 * paragraph queries meet in line(); the other boundaries go to Qt's default code.
 */
#include "toolkit/ReceiveViewAccessible.h"

#include <QAbstractScrollArea>
#include <mutex>

#include "toolkit/Latin1.h"
#include "toolkit/ReceiveView.h"

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // The name match is what makes the downcast below valid; a null result lets Qt go on looking.
  if (className == QLatin1String("ReceiveView") && object && object->isWidgetType())
    return new ReceiveViewAccessible(static_cast<ReceiveView*>(object));
  return nullptr;
}

}  // namespace

void InstallReceiveViewAccessibility() {
  static std::once_flag once;
  // Each new view may come through here, but the factory must be added only once.
  std::call_once(once, [] { QAccessible::installFactory(Factory); });
}

ReceiveViewAccessible::ReceiveViewAccessible(ReceiveView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

ReceiveView* ReceiveViewAccessible::view() const { return static_cast<ReceiveView*>(widget()); }

QAccessible::State ReceiveViewAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.readOnly = true;
  s.editable = false;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

QString ReceiveViewAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return FromLatin1(view()->Text());
  return QAccessibleWidget::text(t);
}

void* ReceiveViewAccessible::interface_cast(QAccessible::InterfaceType t) {
  // The class has two bases, so the cast shifts the pointer to the text part; a plain this would
  // give Qt the wrong address.
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

void ReceiveViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // With no selection, or an index other than 0, both offsets stay 0.
  if (selectionIndex != 0 || !view()->HasSelection()) return;
  *startOffset = static_cast<int>(view()->SelectionStart());
  *endOffset = static_cast<int>(view()->SelectionEnd());
}

int ReceiveViewAccessible::selectionCount() const { return view()->HasSelection() ? 1 : 0; }

// The view holds a single selection, so adding one replaces what was selected.
void ReceiveViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void ReceiveViewAccessible::removeSelection(int selectionIndex) {
  // Anchor and position both at the caret leave an empty selection without moving the caret.
  if (selectionIndex == 0) view()->SetSelection(view()->CursorPosition(), view()->CursorPosition());
}

void ReceiveViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) view()->SetSelection(startOffset, endOffset);
}

int ReceiveViewAccessible::cursorPosition() const { return static_cast<int>(view()->CursorPosition()); }

void ReceiveViewAccessible::setCursorPosition(int position) { view()->SetSelection(position, position); }

QString ReceiveViewAccessible::text(int startOffset, int endOffset) const {
  // An end of -1 means the end of the text.
  const qsizetype end = endOffset < 0 ? view()->Length() : endOffset;
  return FromLatin1(view()->Store().Mid(startOffset, end));
}

int ReceiveViewAccessible::characterCount() const { return static_cast<int>(view()->Length()); }

QRect ReceiveViewAccessible::characterRect(int offset) const {
  const QRect r = view()->CharacterRect(offset);
  return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int ReceiveViewAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = view()->viewport()->mapFromGlobal(point);
  // The point arrives in screen coordinates; one outside the viewport, such as over a scroll bar,
  // has no offset.
  if (!view()->viewport()->rect().contains(local)) return -1;
  return static_cast<int>(view()->PositionAt(local));
}

void ReceiveViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The start goes last, so the end is what gives way when both do not fit.
  view()->EnsureVisible(endIndex);
  view()->EnsureVisible(startIndex);
}

QString ReceiveViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One plain run: the view has no formatting.
  Q_UNUSED(offset);
  *startOffset = 0;
  *endOffset = characterCount();
  return QString();
}

// In "ab\r\ncd", offset 5 is in the line that starts at 4: which -1 looks up position 3 and yields
// 0..4, "ab\r\n". From offset 1, which 1 yields 4..6, "cd". Both offsets stay -1 when there is no
// such line.
QString ReceiveViewAccessible::line(int which, int offset, int* startOffset, int* endOffset) const {
  const ReceiveText& text = view()->Store();
  const qsizetype length = text.Length();
  *startOffset = *endOffset = -1;
  // An offset of -2 stands for the caret, -1 for the end of the text.
  if (offset == -2) offset = static_cast<int>(view()->CursorPosition());
  if (offset == -1) offset = static_cast<int>(length);
  if (length == 0 || offset < 0 || offset > length) return QString();
  qsizetype start = text.LineStartAt(offset);
  if (which < 0) {
    if (start == 0) return QString();  // nothing before the first line
    start = text.LineStartAt(start - 1);
  } else if (which > 0) {
    const qsizetype next = text.NextLineStart(offset);
    // An unterminated last line has no successor, but "ab\n" ends in an empty line: from offset 1
    // the answer is 3..3.
    if (next == length && !text.IsLineStart(length)) return QString();  // nothing after the last line
    // On that empty last line already; without this test it would be returned as its own
    // successor.
    if (next == length && start == length) return QString();
    start = next;
  }
  // A line runs up to the next one's start: its break belongs to it.
  const qsizetype end = text.NextLineStart(start);
  *startOffset = static_cast<int>(start);
  *endOffset = static_cast<int>(end);
  return FromLatin1(text.Mid(start, end));
}

QString ReceiveViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                int* endOffset) const {
  if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
    return line(-1, offset, startOffset, endOffset);
  return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
}

QString ReceiveViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                            int* endOffset) const {
  if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
    return line(0, offset, startOffset, endOffset);
  return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
}

QString ReceiveViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                               int* endOffset) const {
  if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
    return line(1, offset, startOffset, endOffset);
  return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
}
