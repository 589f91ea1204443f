#include "toolkit/ReceiveText.h"

#include <algorithm>
#include <string_view>

ReceiveText::ReceiveText() { ResetAt(0); }

void ReceiveText::ResetAt(std::int64_t position) {
  buf_.clear();
  bufBase_ = head_ = position;
  ResetLayoutAt(position);
}

void ReceiveText::ResetLayoutAt(std::int64_t position) {
  lines_.assign(1, position);
  lineHead_ = 0;
  rows_.assign(1, position);
  rowHead_ = 0;
  x_ = 0;
  breakPos_ = -1;
  xAtBreak_ = 0;
  maxWidth_ = 0;
}

void ReceiveText::Clear() {
  ResetAt(0);
  buf_.shrink_to_fit();
  lines_.shrink_to_fit();
  rows_.shrink_to_fit();
}

void ReceiveText::SetLayout(const Advances& advances, std::int64_t wrapWidth) {
  advances_ = advances;
  wrapWidth_ = wrapWidth > 0 ? wrapWidth : 0;
  Relayout();
}

void ReceiveText::Relayout() {
  ResetLayoutAt(head_);
  LayOut(head_);
}

void ReceiveText::FinishRow(std::int64_t width) {
  // Blanks may hang past the wrap edge; they do not make the row wider.
  if (wrapWidth_ > 0 && width > wrapWidth_) width = wrapWidth_;
  maxWidth_ = std::max(maxWidth_, width);
}

void ReceiveText::LayOut(std::int64_t from) {
  const std::int64_t stop = end();
  const std::int64_t wrap = wrapWidth_;
  for (std::int64_t q = from; q < stop; ++q) {
    const unsigned char c = static_cast<unsigned char>(Char(q));
    if (c == '\n') {
      FinishRow(x_);
      rows_.push_back(q + 1);
      lines_.push_back(q + 1);
      x_ = 0;
      breakPos_ = -1;
      continue;
    }
    const std::int64_t w = advances_[c];
    const bool blank = c == ' ' || c == '\t';
    if (wrap > 0 && w > 0 && !blank && x_ > 0 && x_ + w > wrap) {
      if (breakPos_ > rows_.back() && breakPos_ <= q) {
        // Move the word that does not fit to a row of its own.
        FinishRow(xAtBreak_);
        rows_.push_back(breakPos_);
        x_ -= xAtBreak_;
        if (x_ > 0 && x_ + w > wrap) {
          FinishRow(x_);
          rows_.push_back(q);
          x_ = 0;
        }
      } else {
        FinishRow(x_);
        rows_.push_back(q);
        x_ = 0;
      }
      breakPos_ = -1;
    }
    x_ += w;
    if (blank) {
      breakPos_ = q + 1;
      xAtBreak_ = x_;
    }
  }
}

void ReceiveText::AppendRaw(const char* bytes, qsizetype n) {
  if (n <= 0) return;
  const std::int64_t from = end();
  buf_.append(bytes, static_cast<std::size_t>(n));
  LayOut(from);
}

void ReceiveText::Append(const char* bytes, qsizetype n) {
  if (n < 0 || (n > 0 && !bytes)) return;
  const qsizetype oldLength = Length();
  if (oldLength + n <= max_) {
    AppendRaw(bytes, n);
    return;
  }
  const qsizetype keep = KeepFrom(bytes, n);
  if (keep <= oldLength) {
    DropFront(keep);
    AppendRaw(bytes, n);
  } else {
    DropFront(oldLength);
    AppendRaw(bytes + (keep - oldLength), n - (keep - oldLength));
  }
}

void ReceiveText::SetMaxLength(qsizetype max) {
  max_ = max < 0 ? 0 : max;
  if (Length() > max_) DropFront(KeepFrom(nullptr, 0));
}

qsizetype ReceiveText::KeepFrom(const char* bytes, qsizetype n) const {
  // Positions here count in the old text followed by the new bytes.
  const qsizetype old = Length();
  const qsizetype total = old + n;
  const qsizetype cut = total - max_;  // the fewest characters to drop
  if (cut <= 0) return 0;
  auto charAt = [&](qsizetype p) { return p < old ? Char(head_ + p) : bytes[p - old]; };
  if (charAt(cut - 1) == '\n') return cut;  // already a line start

  // The line that holds position cut: where it starts and where the next begins.
  qsizetype start = 0;
  const std::string_view added(bytes ? bytes : "", static_cast<std::size_t>(n));
  if (cut > old) {
    const auto lf = added.rfind('\n', static_cast<std::size_t>(cut - old - 1));
    if (lf != std::string_view::npos)
      start = old + static_cast<qsizetype>(lf) + 1;
    else
      start = static_cast<qsizetype>(lines_.back() - head_);
  } else {
    const auto it = std::upper_bound(lines_.begin() + static_cast<std::ptrdiff_t>(lineHead_), lines_.end(), head_ + cut);
    start = static_cast<qsizetype>(*(it - 1) - head_);
  }
  qsizetype next = total;
  if (cut < old) {
    const auto it = std::upper_bound(lines_.begin() + static_cast<std::ptrdiff_t>(lineHead_), lines_.end(), head_ + cut);
    if (it != lines_.end()) {
      next = static_cast<qsizetype>(*it - head_);
    } else {
      const auto lf = added.find('\n');
      if (lf != std::string_view::npos) next = old + static_cast<qsizetype>(lf) + 1;
    }
  } else {
    const auto lf = added.find('\n', static_cast<std::size_t>(cut - old));
    if (lf != std::string_view::npos) next = old + static_cast<qsizetype>(lf) + 1;
  }
  // A line that alone passes the limit loses its oldest characters; any
  // other line at the cut goes whole.
  return next - start > max_ ? cut : next;
}

void ReceiveText::DropFront(qsizetype k) {
  if (k <= 0) return;
  if (k >= Length()) {
    ResetAt(end());
    return;
  }
  const std::int64_t newHead = head_ + k;
  // Rows and lines that start before the new head go; the one that holds it
  // now starts there.
  auto rowIt = std::upper_bound(rows_.begin() + static_cast<std::ptrdiff_t>(rowHead_), rows_.end(), newHead) - 1;
  const std::int64_t oldRowStart = *rowIt;
  *rowIt = newHead;
  rowHead_ = static_cast<std::size_t>(rowIt - rows_.begin());
  auto lineIt = std::upper_bound(lines_.begin() + static_cast<std::ptrdiff_t>(lineHead_), lines_.end(), newHead) - 1;
  *lineIt = newHead;
  lineHead_ = static_cast<std::size_t>(lineIt - lines_.begin());
  if (rowHead_ + 1 == rows_.size() && oldRowStart < newHead) {
    // The open row lost its start: take the dropped characters off its width.
    std::int64_t dropped = 0;
    for (std::int64_t q = oldRowStart; q < newHead; ++q) dropped += advances_[static_cast<unsigned char>(Char(q))];
    x_ -= dropped;
    if (breakPos_ <= newHead) {
      breakPos_ = -1;
    } else {
      xAtBreak_ -= dropped;
    }
  }
  head_ = newHead;
  Compact();
}

void ReceiveText::Compact() {
  // Each compaction moves at most as much as was dropped since the last one.
  const std::size_t dead = Index(head_);
  if (dead > buf_.size() / 2 && dead >= 4096) {
    buf_.erase(0, dead);
    bufBase_ = head_;
  }
  if (rowHead_ > rows_.size() / 2 && rowHead_ >= 1024) {
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rowHead_));
    rowHead_ = 0;
  }
  if (lineHead_ > lines_.size() / 2 && lineHead_ >= 1024) {
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(lineHead_));
    lineHead_ = 0;
  }
}

QByteArray ReceiveText::Text() const { return Mid(0, Length()); }

QByteArray ReceiveText::Mid(qsizetype from, qsizetype to) const {
  from = std::clamp<qsizetype>(from, 0, Length());
  to = std::clamp<qsizetype>(to, from, Length());
  return QByteArray(buf_.data() + Index(head_ + from), to - from);
}

int ReceiveText::LineCount() const {
  const qsizetype n = Length();
  if (n == 0) return 0;
  const auto lines = static_cast<qsizetype>(lines_.size() - lineHead_);
  return static_cast<int>(At(n - 1) == '\n' ? lines - 1 : lines);
}

qsizetype ReceiveText::RowEnd(qsizetype row) const {
  const std::size_t i = rowHead_ + static_cast<std::size_t>(row);
  if (i + 1 >= rows_.size()) return Length();
  std::int64_t e = rows_[i + 1];
  if (e > rows_[i] && Char(e - 1) == '\n') {
    --e;
    if (e > rows_[i] && Char(e - 1) == '\r') --e;
  }
  return static_cast<qsizetype>(e - head_);
}

bool ReceiveText::RowEndsLine(qsizetype row) const {
  const std::size_t i = rowHead_ + static_cast<std::size_t>(row);
  return i + 1 < rows_.size() && Char(rows_[i + 1] - 1) == '\n';
}

qsizetype ReceiveText::RowOf(qsizetype pos) const {
  const auto it = std::upper_bound(rows_.begin() + static_cast<std::ptrdiff_t>(rowHead_), rows_.end(), head_ + pos);
  return static_cast<qsizetype>(it - rows_.begin()) - static_cast<qsizetype>(rowHead_) - 1;
}

std::int64_t ReceiveText::MaxRowWidth() const {
  std::int64_t open = x_;
  if (wrapWidth_ > 0 && open > wrapWidth_) open = wrapWidth_;
  return std::max(maxWidth_, open);
}
