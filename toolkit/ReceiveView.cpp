#include "toolkit/ReceiveView.h"

#include <QAccessible>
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

namespace {

constexpr int kMargin = 2;  // pixels left and right of the text
constexpr int kTop = 1;     // pixels above the first row
constexpr qsizetype kRun = 256;  // characters drawn by one drawText call

bool IsControl(unsigned char c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool IsWordChar(unsigned char c) { return !IsControl(c) && c != ' '; }

}  // namespace

ReceiveView::ReceiveView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallReceiveViewAccessibility();
  repaintTimer_.setSingleShot(true);
  connect(&repaintTimer_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  updateMetrics();
  relayout();
}

ReceiveView::~ReceiveView() = default;

// --- text -------------------------------------------------------------------

void ReceiveView::Append(const char* bytes, qsizetype n) {
  if (n <= 0 || !bytes) return;
  const std::int64_t origin0 = text_.Origin();
  const qsizetype length0 = text_.Length();
  text_.Append(bytes, n);
  if (QAccessible::isActive()) {
    // Lines dropped from the top are reported by count only; keeping their
    // text for this would cost a copy of the whole view per append.
    const qsizetype removed = static_cast<qsizetype>(std::min<std::int64_t>(text_.Origin() - origin0, length0));
    if (removed > 0) {
      QAccessibleTextRemoveEvent event(this, 0, QString(removed, QChar(u' ')));
      QAccessible::updateAccessibility(&event);
    }
    const qsizetype kept = length0 - removed;
    QAccessibleTextInsertEvent event(this, static_cast<int>(kept), FromLatin1(text_.Mid(kept, text_.Length())));
    QAccessible::updateAccessibility(&event);
  }
  refresh();
}

void ReceiveView::Clear() {
  text_.Clear();
  anchor_ = cursor_ = topPos_ = 0;
  horizontalScrollBar()->setValue(0);
  refresh();
}

void ReceiveView::SetMaxLength(qsizetype max) {
  text_.SetMaxLength(max);
  refresh();
}

qsizetype ReceiveView::clampPos(std::int64_t absolute) const {
  return static_cast<qsizetype>(std::clamp<std::int64_t>(absolute - text_.Origin(), 0, text_.Length()));
}

// --- layout and scrolling ----------------------------------------------------

void ReceiveView::updateMetrics() {
  drawFont_ = font();
  // Rows are measured from one advance per byte: drawing must not kern or
  // shape, or the painted text would drift from the measured one.
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF fm(drawFont_);
  ReceiveText::Advances advances{};
  const auto space = static_cast<std::int32_t>(std::llround(fm.horizontalAdvance(QChar(u' ')) * 64));
  for (int b = 0; b < 256; ++b) {
    if (b == '\r')
      advances[b] = 0;
    else if (IsControl(static_cast<unsigned char>(b)))
      advances[b] = space;
    else
      advances[b] = static_cast<std::int32_t>(std::llround(fm.horizontalAdvance(QChar(static_cast<char16_t>(b))) * 64));
  }
  rowHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
  spaceWidth_ = std::max(1, static_cast<int>(std::lround(space / 64.0)));
  text_.SetLayout(advances, wrapWidth());
}

std::int64_t ReceiveView::wrapWidth() const {
  if (!wrap_) return 0;
  return std::int64_t{std::max(1, viewport()->width() - 2 * kMargin)} * 64;
}

void ReceiveView::relayout() {
  text_.SetLayout(text_.advances(), wrapWidth());
  refresh();
}

void ReceiveView::setWordWrap(bool on) {
  if (on == wrap_) return;
  wrap_ = on;
  if (on) horizontalScrollBar()->setValue(0);
  relayout();
}

int ReceiveView::visibleRows() const { return std::max(1, (viewport()->height() - kTop) / rowHeight_); }

qsizetype ReceiveView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

void ReceiveView::updateScrollBars() {
  const int rows = visibleRows();
  QScrollBar* v = verticalScrollBar();
  v->setPageStep(rows);
  v->setSingleStep(1);
  v->setRange(0, static_cast<int>(std::max<qsizetype>(0, text_.RowCount() - rows)));
  QScrollBar* h = horizontalScrollBar();
  const int width = viewport()->width();
  const int content = static_cast<int>((text_.MaxRowWidth() + 63) / 64) + 2 * kMargin + spaceWidth_;
  h->setPageStep(width);
  h->setSingleStep(spaceWidth_ * 2);
  h->setRange(0, wrap_ ? 0 : std::max(0, content - width));
}

void ReceiveView::refresh() {
  if (updates_ > 0) return;
  updateScrollBars();
  // Keep the same text at the top, whatever rows were added or dropped.
  const qsizetype row = text_.RowOf(clampPos(topPos_));
  inScrollUpdate_ = true;
  verticalScrollBar()->setValue(static_cast<int>(row));
  inScrollUpdate_ = false;
  topPos_ = text_.Origin() + text_.RowStart(verticalScrollBar()->value());
  scheduleRepaint();
}

void ReceiveView::ScrollToBottom() {
  updateScrollBars();
  QScrollBar* v = verticalScrollBar();
  v->setValue(v->maximum());
  topPos_ = text_.Origin() + text_.RowStart(v->value());
}

void ReceiveView::BeginUpdate() { ++updates_; }

void ReceiveView::EndUpdate() {
  if (updates_ == 0) return;
  if (--updates_ == 0) refresh();
}

bool ReceiveView::viewportEvent(QEvent* event) {
  // Inside an update, also the repaints Qt asks for by itself (a scroll bar
  // that appears shrinks the viewport) wait for its end.
  if (event->type() == QEvent::Paint && updates_ > 0) return true;
  return QAbstractScrollArea::viewportEvent(event);
}

void ReceiveView::scheduleRepaint() {
  // Data can arrive in many small appends with the queue run in between;
  // repainting more often than a screen refresh would only cost time.
  if (!lastPaint_.isValid() || lastPaint_.elapsed() >= kFrameMs) {
    viewport()->update();
  } else if (!repaintTimer_.isActive()) {
    repaintTimer_.start(static_cast<int>(kFrameMs - lastPaint_.elapsed()));
  }
}

void ReceiveView::scrollContentsBy(int, int) {
  if (!inScrollUpdate_) topPos_ = text_.Origin() + text_.RowStart(verticalScrollBar()->value());
  if (updates_ == 0) scheduleRepaint();
}

void ReceiveView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (wrap_ && wrapWidth() != text_.WrapWidth())
    relayout();
  else
    refresh();
}

void ReceiveView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateMetrics();
    refresh();
  } else if (event->type() == QEvent::PaletteChange) {
    scheduleRepaint();
  }
}

void ReceiveView::EnsureVisible(qsizetype position) {
  const qsizetype row = text_.RowOf(std::clamp<qsizetype>(position, 0, text_.Length()));
  QScrollBar* v = verticalScrollBar();
  if (row < v->value())
    v->setValue(static_cast<int>(row));
  else if (row >= v->value() + visibleRows())
    v->setValue(static_cast<int>(row - visibleRows() + 1));
  if (!wrap_) {
    const int x = static_cast<int>(xInRow(row, position) / 64);
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    if (x < h->value())
      h->setValue(x);
    else if (x > h->value() + width)
      h->setValue(x - width + spaceWidth_);
  }
}

// --- geometry ---------------------------------------------------------------

std::int64_t ReceiveView::xInRow(qsizetype row, qsizetype position) const {
  const ReceiveText::Advances& adv = text_.advances();
  std::int64_t x = 0;
  const qsizetype end = std::min(position, text_.RowEnd(row));
  for (qsizetype i = text_.RowStart(row); i < end; ++i) x += adv[text_.At(i)];
  return x;
}

qsizetype ReceiveView::PositionAt(const QPoint& point) const {
  const int dy = point.y() - kTop;
  const qsizetype offset = dy < 0 ? -1 - (-dy - 1) / rowHeight_ : dy / rowHeight_;
  const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + offset, 0, text_.RowCount() - 1);
  const std::int64_t x = std::int64_t{point.x() - kMargin + horizontalScrollBar()->value()} * 64;
  const ReceiveText::Advances& adv = text_.advances();
  std::int64_t acc = 0;
  const qsizetype end = text_.RowEnd(row);
  for (qsizetype i = text_.RowStart(row); i < end; ++i) {
    const std::int64_t w = adv[text_.At(i)];
    if (x < acc + w / 2) return i;
    acc += w;
  }
  return end;
}

QRect ReceiveView::CharacterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, text_.Length());
  const qsizetype row = text_.RowOf(position);
  const int y = kTop + static_cast<int>(row - FirstVisibleRow()) * rowHeight_;
  const int x = kMargin - horizontalScrollBar()->value() + static_cast<int>(xInRow(row, position) / 64);
  int w = spaceWidth_;
  if (position < text_.RowEnd(row)) w = std::max(1, static_cast<int>(text_.advances()[text_.At(position)] / 64));
  return {x, y, w, rowHeight_};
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

void ReceiveView::paintEvent(QPaintEvent*) {
  lastPaint_.start();
  QPainter p(viewport());
  p.setFont(drawFont_);
  const QPalette& pal = palette();
  const QColor text = pal.color(QPalette::Text);
  const qsizetype selStart = SelectionStart();
  const qsizetype selEnd = SelectionEnd();
  const int height = viewport()->height();
  const qreal x0 = kMargin - horizontalScrollBar()->value();
  for (qsizetype row = FirstVisibleRow(), y = kTop; row < text_.RowCount() && y < height; ++row, y += rowHeight_) {
    const qsizetype rs = text_.RowStart(row);
    const qsizetype re = text_.RowEnd(row);
    const qsizetype breakEnd = text_.RowEndsLine(row) ? re + 1 : re;
    paintRow(p, row, static_cast<int>(y), text);
    if (selStart >= selEnd || selEnd <= rs || selStart > breakEnd || (selStart == breakEnd && selStart != rs)) continue;
    // Selected part: highlight behind it and draw it again in the highlight text colour.
    const qsizetype a = std::max(selStart, rs);
    const qsizetype b = std::min(selEnd, re);
    const qreal xa = x0 + xInRow(row, a) / 64.0;
    qreal xb = x0 + xInRow(row, b) / 64.0;
    if (selEnd > re && text_.RowEndsLine(row)) xb += spaceWidth_;  // the line break is selected too
    const QRectF band(xa, y, xb - xa, rowHeight_);
    p.fillRect(band, pal.brush(QPalette::Highlight));
    p.save();
    p.setClipRect(band);
    paintRow(p, row, static_cast<int>(y), pal.color(QPalette::HighlightedText));
    p.restore();
  }
}

// --- selection ----------------------------------------------------------------

qsizetype ReceiveView::SelectionStart() const { return std::min(clampPos(anchor_), clampPos(cursor_)); }
qsizetype ReceiveView::SelectionEnd() const { return std::max(clampPos(anchor_), clampPos(cursor_)); }
qsizetype ReceiveView::CursorPosition() const { return clampPos(cursor_); }

void ReceiveView::SetSelection(qsizetype anchor, qsizetype position) {
  const qsizetype n = text_.Length();
  anchor_ = text_.Origin() + std::clamp<qsizetype>(anchor, 0, n);
  cursor_ = text_.Origin() + std::clamp<qsizetype>(position, 0, n);
  selectionChanged();
}

void ReceiveView::SelectAll() { SetSelection(0, text_.Length()); }

QByteArray ReceiveView::SelectedText() const { return text_.Mid(SelectionStart(), SelectionEnd()); }

void ReceiveView::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(FromLatin1(SelectedText()));
}

void ReceiveView::selectionChanged() {
  if (updates_ == 0) scheduleRepaint();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()), static_cast<int>(SelectionEnd()));
    event.setCursorPosition(static_cast<int>(CursorPosition()));
    QAccessible::updateAccessibility(&event);
  }
}

// --- input ------------------------------------------------------------------

void ReceiveView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->key() == Qt::Key_Home && ctrl) {
    v->setValue(0);
    h->setValue(0);
  } else if (event->key() == Qt::Key_End && ctrl) {
    v->setValue(v->maximum());
  } else if (event->key() == Qt::Key_Up) {
    v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Down) {
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_PageUp) {
    v->triggerAction(QAbstractSlider::SliderPageStepSub);
  } else if (event->key() == Qt::Key_PageDown) {
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  } else if (event->key() == Qt::Key_Left) {
    h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (event->key() == Qt::Key_Right) {
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else if (event->key() == Qt::Key_Home) {
    h->setValue(0);
  } else if (event->key() == Qt::Key_End) {
    h->setValue(h->maximum());
  } else {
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
  const std::int64_t pos = text_.Origin() + PositionAt(event->position().toPoint());
  cursor_ = pos;
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = pos;
  dragging_ = true;
  selectionChanged();
}

void ReceiveView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint pt = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls a row at a time.
  if (pt.y() < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pt.y() > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  cursor_ = text_.Origin() + PositionAt(pt);
  selectionChanged();
}

void ReceiveView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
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
  SetSelection(a, b);
  dragging_ = false;
}

QMenu* ReceiveView::createStandardContextMenu() {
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
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}
