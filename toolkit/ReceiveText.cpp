/*
 * Keeps a growing 8-bit text split into rows and lines, and drops old text from the front once a
 * length limit is passed. Append trims through KeepFrom and DropFront, then lays out just the new
 * bytes, with state_ carrying the unfinished row. The last block keeps a list of its row starts; a
 * closed block stores its start and counts, and RowsOf replays Run to list its rows again. Stored
 * positions and row numbers are absolute and survive trimming, while RowStart, RowOf and the like
 * work with offsets from head_ and rowOrigin_.
 */
#include "toolkit/ReceiveText.h"

#include <algorithm>

namespace {

bool IsBreakChar(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

ReceiveText::ReceiveText() { ResetAt(0); }

// The text is emptied at the given absolute position but keeps one block and one open row, so
// RowCount is 1 for an empty text and blocks_.back() and openRows_.back() stay valid between
// calls. The new generation makes RowsOf ignore its cached rows.
void ReceiveText::ResetAt(std::int64_t position) {
  buf_.clear();
  bufBase_ = head_ = position;
  blocks_.assign(1, Block{position, 0, 0, position});
  blockHead_ = 0;
  openRows_.assign(1, position);
  rowOrigin_ = 0;
  lineTotal_ = lineOrigin_ = 0;
  lineStart_ = position;
  pinnedEnd_ = -1;
  state_ = WrapState{position, 0, -1, 0};
  maxWidth_ = 0;
  ++generation_;
}

// Unlike trimming everything away, this starts positions again at 0 and asks for the memory back.
void ReceiveText::Clear() {
  ResetAt(0);
  buf_.shrink_to_fit();
  blocks_.shrink_to_fit();
  cacheRows_.clear();
  cacheRows_.shrink_to_fit();
}

void ReceiveText::SetLayout(const Advances& advances, std::int64_t wrapWidth) {
  advances_ = advances;
  // 0 means no wrapping: rows then end only at line breaks.
  wrapWidth_ = wrapWidth > 0 ? wrapWidth : 0;
  Relayout();
}

void ReceiveText::Relayout() {
  // The first row is laid out afresh from the head, also when trimming had
  // cut it short.
  const Block first{head_, rowOrigin_, lineOrigin_, head_};
  blocks_.assign(1, first);
  blockHead_ = 0;
  openRows_.assign(1, head_);
  lineTotal_ = lineOrigin_;
  lineStart_ = head_;
  pinnedEnd_ = -1;
  state_ = WrapState{head_, 0, -1, 0};
  maxWidth_ = 0;
  ++generation_;
  LayOutAppended(head_);
}

void ReceiveText::FinishRow(std::int64_t width) {
  // Blanks may hang past the wrap edge; they do not make the row wider.
  if (wrapWidth_ > 0 && width > wrapWidth_) width = wrapWidth_;
  // The maximum only grows until ResetAt or Relayout sets it to 0, so trimming the widest row does
  // not lower it.
  maxWidth_ = std::max(maxWidth_, width);
}

// Meant for row starts, which do not fall between a CR and its LF; at such a position this would
// also say true. The head itself gives false, even when a trimmed break stood before it.
bool ReceiveText::BreakBefore(std::int64_t absolute) const {
  return absolute > head_ && absolute <= end() && IsBreakChar(Char(absolute - 1));
}

// Lays out the characters from..to, with s as the row in progress. onRow gets the new row's start,
// whether it begins a line, and the width of the row just ended; returning false stops the run.
// onMove gets the corrected start of a row that began between a CR and its LF.
template <typename OnRow, typename OnMove>
void ReceiveText::Run(std::int64_t from, std::int64_t to, WrapState& s, OnRow onRow, OnMove onMove) const {
  const std::int64_t wrap = wrapWidth_;
  const std::int64_t textEnd = end();
  for (std::int64_t q = from; q < to; ++q) {
    const unsigned char c = Char(q);
    if (c == '\n' || c == '\r') {
      if (c == '\r' && q + 1 < textEnd && Char(q + 1) == '\n') continue;  // the LF ends the line
      // Appending ab CR and then LF cd first starts a row at 3, which moves to 4 here without
      // counting another row or line. An LF at head_ has no CR before it in the text and ends a
      // line of its own.
      if (c == '\n' && s.rowStart == q && q > head_ && Char(q - 1) == '\r') {
        // The CR before it ended an earlier append and began a row here.
        s.rowStart = q + 1;
        onMove(q + 1);
        continue;
      }
      if (!onRow(q + 1, true, s.x)) return;
      s = WrapState{q + 1, 0, -1, 0};
      continue;
    }
    const std::int64_t w = advances_[c];
    const bool blank = c == ' ' || c == '\t';
    // Blanks never wrap, and s.x > 0 keeps a character wider than the wrap width from leaving an
    // empty row before it. Example with wrap 50 and 10 per character, text "abc defg": at e, x is
    // 50, so the row ends after the blank at 4 with width 40, and x drops to 10 for the d already
    // placed.
    if (wrap > 0 && w > 0 && !blank && s.x > 0 && s.x + w > wrap) {
      if (s.breakPos > s.rowStart && s.breakPos <= q) {
        // Move the word that does not fit to a row of its own.
        if (!onRow(s.breakPos, false, s.xAtBreak)) return;
        s.rowStart = s.breakPos;
        s.x -= s.xAtBreak;
        // The moved word can still be too wide with c added. With wrap 50, a blank of 10, a word
        // of 40 and a c of 20, 40 + 20 passes the edge again, so c starts another row.
        if (s.x > 0 && s.x + w > wrap) {
          if (!onRow(q, false, s.x)) return;
          s.rowStart = q;
          s.x = 0;
        }
      } else {
        if (!onRow(q, false, s.x)) return;
        s.rowStart = q;
        s.x = 0;
      }
      // The old break now lies at or before the row's start and must not be used again.
      s.breakPos = -1;
    }
    s.x += w;
    if (blank) {
      s.breakPos = q + 1;
      s.xAtBreak = s.x;
    }
  }
}

// A block closes once it has enough rows or spans enough characters, and its row list is then
// dropped. The line count goes up first, so linesBefore includes a line that starts with the block
// itself; lineStart_ is needed unchanged for a block that begins in the middle of a line.
void ReceiveText::AddRow(std::int64_t start, bool lineStart) {
  if (lineStart) ++lineTotal_;
  const Block& open = blocks_.back();
  if (openRows_.size() >= kRowsPerBlock || start - open.start >= kCharsPerBlock) {
    const Block next{start, open.firstRow + static_cast<std::int64_t>(openRows_.size()), lineTotal_,
                     lineStart ? start : lineStart_};
    blocks_.push_back(next);
    openRows_.clear();
  }
  openRows_.push_back(start);
  if (lineStart) lineStart_ = start;
}

void ReceiveText::LayOutAppended(std::int64_t from) {
  Run(
      from, end(), state_,
      [this](std::int64_t start, bool lineStart, std::int64_t width) {
        FinishRow(width);
        AddRow(start, lineStart);
        return true;
      },
      [this](std::int64_t start) {
        const std::int64_t old = openRows_.back();
        openRows_.back() = start;
        Block& open = blocks_.back();
        // When the moved row is the block's first, the block must move with it, or searches by
        // block start would disagree with openRows_.
        if (open.start == old) open.start = start;
        if (open.lineStart == old) open.lineStart = start;
        lineStart_ = start;
      });
}

void ReceiveText::Append(const char* bytes, qsizetype n) {
  if (n <= 0 || !bytes) return;
  const qsizetype oldLength = Length();
  auto appendRaw = [this](const char* b, qsizetype k) {
    if (k <= 0) return;
    const std::int64_t from = end();
    buf_.append(b, static_cast<std::size_t>(k));
    LayOutAppended(from);
  };
  if (oldLength + n <= max_) {
    appendRaw(bytes, n);
    return;
  }
  // With 80 characters held, 50 new and a limit of 100, at least 30 must go; if the next line
  // starts at 42, then 42 are dropped and 88 remain. A keep beyond oldLength empties the old text
  // and also skips the start of the new bytes.
  const qsizetype keep = KeepFrom(bytes, n);
  if (keep <= oldLength) {
    DropFront(keep);
    appendRaw(bytes, n);
  } else {
    DropFront(oldLength);
    appendRaw(bytes + (keep - oldLength), n - (keep - oldLength));
  }
}

void ReceiveText::SetMaxLength(qsizetype max) {
  max_ = max < 0 ? 0 : max;
  // With no new bytes KeepFrom reads only stored characters and never touches the null pointer.
  if (Length() > max_) DropFront(KeepFrom(nullptr, 0));
}

// --- blocks -----------------------------------------------------------------

std::size_t ReceiveText::BlockAtPosition(std::int64_t absolute) const {
  // Blocks before blockHead_ are already trimmed and wait for Compact. The max below keeps the
  // result at the first live block, even for a position before it.
  const auto first = blocks_.begin() + static_cast<std::ptrdiff_t>(blockHead_);
  const auto it = std::upper_bound(first, blocks_.end(), absolute,
                                   [](std::int64_t p, const Block& b) { return p < b.start; });
  return static_cast<std::size_t>(std::max(it, first + 1) - blocks_.begin()) - 1;
}

std::size_t ReceiveText::BlockAtRow(std::int64_t absoluteRow) const {
  const auto first = blocks_.begin() + static_cast<std::ptrdiff_t>(blockHead_);
  const auto it = std::upper_bound(first, blocks_.end(), absoluteRow,
                                   [](std::int64_t r, const Block& b) { return r < b.firstRow; });
  return static_cast<std::size_t>(std::max(it, first + 1) - blocks_.begin()) - 1;
}

// The result refers to openRows_ or to the one-block cache, which a call for another closed block
// overwrites. Callers therefore finish with one list before asking for the next.
const std::vector<std::int64_t>& ReceiveText::RowsOf(std::size_t b) const {
  if (b + 1 >= blocks_.size()) return openRows_;
  if (cacheGeneration_ == generation_ && cacheBlock_ == b) return cacheRows_;
  cacheRows_.clear();
  const std::int64_t to = blocks_[b + 1].start;
  std::int64_t from = blocks_[b].start;
  cacheRows_.push_back(from);
  // Wrapping afresh from the cut could fit more characters into the first row and shift the rows
  // after it, against the row numbers stored in later blocks.
  if (b == blockHead_ && pinnedEnd_ > from) {
    // The first row keeps the end it had before its start was cut off.
    from = pinnedEnd_;
    if (from < to) cacheRows_.push_back(from);
  }
  // The layout may end a row only at a later character (a word that does
  // not fit moves down whole), so it runs until it reaches the next block.
  WrapState s{from, 0, -1, 0};
  Run(
      from, end(), s,
      [this, to](std::int64_t start, bool, std::int64_t) {
        if (start >= to) return false;
        cacheRows_.push_back(start);
        return true;
      },
      [](std::int64_t) {});
  cacheBlock_ = b;
  cacheGeneration_ = generation_;
  return cacheRows_;
}

std::int64_t ReceiveText::RowStartAbs(std::int64_t absoluteRow) const {
  const std::size_t b = BlockAtRow(absoluteRow);
  const std::vector<std::int64_t>& rows = RowsOf(b);
  const std::size_t i = static_cast<std::size_t>(absoluteRow - blocks_[b].firstRow);
  return rows[std::min(i, rows.size() - 1)];
}

// --- rows -------------------------------------------------------------------

qsizetype ReceiveText::RowCount() const {
  // With a last block whose firstRow is 300, 20 open rows and rowOrigin_ 250, 70 rows are left.
  return static_cast<qsizetype>(blocks_.back().firstRow + static_cast<std::int64_t>(openRows_.size()) - rowOrigin_);
}

qsizetype ReceiveText::RowStart(qsizetype row) const {
  return static_cast<qsizetype>(RowStartAbs(rowOrigin_ + row) - head_);
}

// The end leaves out the line break but keeps blanks at a wrap. For ab CR LF cd the next row
// starts at 4, and stepping back over LF and CR gives 2. The last row holds no break, because a
// break opens a new row.
qsizetype ReceiveText::RowEnd(qsizetype row) const {
  if (row + 1 >= RowCount()) return Length();
  const std::int64_t s = RowStartAbs(rowOrigin_ + row);
  std::int64_t e = RowStartAbs(rowOrigin_ + row + 1);
  if (e > s && Char(e - 1) == '\n') {
    --e;
    if (e > s && Char(e - 1) == '\r') --e;
  } else if (e > s && Char(e - 1) == '\r') {
    --e;
  }
  return static_cast<qsizetype>(e - head_);
}

bool ReceiveText::RowEndsLine(qsizetype row) const {
  if (row + 1 >= RowCount()) return false;
  const std::int64_t next = RowStartAbs(rowOrigin_ + row + 1);
  return next > head_ && IsBreakChar(Char(next - 1));
}

// A position at a row's start belongs to that row, and the end of the text belongs to the last
// row.
qsizetype ReceiveText::RowOf(qsizetype pos) const {
  const std::int64_t absolute = head_ + std::clamp<qsizetype>(pos, 0, Length());
  const std::size_t b = BlockAtPosition(absolute);
  const std::vector<std::int64_t>& rows = RowsOf(b);
  const auto it = std::upper_bound(rows.begin(), rows.end(), absolute);
  const std::int64_t i = std::max<std::int64_t>(0, (it - rows.begin()) - 1);
  return static_cast<qsizetype>(blocks_[b].firstRow + i - rowOrigin_);
}

std::int64_t ReceiveText::MaxRowWidth() const {
  // The open row has not been through FinishRow yet, so its width is added here under the same
  // clamp.
  std::int64_t open = state_.x;
  if (wrapWidth_ > 0 && open > wrapWidth_) open = wrapWidth_;
  return std::max(maxWidth_, open);
}

std::size_t ReceiveText::IndexBytes() const {
  return blocks_.capacity() * sizeof(Block) + (openRows_.capacity() + cacheRows_.capacity()) * sizeof(std::int64_t);
}

// --- lines ------------------------------------------------------------------

int ReceiveText::LineCount() const {
  const qsizetype n = Length();
  if (n == 0) return 0;
  // A break at the very end opens a row but no counted line: "a", LF, "b" gives 2 lines, and so
  // does the same text with another LF after it.
  const std::int64_t lines = 1 + lineTotal_ - lineOrigin_;
  return static_cast<int>(IsBreakChar(At(n - 1)) ? lines - 1 : lines);
}

bool ReceiveText::IsLineStart(qsizetype pos) const {
  if (pos <= 0) return true;
  if (pos > Length()) return false;
  const unsigned char before = At(pos - 1);
  if (before == '\n') return true;
  // A CR at the very end counts as a finished break until an LF is appended after it.
  return before == '\r' && (pos == Length() || At(pos) != '\n');
}

std::int64_t ReceiveText::LineStartAtAbs(std::int64_t absolute) const {
  const std::size_t b = BlockAtPosition(absolute);
  const std::vector<std::int64_t>& rows = RowsOf(b);
  // Every line start is a row start: look back through the block's rows.
  auto it = std::upper_bound(rows.begin(), rows.end(), absolute);
  while (it != rows.begin()) {
    --it;
    if (BreakBefore(*it)) return *it;
  }
  // The line began in an earlier block. Trimming corrects lineStart in the first block only, so a
  // later block may still name a position before head_.
  return std::max(blocks_[b].lineStart, head_);
}

std::int64_t ReceiveText::NextLineStartAbs(std::int64_t absolute) const {
  const std::size_t b = BlockAtPosition(absolute);
  const std::vector<std::int64_t>& rows = RowsOf(b);
  std::int64_t seen = blocks_[b].linesBefore;  // line starts up to the block's last row
  for (std::size_t j = 1; j < rows.size(); ++j) {
    if (!BreakBefore(rows[j])) continue;
    if (rows[j] > absolute) return rows[j];
    ++seen;
  }
  // The first later block whose start has more line starts before it than
  // seen holds the next one, or it starts there.
  const auto it = std::upper_bound(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, blocks_.end(), seen,
                                   [](std::int64_t n, const Block& x) { return n < x.linesBefore; });
  const std::size_t k = static_cast<std::size_t>(it - blocks_.begin());
  const std::size_t m = k - 1;
  // Example: with seen at 4 and later blocks whose linesBefore are 4, 4 and 6, k is the block with
  // 6. The next line starts inside the block before it, or else at k's own start. If m is b, its
  // rows have been searched above.
  if (m > b) {
    const std::vector<std::int64_t>& inside = RowsOf(m);
    for (std::size_t j = 1; j < inside.size(); ++j)
      if (BreakBefore(inside[j])) return inside[j];
  }
  return k < blocks_.size() ? blocks_[k].start : end();
}

qsizetype ReceiveText::LineStartAt(qsizetype pos) const {
  return static_cast<qsizetype>(LineStartAtAbs(head_ + std::clamp<qsizetype>(pos, 0, Length())) - head_);
}

qsizetype ReceiveText::NextLineStart(qsizetype pos) const {
  return static_cast<qsizetype>(NextLineStartAbs(head_ + std::clamp<qsizetype>(pos, 0, Length())) - head_);
}

// --- trimming ---------------------------------------------------------------

qsizetype ReceiveText::KeepFrom(const char* bytes, qsizetype n) const {
  // Positions here count in the old text followed by the new bytes.
  const qsizetype old = Length();
  const qsizetype total = old + n;
  const qsizetype cut = total - max_;  // the fewest characters to drop
  if (cut <= 0) return 0;
  auto charAt = [&](qsizetype p) { return p < old ? At(p) : static_cast<unsigned char>(bytes[p - old]); };
  auto lineStartHere = [&](qsizetype p) {
    if (p <= 0 || p >= total) return true;
    const unsigned char before = charAt(p - 1);
    return before == '\n' || (before == '\r' && charAt(p) != '\n');
  };
  if (lineStartHere(cut)) return cut;

  // The line that holds position cut: where it starts and where the next begins.
  qsizetype start = -1;
  // The search uses cut - 1 because cut may equal old. If the old text ends in a CR and the new
  // bytes begin with LF, the stored rows show a line start at old that the joined text does not
  // have.
  if (cut - 1 < old) {
    start = LineStartAt(cut - 1);
  } else {
    for (qsizetype p = cut - 1; p > old && start < 0; --p)
      if (lineStartHere(p)) start = p;
    if (start < 0) start = lineStartHere(old) ? old : (old > 0 ? LineStartAt(old - 1) : 0);
  }
  // The next line start; a search past start + max_ may stop, as the line
  // then loses its oldest characters anyway.
  qsizetype next = -1;
  qsizetype from = cut + 1;
  if (cut < old) {
    const qsizetype inOld = NextLineStart(cut);
    // NextLineStart also returns old when it finds nothing, so that answer counts only if the
    // joined text really starts a line there. Otherwise the search goes on in the new bytes.
    if (inOld < old || lineStartHere(old))
      next = inOld;
    else
      from = old + 1;
  }
  if (next < 0) {
    const qsizetype stop = std::min(total, start + max_ + 1);
    for (qsizetype p = from; p < stop && next < 0; ++p)
      if (lineStartHere(p)) next = p;
    // start lies before cut, so a line that runs to total is longer than max_. It is therefore cut
    // at cut, and an unfinished last line is never dropped whole.
    if (next < 0) next = total;
  }
  // A line that alone passes the limit loses its oldest characters; any
  // other line at the cut goes whole.
  return next - start > max_ ? cut : next;
}

void ReceiveText::DropFront(qsizetype k) {
  if (k <= 0) return;
  if (k >= Length()) {
    // Going on from end() keeps absolute positions growing across the trim.
    ResetAt(end());
    return;
  }
  const std::int64_t newHead = head_ + k;
  const std::size_t b = BlockAtPosition(newHead);
  const std::vector<std::int64_t> rows = RowsOf(b);  // a copy: the cache changes below
  const auto it = std::upper_bound(rows.begin(), rows.end(), newHead) - 1;
  const std::size_t i = static_cast<std::size_t>(it - rows.begin());
  const std::int64_t rowStart = rows[i];
  const bool open = b + 1 == blocks_.size();
  std::int64_t rowEnd = -1;  // the next row's start; -1 for the open row
  if (i + 1 < rows.size())
    rowEnd = rows[i + 1];
  else if (!open)
    rowEnd = blocks_[b + 1].start;

  // Counts the line starts up to the row that holds the new head, so that LineCount takes the
  // head's line as the first.
  std::int64_t lines = blocks_[b].linesBefore;
  for (std::size_t j = 1; j <= i; ++j)
    if (BreakBefore(rows[j])) ++lines;
  lineOrigin_ = lines;
  rowOrigin_ = blocks_[b].firstRow + static_cast<std::int64_t>(i);

  Block& first = blocks_[b];
  first.start = newHead;
  first.firstRow = rowOrigin_;
  first.linesBefore = lineOrigin_;
  first.lineStart = newHead;
  blockHead_ = b;
  // The pin is set for the open block too: its own list serves for now, but once the block closes
  // RowsOf has to rebuild the rows from the cut.
  pinnedEnd_ = rowStart < newHead && rowEnd >= 0 ? rowEnd : -1;
  if (open) {
    openRows_.erase(openRows_.begin(), openRows_.begin() + static_cast<std::ptrdiff_t>(i));
    openRows_.front() = newHead;
    if (lineStart_ < newHead) lineStart_ = newHead;
    if (rowEnd < 0 && rowStart < newHead) {
      // The open row lost its start: take the dropped characters off its width.
      std::int64_t dropped = 0;
      for (std::int64_t q = rowStart; q < newHead; ++q) dropped += advances_[Char(q)];
      // With characters 10 wide, a row from 100 with x at 80 that is cut at 103 goes on with x at
      // 50, as if it had begun at 103. A later replay from the new head then finds the same
      // breaks.
      state_.x -= dropped;
      state_.rowStart = newHead;
      if (state_.breakPos <= newHead) {
        state_.breakPos = -1;
      } else {
        state_.xAtBreak -= dropped;
      }
    }
  }
  // The head moves after the last look at the dropped characters, since Compact may erase them.
  head_ = newHead;
  ++generation_;
  Compact();
}

void ReceiveText::Compact() {
  // Each compaction moves at most as much as was dropped since the last one.
  const std::size_t dead = Index(head_);
  // With 5000 dead bytes of 9000, the 4000 live ones move to the front; with 5000 of 12000 it
  // waits. bufBase_ moves along, so stored absolute positions stay valid.
  if (dead > buf_.size() / 2 && dead >= 4096) {
    buf_.erase(0, dead);
    bufBase_ = head_;
  }
  if (blockHead_ > blocks_.size() / 2 && blockHead_ >= 1024) {
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(blockHead_));
    blockHead_ = 0;
    // The block indexes have shifted, so the cached index would now name a different block.
    ++generation_;
  }
}

QByteArray ReceiveText::Text() const { return Mid(0, Length()); }

// Out-of-range ends are clamped, and a to before from gives an empty result. The bytes are copied,
// so later trimming does not affect them.
QByteArray ReceiveText::Mid(qsizetype from, qsizetype to) const {
  from = std::clamp<qsizetype>(from, 0, Length());
  to = std::clamp<qsizetype>(to, from, Length());
  return QByteArray(buf_.data() + Index(head_ + from), to - from);
}
