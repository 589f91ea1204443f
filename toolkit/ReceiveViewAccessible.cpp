#include "toolkit/ReceiveViewAccessible.h"

#include <QAbstractScrollArea>
#include <mutex>

#include "toolkit/Latin1.h"
#include "toolkit/ReceiveView.h"

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("ReceiveView") && object && object->isWidgetType())
    return new ReceiveViewAccessible(static_cast<ReceiveView*>(object));
  return nullptr;
}

}  // namespace

void InstallReceiveViewAccessibility() {
  static std::once_flag once;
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
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

void ReceiveViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !view()->HasSelection()) return;
  *startOffset = static_cast<int>(view()->SelectionStart());
  *endOffset = static_cast<int>(view()->SelectionEnd());
}

int ReceiveViewAccessible::selectionCount() const { return view()->HasSelection() ? 1 : 0; }

void ReceiveViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void ReceiveViewAccessible::removeSelection(int selectionIndex) {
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
  if (!view()->viewport()->rect().contains(local)) return -1;
  return static_cast<int>(view()->PositionAt(local));
}

void ReceiveViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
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
