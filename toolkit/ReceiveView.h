// A read-only view of received 8-bit text that stays fast at many megabytes.
//
// The text lives in a ReceiveText (appendable, trimmed from the top at the
// maximum length, laid out in rows as it arrives); the view paints only the
// rows in sight. Line breaks are LF, CR LF or a lone CR. CR draws as nothing;
// every other control byte (0x00-0x1F, 0x7F-0x9F, tab included) draws as a
// blank one space wide.
//
// Word wrap (on by default) breaks rows at the right edge; without it, long
// lines scroll sideways. The view has a caret, drawn while it has the focus:
// the arrows, Home/End (of the row), PageUp/PageDown and Ctrl+Home/Ctrl+End
// move it, with Shift they extend the selection. The mouse selects (drag,
// shift-click, double-click for a word); Ctrl+C or the context menu copies,
// Ctrl+A selects all. New text leaves the caret and selection where they are.
//
// Painting: changes reach the screen at most once every 16 ms. When the view
// only moved by whole rows, the pixels already shown are moved and only the
// rows that are new or changed are painted. Changes made inside
// BeginUpdate/EndUpdate reach the scroll bars at most once every 100 ms (a
// stream of blocks would otherwise repaint them at every frame); outside, the
// scroll bars follow each change at once.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <limits>

#include "toolkit/ReceiveText.h"

class QMenu;

class ReceiveView : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)
  Q_PROPERTY(qsizetype maxLength READ MaxLength WRITE SetMaxLength)

 public:
  static constexpr qsizetype kDefaultMaxLength = ReceiveText::kDefaultMaxLength;

  explicit ReceiveView(QWidget* parent = nullptr);
  ~ReceiveView() override;

  void Append(const char* bytes, qsizetype n);
  void Append(const QByteArray& bytes) { Append(bytes.constData(), bytes.size()); }
  // The whole text, byte for byte as appended (less what the limit dropped).
  QByteArray Text() const { return text_.Text(); }
  qsizetype Length() const { return text_.Length(); }
  int LineCount() const { return text_.LineCount(); }
  void Clear();
  qsizetype MaxLength() const { return text_.MaxLength(); }
  void SetMaxLength(qsizetype max);

  // Scrolls to the last row, and keeps the view there through any new layout
  // (a scroll bar that appears narrows the rows) until it is scrolled elsewhere.
  void ScrollToBottom();
  // Nesting: the view brings its scroll bars and pixels up to date once the
  // outermost EndUpdate is reached.
  void BeginUpdate();
  void EndUpdate();

  bool wordWrap() const { return wrap_; }
  void setWordWrap(bool on);

  QByteArray SelectedText() const;
  bool HasSelection() const { return SelectionStart() != SelectionEnd(); }
  void SelectAll();
  void Copy() const;

  // Selection and caret as positions in the text (0 .. Length()).
  qsizetype SelectionStart() const;
  qsizetype SelectionEnd() const;
  qsizetype CursorPosition() const;
  void SetSelection(qsizetype anchor, qsizetype position);

  // Rows as laid out now, and the first row in sight.
  qsizetype RowCount() const { return text_.RowCount(); }
  qsizetype FirstVisibleRow() const;
  int RowHeight() const { return rowHeight_; }
  int VisibleRows() const;
  // Geometry in viewport coordinates.
  qsizetype PositionAt(const QPoint& viewportPoint) const;
  QRect CharacterRect(qsizetype position) const;
  // Where the caret is drawn (also while it blinks off or the view lacks focus).
  QRect CaretRect() const;
  void EnsureVisible(qsizetype position);

  // The read-only edit menu: Copy, Select All. The caller owns it.
  QMenu* createStandardContextMenu();

  // The layout's text store, for inspection.
  const ReceiveText& Store() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr std::int64_t kNothing = std::numeric_limits<std::int64_t>::max();

  void updateMetrics();
  void relayout();
  std::int64_t wrapWidth() const;
  void updateScrollBars();
  // After a change: outside an update the scroll bars follow at once; the
  // pixels follow at the next frame.
  void changed();
  void syncScrollBars();
  void scheduleFrame();
  void frame();
  void repaintChanged();
  void repaintCaret();
  void setTopRow(qsizetype row);
  qsizetype bottomRow() const;
  // x of a position within its row, in 1/64 pixel from the row's start.
  std::int64_t xInRow(qsizetype row, qsizetype position) const;
  qsizetype positionInRow(qsizetype row, std::int64_t x) const;
  // The row the caret stands in: at a wrap it may be the end of the row above.
  qsizetype caretRow() const;
  void moveCaret(qsizetype position, bool extend, bool upstream = false);
  void restartBlink();
  void paintRow(QPainter& p, qsizetype row, int y, const QColor& color) const;
  void selectionChanged();
  qsizetype clampPos(std::int64_t absolute) const;

  ReceiveText text_;
  QFont drawFont_;
  bool wrap_ = true;
  int updates_ = 0;
  int rowHeight_ = 1;
  int ascent_ = 1;
  int spaceWidth_ = 1;
  // Selection ends as absolute positions (they survive trimming of the top).
  std::int64_t anchor_ = 0;
  std::int64_t cursor_ = 0;
  bool upstream_ = false;     // the caret stands at the end of the row above
  std::int64_t goalX_ = -1;   // kept by vertical moves, 1/64 pixel
  bool dragging_ = false;
  bool caretOn_ = true;
  QBasicTimer blink_;

  // The first row in sight, held by its absolute start so trimming keeps it;
  // or the bottom, which ScrollToBottom asks for.
  std::int64_t topPos_ = 0;
  bool followBottom_ = false;
  bool syncPending_ = false;   // the scroll bars lag behind the text
  bool inSync_ = false;
  bool relaidInSync_ = false;

  // What the screen shows: the top row and the sideways offset it was drawn
  // with, and what has changed since.
  bool paintedValid_ = false;
  std::int64_t paintedTop_ = 0;
  int paintedX_ = 0;
  std::int64_t dirtyFrom_ = kNothing;  // rows from here on changed
  bool fullRepaint_ = true;
  bool paintPending_ = false;  // an update asked for is not painted yet
  static constexpr qint64 kFrameMs = 16;
  static constexpr qint64 kBarsMs = 100;
  QElapsedTimer lastFrame_;
  QElapsedTimer lastBars_;
  QTimer frameTimer_;
  QTimer barsTimer_;
};
