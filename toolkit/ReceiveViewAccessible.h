// What assistive technology sees of a ReceiveView: a read-only, multi-line
// text with its selection and caret, as Qt's own text views offer theirs.
#pragma once

#include <QAccessibleWidget>

class ReceiveView;

// Registers the interface factory once; ReceiveView's constructor calls it.
void InstallReceiveViewAccessibility();

class ReceiveViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReceiveViewAccessible(ReceiveView* view);

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;
  // Lines (and paragraphs, the same here) end at LF, CR LF or a lone CR; the
  // other boundaries are Qt's.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;

 private:
  ReceiveView* view() const;
  // The line holding offset, one line before it (-1) or after it (1).
  QString line(int which, int offset, int* startOffset, int* endOffset) const;
};
