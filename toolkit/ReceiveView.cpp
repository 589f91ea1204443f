/*
 * Shows a received byte stream as rows of text in a scrolling widget, with selection, a caret,
 * mouse and keyboard handling and accessibility events. Text changes reach changed(), which brings
 * the scroll bars in line and asks for a frame; frame() limits the repaint rate and
 * repaintChanged() moves old pixels or marks areas for paintEvent(). The caret, the selection ends
 * and the top of the view are kept as absolute positions, counted from the last Clear(), so they
 * survive trimming; clampPos() turns them into positions in the present text. Widths are in 1/64
 * pixel until they meet the screen. Between BeginUpdate() and EndUpdate() painting and scroll bar
 * work are held back.
 */
#include "toolkit/ReceiveView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "toolkit/Latin1.h"
#include "toolkit/ReceiveViewAccessible.h"
#include "toolkit/SteadyScrollBar.h"

namespace {

constexpr int kMargin = 2;  // pixels left and right of the text
constexpr int kTop = 1;     // pixels above the first row
// With wrapping off a row can be very long. Each run starts again at its measured x, so rounding
// in the font engine cannot add up over more than this many characters.
constexpr qsizetype kRun = 256;  // characters drawn by one drawText call

// updateMetrics() gives these bytes the width of a space (CR excepted) and paintRow() leaves them
// blank. Both must use the same test, or gaps and widths would disagree.
bool IsControl(unsigned char c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
// The no-break space 0xA0 is neither a control nor ' ', so it counts as part of a word in a double
// click.
bool IsWordChar(unsigned char c) { return !IsControl(c) && c != ' '; }

}  // namespace

ReceiveView::ReceiveView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallReceiveViewAccessibility();
  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, &ReceiveView::frame);
  barsTimer_.setSingleShot(true);
  connect(&barsTimer_, &QTimer::timeout, this, &ReceiveView::frame);
  // The bars are replaced before the event filters go on, because a filter belongs to the bar
  // object it was installed on.
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
  setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Must come before changed(), which divides by rowHeight_ and reads the row layout that this
  // call sets up.
  updateMetrics();
  changed();
}

ReceiveView::~ReceiveView() = default;

// --- text -------------------------------------------------------------------

void ReceiveView::Append(const char* bytes, qsizetype n) {
  if (n <= 0 || !bytes) return;
  // Taken before the append, which may trim the top: the difference in origin afterwards tells how
  // much of the old text was lost.
  const std::int64_t origin0 = text_.Origin();
  const qsizetype length0 = text_.Length();
  // The last row may grow; rows before it stay as they are.
  const std::int64_t lastRow = origin0 + text_.RowStart(text_.RowCount() - 1);
  text_.Append(bytes, n);
  // Holds the lowest absolute position changed since the last frame, so several appends between
  // frames merge into one dirty area. The bound by Origin() covers a last row whose start was
  // itself trimmed.
  dirtyFrom_ = std::min(dirtyFrom_, std::max(lastRow, text_.Origin()));
  if (QAccessible::isActive()) {
    // Lines dropped from the top are reported by count only; keeping their
    // text for this would cost a copy of the whole view per append.
    const qsizetype removed = static_cast<qsizetype>(std::min<std::int64_t>(text_.Origin() - origin0, length0));
    // With 100 characters before and an origin that moves by 30, removed is 30, kept is 70 and the
    // inserted text starts at 70. If the origin moves by 600, the cap gives removed 100 and kept
    // 0, since a reader can only lose what it had.
    if (removed > 0) {
      QAccessibleTextRemoveEvent event(this, 0, QString(removed, QChar(u' ')));
      QAccessible::updateAccessibility(&event);
    }
    const qsizetype kept = length0 - removed;
    QAccessibleTextInsertEvent event(this, static_cast<int>(kept), FromLatin1(text_.Mid(kept, text_.Length())));
    QAccessible::updateAccessibility(&event);
  }
  changed();
}

void ReceiveView::Clear() {
  text_.Clear();
  // Absolute positions start again from 0 after a Clear(), so old values would point into
  // unrelated new text.
  anchor_ = cursor_ = topPos_ = 0;
  upstream_ = followBottom_ = false;
  goalX_ = -1;
  horizontalScrollBar()->setValue(0);
  fullRepaint_ = true;
  changed();
}

void ReceiveView::SetMaxLength(qsizetype max) {
  text_.SetMaxLength(max);
  fullRepaint_ = true;
  changed();
}

qsizetype ReceiveView::clampPos(std::int64_t absolute) const {
  // With an origin of 500 and a length of 200, absolute 450 was trimmed and gives 0, 600 gives
  // 100, and 900 gives the end, 200.
  return static_cast<qsizetype>(std::clamp<std::int64_t>(absolute - text_.Origin(), 0, text_.Length()));
}

// --- layout and scrolling ----------------------------------------------------

void ReceiveView::updateMetrics() {
  // Measures the font into the advance table and lays the text out anew. It does not touch the
  // scroll bars, so the caller has to follow it with changed().
  drawFont_ = font();
  // Rows are measured from one advance per byte: drawing must not kern or
  // shape, or the painted text would drift from the measured one.
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF fm(drawFont_);
  ReceiveText::Advances advances{};
  const auto space = static_cast<std::int32_t>(std::llround(fm.horizontalAdvance(QChar(u' ')) * 64));
  for (int b = 0; b < 256; ++b) {
    // Tested before IsControl(), which is true for CR as well and would give it the width of a
    // space.
    if (b == '\r')
      advances[b] = 0;
    else if (IsControl(static_cast<unsigned char>(b)))
      advances[b] = space;
    else
      advances[b] = static_cast<std::int32_t>(std::llround(fm.horizontalAdvance(QChar(static_cast<char16_t>(b))) * 64));
  }
  // Rounded up so that rows do not overlap, and at least 1 because VisibleRows(), PositionAt() and
  // paintEvent() divide by it.
  rowHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
  spaceWidth_ = std::max(1, static_cast<int>(std::lround(space / 64.0)));
  text_.SetLayout(advances, wrapWidth());
  fullRepaint_ = true;
}

std::int64_t ReceiveView::wrapWidth() const {
  // ReceiveText takes 0 as "do not wrap". For the same reason the width below is at least one
  // pixel: a viewport narrower than its margins would otherwise switch wrapping off. A viewport of
  // 304 pixels gives (304 - 4) * 64 = 19200.
  if (!wrap_) return 0;
  return std::int64_t{std::max(1, viewport()->width() - 2 * kMargin)} * 64;
}

void ReceiveView::relayout() {
  text_.SetLayout(text_.advances(), wrapWidth());
  fullRepaint_ = true;
  changed();
}

void ReceiveView::setWordWrap(bool on) {
  if (on == wrap_) return;
  wrap_ = on;
  if (on) horizontalScrollBar()->setValue(0);
  relayout();
}

// Counts whole rows only: a height of 100 with rows of 15 gives 99 / 15 = 6. A viewport lower than
// one row still counts as 1, so paging and scrolling keep moving.
int ReceiveView::VisibleRows() const { return std::max(1, (viewport()->height() - kTop) / rowHeight_); }

// The highest row number allowed at the top: 100 rows with 6 visible give 94. It is 0 when all
// rows fit.
qsizetype ReceiveView::bottomRow() const { return std::max<qsizetype>(0, text_.RowCount() - VisibleRows()); }

qsizetype ReceiveView::FirstVisibleRow() const {
  if (followBottom_) return bottomRow();
  // Elsewhere the same text stays at the top, whatever rows were added,
  // dropped or laid out anew.
  return std::min(text_.RowOf(clampPos(topPos_)), bottomRow());
}

void ReceiveView::updateScrollBars() {
  const int rows = VisibleRows();
  QScrollBar* v = verticalScrollBar();
  v->setPageStep(rows);
  v->setSingleStep(1);
  v->setRange(0, static_cast<int>(bottomRow()));
  QScrollBar* h = horizontalScrollBar();
  const int width = viewport()->width();
  // The width is rounded up to whole pixels (641 / 64 becomes 11). The extra space width leaves
  // room past the widest row for the caret or a highlighted line break.
  const int content = static_cast<int>((text_.MaxRowWidth() + 63) / 64) + 2 * kMargin + spaceWidth_;
  h->setPageStep(width);
  h->setSingleStep(spaceWidth_ * 2);
  h->setRange(0, wrap_ ? 0 : std::max(0, content - width));
}

void ReceiveView::syncScrollBars() {
  // Sets the ranges first and the value last. While inSync_ is set, scrollContentsBy() ignores the
  // value changes made here and resizeEvent() does not call changed(), which would come back into
  // this method.
  syncPending_ = false;
  lastBars_.start();
  inSync_ = true;
  // A range can show or hide a scroll bar; the viewport then changes size and
  // the rows are laid out again (resizeEvent), which changes the range.
  for (int pass = 0; pass < 4; ++pass) {
    // resizeEvent() sets this when a bar that appeared or vanished changed the wrap width. The
    // ranges are then stale and need another pass; the limit of four ends the loop if bar and
    // layout keep changing each other.
    relaidInSync_ = false;
    updateScrollBars();
    if (!relaidInSync_) break;
  }
  const qsizetype row = FirstVisibleRow();
  // Has to happen while inSync_ is still set, or scrollContentsBy() would take it for a scroll by
  // the user and end followBottom_.
  verticalScrollBar()->setValue(static_cast<int>(row));
  topPos_ = text_.Origin() + text_.RowStart(row);
  inSync_ = false;
}

void ReceiveView::changed() {
  // Inside an update only this flag is left behind, and frame() deals with it later at the slower
  // pace of the bars. Outside one the bars are brought up to date at once.
  syncPending_ = true;
  if (updates_ > 0) return;
  syncScrollBars();
  scheduleFrame();
}

void ReceiveView::ScrollToBottom() {
  followBottom_ = true;
  changed();
}

void ReceiveView::setTopRow(qsizetype row) {
  // Leaves bottom-following, even when the row asked for is the bottom one. The row is stored as a
  // text position, so rows added or dropped later do not shift the view.
  row = std::clamp<qsizetype>(row, 0, bottomRow());
  followBottom_ = false;
  topPos_ = text_.Origin() + text_.RowStart(row);
  changed();
}

// Calls nest: only the EndUpdate() that brings the count back to 0 schedules a frame.
void ReceiveView::BeginUpdate() { ++updates_; }

void ReceiveView::EndUpdate() {
  // An EndUpdate() without a matching begin is ignored; a negative count would upset the tests for
  // 0 elsewhere.
  if (updates_ == 0) return;
  if (--updates_ == 0) scheduleFrame();
}

bool ReceiveView::viewportEvent(QEvent* event) {
  // Inside an update, also the repaints Qt asks for by itself (a scroll bar
  // that appears shrinks the viewport) wait for its end.
  if (event->type() == QEvent::Paint && updates_ > 0) {
    // The event is swallowed, so the area Qt wanted painted is forgotten. The next frame has to
    // repaint everything to make up for it.
    fullRepaint_ = true;
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// The user scrolls from scroll bars that are up to date with the text.
void ReceiveView::wheelEvent(QWheelEvent* event) {
  if (syncPending_ && updates_ == 0) syncScrollBars();
  QAbstractScrollArea::wheelEvent(event);
}

bool ReceiveView::eventFilter(QObject* watched, QEvent* event) {
  // The bars are widgets of their own and receive these events directly. Syncing first lets the
  // bar act on current ranges; the event itself then goes on to the bar as usual.
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress) && syncPending_ &&
      updates_ == 0)
    syncScrollBars();
  return QAbstractScrollArea::eventFilter(watched, event);
}

void ReceiveView::scheduleFrame() {
  // Data can arrive in many small appends with the queue run in between;
  // updating the screen more often than it refreshes would only cost time.
  if (frameTimer_.isActive()) return;
  // The first change after a pause is shown without delay. Changes that follow sooner start one
  // timer for the time left, and later ones find it active and share its frame.
  if (!lastFrame_.isValid() || lastFrame_.elapsed() >= kFrameMs)
    frame();
  else
    frameTimer_.start(static_cast<int>(kFrameMs - lastFrame_.elapsed()));
}

void ReceiveView::frame() {
  if (updates_ > 0) return;  // EndUpdate comes back here
  lastFrame_.start();
  if (syncPending_) {
    // Repainting the scroll bars costs more than the new rows: they follow
    // a stream of blocks less often, and catch up once it pauses.
    const qint64 since = lastBars_.isValid() ? lastBars_.elapsed() : kBarsMs;
    if (since >= kBarsMs)
      syncScrollBars();
    else if (!barsTimer_.isActive())
      barsTimer_.start(static_cast<int>(kBarsMs - since));
  }
  repaintChanged();
}

void ReceiveView::repaintChanged() {
  QWidget* vp = viewport();
  const qsizetype top = FirstVisibleRow();
  const int x = horizontalScrollBar()->value();
  // Moving pixels is right only if the screen shows what the painted fields describe. That fails
  // while a requested paint has not run yet (paintPending_), after a sideways scroll, and when the
  // row painted at the top has been trimmed away.
  bool full = fullRepaint_ || paintPending_ || !paintedValid_ || paintedX_ != x || paintedTop_ < text_.Origin();
  if (!full) {
    // Same layout: the rows shown move by whole rows. Move their pixels and
    // paint the rows that are new or changed.
    const qsizetype moved = top - text_.RowOf(clampPos(paintedTop_));
    // The old top is looked up in the present layout, so rows dropped above it do not count as
    // movement. If it was row 50, ten rows were dropped and the new top is 43, it is now row 40
    // and moved is 3. Beyond a page no old row is worth keeping.
    if (std::abs(moved) > VisibleRows()) {
      full = true;
    } else {
      // Qt itself asks for a paint of the strip that the scroll uncovers.
      if (moved != 0) vp->scroll(0, static_cast<int>(-moved * rowHeight_));
      // Everything from the changed row down is painted. With rows of 15 pixels, a change three
      // rows below the top starts at y = 1 + 45 = 46. A change above the view is held at -1 and
      // then at y = 0, and one below the viewport needs no paint.
      if (dirtyFrom_ != kNothing) {
        const qsizetype row = text_.RowOf(clampPos(dirtyFrom_));
        const int y = std::max(0, kTop + static_cast<int>(std::max<qsizetype>(row - top, -1)) * rowHeight_);
        if (y < vp->height()) vp->update(0, y, vp->width(), vp->height() - y);
      }
      paintPending_ = paintPending_ || moved != 0 || dirtyFrom_ != kNothing;
    }
  }
  if (full) {
    vp->update();
    paintPending_ = true;
  }
  paintedValid_ = true;
  // Stored as a position rather than a row number, because numbers shift when rows are dropped
  // from the top.
  paintedTop_ = text_.Origin() + text_.RowStart(top);
  paintedX_ = x;
  dirtyFrom_ = kNothing;
  fullRepaint_ = false;
}

void ReceiveView::scrollContentsBy(int dx, int) {
  // Changes made by syncScrollBars() are not the user's; taking them as such would stop the view
  // from following the bottom.
  if (inSync_) return;  // the frame that set the bars paints
  // The user scrolled (bar, wheel): the view stays where it was taken.
  followBottom_ = false;
  topPos_ = text_.Origin() + text_.RowStart(verticalScrollBar()->value());
  if (dx != 0) fullRepaint_ = true;
  if (updates_ == 0) scheduleFrame();
}

void ReceiveView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  fullRepaint_ = true;
  // A change of height alone, or any resize with wrapping off, keeps the layout and so saves a
  // pass over the whole text.
  if (wrap_ && wrapWidth() != text_.WrapWidth()) {
    text_.SetLayout(text_.advances(), wrapWidth());
    relaidInSync_ = true;
  }
  // During a sync the loop in syncScrollBars() picks up the new size through relaidInSync_.
  if (!inSync_) changed();
}

void ReceiveView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // A new font changes all advances, so the rows must be measured again before the bars are set
    // from them.
    updateMetrics();
    changed();
  } else if (event->type() == QEvent::PaletteChange) {
    fullRepaint_ = true;
    if (updates_ == 0) scheduleFrame();
  }
}

void ReceiveView::EnsureVisible(qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text_.Length());
  // At a wrap the caret may stand at the end of the upper row, while RowOf() names the lower one.
  // caretRow() settles which of them has to be in view.
  const qsizetype row = position == CursorPosition() ? caretRow() : text_.RowOf(position);
  // Scrolls no further than needed: a row above becomes the top row, a row below becomes the last
  // whole one. A row already in view leaves followBottom_ alone.
  const qsizetype top = FirstVisibleRow();
  if (row < top)
    setTopRow(row);
  else if (row >= top + VisibleRows())
    setTopRow(row - VisibleRows() + 1);
  if (!wrap_) {
    const int x = static_cast<int>(xInRow(row, position) / 64);
    QScrollBar* h = horizontalScrollBar();
    // With 300 pixels of text width, a bar at 0, a space of 8 and x = 400, the bar goes to 400 -
    // 300 + 8 = 108, which leaves a little room right of the caret.
    const int width = viewport()->width() - 2 * kMargin;
    if (x < h->value())
      h->setValue(x);
    else if (x > h->value() + width)
      h->setValue(x - width + spaceWidth_);
  }
}

// --- geometry ---------------------------------------------------------------

std::int64_t ReceiveView::xInRow(qsizetype row, qsizetype position) const {
  // Adds up the advances from the row's start, so the cost grows with the distance into the row.
  // Positions past the row's characters give the row's full width.
  const ReceiveText::Advances& adv = text_.advances();
  std::int64_t x = 0;
  const qsizetype end = std::min(position, text_.RowEnd(row));
  for (qsizetype i = text_.RowStart(row); i < end; ++i) x += adv[text_.At(i)];
  return x;
}

qsizetype ReceiveView::positionInRow(qsizetype row, std::int64_t x) const {
  const ReceiveText::Advances& adv = text_.advances();
  std::int64_t acc = 0;
  const qsizetype end = text_.RowEnd(row);
  for (qsizetype i = text_.RowStart(row); i < end; ++i) {
    const std::int64_t w = adv[text_.At(i)];
    // The middle of a character decides: with an advance of 512, x = 200 lands before it and x =
    // 300 after it. An x left of the row gives its start, one beyond the last character its end.
    if (x < acc + w / 2) return i;
    acc += w;
  }
  return end;
}

qsizetype ReceiveView::PositionAt(const QPoint& point) const {
  const int dy = point.y() - kTop;
  // Division rounds towards zero, which would put points just above the text in row 0. With rows
  // of 15, dy = -1 to -15 gives -1 here and -16 gives -2.
  const qsizetype offset = dy < 0 ? -1 - (-dy - 1) / rowHeight_ : dy / rowHeight_;
  const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + offset, 0, text_.RowCount() - 1);
  return positionInRow(row, std::int64_t{point.x() - kMargin + horizontalScrollBar()->value()} * 64);
}

QRect ReceiveView::CharacterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, text_.Length());
  const qsizetype row = text_.RowOf(position);
  const int y = kTop + static_cast<int>(row - FirstVisibleRow()) * rowHeight_;
  const int x = kMargin - horizontalScrollBar()->value() + static_cast<int>(xInRow(row, position) / 64);
  int w = spaceWidth_;
  // At the end of a row there is no character to measure, so the width of a space stands in. A
  // narrow character still gets one pixel.
  if (position < text_.RowEnd(row)) w = std::max(1, static_cast<int>(text_.advances()[text_.At(position)] / 64));
  return {x, y, w, rowHeight_};
}

qsizetype ReceiveView::caretRow() const {
  // For rows 0..4 and 4..8 of one wrapped line, position 4 belongs to row 1, or to row 0 when
  // upstream_ is set. The tests below also make a leftover upstream_ harmless once a new layout
  // has moved the wrap.
  const qsizetype pos = CursorPosition();
  const qsizetype row = text_.RowOf(pos);
  // At a wrap the same position ends one row and starts the next.
  if (upstream_ && row > 0 && text_.RowStart(row) == pos && !text_.RowEndsLine(row - 1)) return row - 1;
  return row;
}

QRect ReceiveView::CaretRect() const {
  const qsizetype row = caretRow();
  const int y = kTop + static_cast<int>(row - FirstVisibleRow()) * rowHeight_;
  const int x = kMargin - horizontalScrollBar()->value() + static_cast<int>(xInRow(row, CursorPosition()) / 64);
  return {x, y, 1, rowHeight_};
}

// --- painting ---------------------------------------------------------------

void ReceiveView::paintRow(QPainter& p, qsizetype row, int y, const QColor& color) const {
  const ReceiveText::Advances& adv = text_.advances();
  const std::int64_t left = std::int64_t{horizontalScrollBar()->value()} * 64;
  const std::int64_t right = left + std::int64_t{viewport()->width()} * 64;
  const qreal x0 = kMargin - horizontalScrollBar()->value();
  const int baseline = y + ascent_;
  p.setPen(color);
  QString run;
  run.reserve(kRun);
  std::int64_t runX = 0;
  std::int64_t x = 0;
  auto flush = [&] {
    if (!run.isEmpty()) p.drawText(QPointF(x0 + runX / 64.0, baseline), run);
    run.clear();
  };
  const qsizetype end = text_.RowEnd(row);
  for (qsizetype i = text_.RowStart(row); i < end && x < right; ++i) {
    const unsigned char c = text_.At(i);
    const std::int64_t w = adv[c];
    // Ends the run, because the characters after a gap must start at their own measured x. Bytes
    // wholly left of the viewport are measured but not drawn.
    if (x + w < left || IsControl(c)) {
      flush();
    } else {
      if (run.isEmpty()) runX = x;
      run.append(QChar(static_cast<char16_t>(c)));
      if (run.size() >= kRun) flush();
    }
    x += w;
  }
  flush();
}

void ReceiveView::paintEvent(QPaintEvent* event) {
  // From here on the screen matches the painted fields again, so the next frame may move pixels
  // instead of painting all of them.
  paintPending_ = false;
  QPainter p(viewport());
  p.setFont(drawFont_);
  const QPalette& pal = palette();
  const QColor text = pal.color(QPalette::Text);
  const qsizetype selStart = SelectionStart();
  const qsizetype selEnd = SelectionEnd();
  const QRect area = event->rect();
  const qreal x0 = kMargin - horizontalScrollBar()->value();
  const qsizetype top = FirstVisibleRow();
  // Only the rows that meet the area asked for.
  const qsizetype skip = std::max(0, area.top() - kTop) / rowHeight_;
  // An area that starts at 46 with rows of 15 skips 45 / 15 = 3 rows, so painting begins at y =
  // 46.
  for (qsizetype row = top + skip, y = kTop + skip * rowHeight_; row < text_.RowCount() && y <= area.bottom();
       ++row, y += rowHeight_) {
    const qsizetype rs = text_.RowStart(row);
    const qsizetype re = text_.RowEnd(row);
    const bool endsLine = text_.RowEndsLine(row);
    // Counts the line break as one position after the characters. For a row 4..10 that ends a
    // line, a selection 10..20 still marks the break, while one from 11 on leaves the row alone.
    const qsizetype breakEnd = endsLine ? re + 1 : re;
    paintRow(p, row, static_cast<int>(y), text);
    if (selStart >= selEnd || selEnd <= rs || selStart > breakEnd || (selStart == breakEnd && selStart != rs)) continue;
    // Selected part: highlight behind it and draw it again in the highlight text colour.
    const qsizetype a = std::max(selStart, rs);
    const qsizetype b = std::min(selEnd, re);
    const qreal xa = x0 + xInRow(row, a) / 64.0;
    qreal xb = x0 + xInRow(row, b) / 64.0;
    if (selEnd > re && endsLine) xb += spaceWidth_;  // the line break is selected too
    const QRectF band(xa, y, xb - xa, rowHeight_);
    p.fillRect(band, pal.brush(QPalette::Highlight));
    p.save();
    // The whole row is drawn again under a clip, so the selected characters land exactly on those
    // beneath them.
    p.setClipRect(band);
    paintRow(p, row, static_cast<int>(y), pal.color(QPalette::HighlightedText));
    p.restore();
  }
  if (hasFocus() && caretOn_) {
    const QRect caret = CaretRect();
    if (caret.intersects(area)) p.fillRect(caret, text);
  }
}

void ReceiveView::repaintCaret() {
  // The caret's place may still change before the update ends, so no rectangle is worked out now
  // and the next frame repaints everything.
  if (updates_ > 0) {
    fullRepaint_ = true;
    return;
  }
  viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
  // Until the paint has run, the old caret is still on screen and a scroll of the pixels would
  // carry it along.
  paintPending_ = true;
}

void ReceiveView::restartBlink() {
  caretOn_ = true;
  // The flash time covers one on and one off phase, so 1000 ms toggles every 500. A value of 0 or
  // less means no blinking, and the caret then stays on.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void ReceiveView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  repaintCaret();
}

void ReceiveView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restartBlink();
  repaintCaret();
}

void ReceiveView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  repaintCaret();
}

// --- selection ----------------------------------------------------------------

qsizetype ReceiveView::SelectionStart() const { return std::min(clampPos(anchor_), clampPos(cursor_)); }
// The anchor may lie after the cursor, so the ends are put in order here. Trimming cuts a
// selection from its top, and it becomes empty once both ends are gone.
qsizetype ReceiveView::SelectionEnd() const { return std::max(clampPos(anchor_), clampPos(cursor_)); }
qsizetype ReceiveView::CursorPosition() const { return clampPos(cursor_); }

void ReceiveView::SetSelection(qsizetype anchor, qsizetype position) {
  const qsizetype n = text_.Length();
  anchor_ = text_.Origin() + std::clamp<qsizetype>(anchor, 0, n);
  cursor_ = text_.Origin() + std::clamp<qsizetype>(position, 0, n);
  upstream_ = false;
  goalX_ = -1;
  selectionChanged();
}

void ReceiveView::SelectAll() { SetSelection(0, text_.Length()); }

QByteArray ReceiveView::SelectedText() const { return text_.Mid(SelectionStart(), SelectionEnd()); }

void ReceiveView::Copy() const {
  // Without a selection the clipboard keeps what it holds.
  if (HasSelection()) QGuiApplication::clipboard()->setText(FromLatin1(SelectedText()));
}

void ReceiveView::selectionChanged() {
  // The old highlight may have covered rows far from the new one, so no smaller area is worked
  // out.
  fullRepaint_ = true;
  restartBlink();
  if (updates_ == 0) scheduleFrame();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()), static_cast<int>(SelectionEnd()));
    event.setCursorPosition(static_cast<int>(CursorPosition()));
    QAccessible::updateAccessibility(&event);
  }
}

void ReceiveView::moveCaret(qsizetype position, bool extend, bool upstream) {
  cursor_ = text_.Origin() + std::clamp<qsizetype>(position, 0, text_.Length());
  if (!extend) anchor_ = cursor_;
  upstream_ = upstream;
  // Reads cursor_ and upstream_ through caretRow(), so both must be set before this call.
  EnsureVisible(CursorPosition());
  selectionChanged();
}

// --- input ------------------------------------------------------------------

void ReceiveView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    event->accept();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const qsizetype pos = CursorPosition();
  const qsizetype n = text_.Length();
  // A break of CR LF is one step, as it is one line end.
  auto before = [&](qsizetype p) {
    if (p >= 2 && text_.At(p - 1) == '\n' && text_.At(p - 2) == '\r') return p - 2;
    return std::max<qsizetype>(0, p - 1);
  };
  auto after = [&](qsizetype p) {
    if (p + 1 < n && text_.At(p) == '\r' && text_.At(p + 1) == '\n') return p + 2;
    return std::min(n, p + 1);
  };
  auto vertical = [&](qsizetype rows) {
    const qsizetype row = caretRow();
    // A negative goalX_ means none is set. The first vertical step takes the caret's x and later
    // ones keep it, so passing a short row does not pull the caret left for good: from x = 5120
    // through a row 2560 wide, it returns to 5120.
    if (goalX_ < 0) goalX_ = xInRow(row, pos);
    const qsizetype target = std::clamp<qsizetype>(row + rows, 0, text_.RowCount() - 1);
    const std::int64_t goal = goalX_;
    const qsizetype p = positionInRow(target, goal);
    // The end of a wrapped row stands at its end, not at the next row's start.
    moveCaret(p, shift, p == text_.RowEnd(target) && target + 1 < text_.RowCount() && !text_.RowEndsLine(target));
    goalX_ = goal;
  };
  // Left or Right without Shift first drops the selection and goes to its edge, not one step on
  // from the caret.
  const bool collapse = !shift && HasSelection();
  switch (event->key()) {
    case Qt::Key_Left:
      goalX_ = -1;
      moveCaret(collapse ? SelectionStart() : before(pos), shift);
      break;
    case Qt::Key_Right:
      goalX_ = -1;
      moveCaret(collapse ? SelectionEnd() : after(pos), shift);
      break;
    case Qt::Key_Up:
      vertical(-1);
      break;
    case Qt::Key_Down:
      vertical(1);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // The view turns a page and the caret keeps its place in it.
      const qsizetype page = std::max(1, VisibleRows() - 1) * (event->key() == Qt::Key_PageUp ? -1 : 1);
      // The step is one row less than a page, so with 6 visible rows one old row stays in view.
      // The view turns before the caret moves, which normally leaves EnsureVisible() nothing to
      // scroll.
      setTopRow(FirstVisibleRow() + page);
      vertical(page);
      break;
    }
    case Qt::Key_Home:
      goalX_ = -1;
      if (ctrl) horizontalScrollBar()->setValue(0);
      moveCaret(ctrl ? 0 : text_.RowStart(caretRow()), shift);
      break;
    case Qt::Key_End: {
      goalX_ = -1;
      if (ctrl) {
        moveCaret(n, shift);
      } else {
        const qsizetype row = caretRow();
        const qsizetype e = text_.RowEnd(row);
        // At a wrap this position is also the next row's start; the upstream flag keeps the caret
        // at the end of the row it was in.
        moveCaret(e, shift, row + 1 < text_.RowCount() && !text_.RowEndsLine(row));
      }
      break;
    }
    default:
      // Other keys go to the base class and are not accepted here.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void ReceiveView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint pt = event->position().toPoint();
  const qsizetype p = PositionAt(pt);
  cursor_ = text_.Origin() + p;
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  // A click past the end of a wrapped row puts the caret at that end.
  const int dy = pt.y() - kTop;
  const qsizetype clickedRow = FirstVisibleRow() + (dy < 0 ? -1 : dy / rowHeight_);
  // PositionAt() gives the end of a wrapped row 3 as a position that RowOf() puts in row 4. Since
  // 3 < 4, the caret is kept on the clicked row. A click below the last row gives a higher number
  // and leaves the flag off.
  upstream_ = clickedRow < text_.RowOf(p);
  goalX_ = -1;
  dragging_ = true;
  selectionChanged();
}

void ReceiveView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint pt = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls a row at a time.
  if (pt.y() < 0)
    setTopRow(FirstVisibleRow() - 1);
  else if (pt.y() > viewport()->height())
    setTopRow(FirstVisibleRow() + 1);
  // Worked out after the scroll, so the selection reaches the row that has just come into view.
  cursor_ = text_.Origin() + PositionAt(pt);
  upstream_ = false;
  selectionChanged();
}

void ReceiveView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Fills the separate selection clipboard that X11, for one, offers for pasting with the middle
    // button; the ordinary clipboard is not touched.
    if (HasSelection() && clipboard->supportsSelection())
      clipboard->setText(FromLatin1(SelectedText()), QClipboard::Selection);
  }
}

void ReceiveView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype pos = PositionAt(event->position().toPoint());
  qsizetype a = pos;
  qsizetype b = pos;
  while (a > 0 && IsWordChar(text_.At(a - 1))) --a;
  while (b < text_.Length() && IsWordChar(text_.At(b))) ++b;
  // On a blank with no word beside it both ends stay equal, which clears the selection.
  SetSelection(a, b);
  // Makes mouseMoveEvent() ignore movement while the button is still down, so the chosen word
  // stays as it is.
  dragging_ = false;
}

QMenu* ReceiveView::createStandardContextMenu() {
  // The entries are enabled for the state at this moment, so a menu should be made afresh each
  // time. The view is its parent and deletes it at the latest with itself.
  auto* menu = new QMenu(this);
  QAction* copy = menu->addAction(tr("&Copy"), this, [this] { Copy(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  menu->addSeparator();
  QAction* all = menu->addAction(tr("Select All"), this, &ReceiveView::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(text_.Length() > 0);
  return menu;
}

void ReceiveView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // popup() returns at once, so the menu has to delete itself on closing; otherwise one more would
  // pile up under the view with each use.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}
