// A read-only view of received 8-bit text that stays fast at many megabytes.
//
// The text lives in a ReceiveText (appendable, trimmed from the top at the
// maximum length, laid out in rows as it arrives); the view paints only the
// rows in sight. Line breaks are LF or CR LF. CR draws as nothing; every
// other control byte (0x00-0x1F, 0x7F-0x9F, tab included) draws as a blank
// one space wide.
//
// Word wrap (on by default) breaks rows at the right edge; without it, long
// lines scroll sideways. The user selects with the mouse (drag, shift-click,
// double-click for a word), copies with Ctrl+C or the context menu, selects
// all with Ctrl+A, and scrolls with the arrows, PageUp/PageDown and
// Ctrl+Home/Ctrl+End. Repaints follow changes at most once every 16 ms.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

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

  void ScrollToBottom();
  // Nesting: the view repaints once the outermost EndUpdate is reached.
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
  // Geometry in viewport coordinates.
  qsizetype PositionAt(const QPoint& viewportPoint) const;
  QRect CharacterRect(qsizetype position) const;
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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void updateMetrics();
  void relayout();
  std::int64_t wrapWidth() const;
  void updateScrollBars();
  void refresh();
  void scheduleRepaint();
  int visibleRows() const;
  // x of a position within its row, in 1/64 pixel from the row's start.
  std::int64_t xInRow(qsizetype row, qsizetype position) const;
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
  bool dragging_ = false;
  // The first row in sight, held by its absolute start so trimming keeps it.
  std::int64_t topPos_ = 0;
  bool inScrollUpdate_ = false;
  // Repaints come at most once a frame.
  static constexpr qint64 kFrameMs = 16;
  QElapsedTimer lastPaint_;
  QTimer repaintTimer_;
};
