// The text of a receive view and its layout in rows, without any widget.
//
// Bytes are kept in one growing buffer that is trimmed from the front. A line
// ends at LF, at CR LF (one break) or at a CR that no LF follows; a CR that
// ends one append and an LF that starts the next make one break too. Rows are
// laid out greedily as bytes arrive: a row breaks after the last blank that
// fits, or inside a word longer than a whole row. Widths come from a table of
// 256 advances in 1/64 pixel, so a monospace or a proportional font costs the
// same.
//
// The row index is kept per block of rows: a block records where it starts,
// its first row's number and how many line breaks lie before it; the rows
// inside a closed block are laid out again from its start when asked for (a
// row start is a clean place to resume the layout). Only the open last block
// keeps its row starts. So the index costs about half a byte a row, and an
// append costs in proportion to its bytes whatever the length of the lines.
//
// When an append would pass the maximum length, whole lines are dropped from
// the top, or the oldest characters of a line that alone is longer than the
// limit. The rows that stay keep their layout; only the first may be cut short.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ReceiveText {
 public:
  using Advances = std::array<std::int32_t, 256>;  // 1/64 pixel per byte value
  static constexpr qsizetype kDefaultMaxLength = 10485760;

  ReceiveText();

  // A wrap width of 0 or less lays every line out as one row.
  void SetLayout(const Advances& advances, std::int64_t wrapWidth);
  std::int64_t WrapWidth() const { return wrapWidth_; }
  const Advances& advances() const { return advances_; }

  void Append(const char* bytes, qsizetype n);
  void Clear();
  void SetMaxLength(qsizetype max);
  qsizetype MaxLength() const { return max_; }

  QByteArray Text() const;
  QByteArray Mid(qsizetype from, qsizetype to) const;
  qsizetype Length() const { return static_cast<qsizetype>(end() - head_); }
  unsigned char At(qsizetype pos) const { return static_cast<unsigned char>(buf_[Index(head_ + pos)]); }
  // The text's lines; a final line break does not start another line, and an
  // empty text has none.
  int LineCount() const;
  // The start of the line that holds a position (0 .. Length()), and the
  // start of the line after it (Length() when there is none). The end of the
  // text after a final line break is an empty line of its own.
  qsizetype LineStartAt(qsizetype pos) const;
  qsizetype NextLineStart(qsizetype pos) const;
  // Whether a line break (LF, CR or CR LF) ends just before pos.
  bool IsLineStart(qsizetype pos) const;

  // Rows, first to last: there is always at least one (an empty text has one
  // empty row). Positions count from the start of the text.
  qsizetype RowCount() const;
  qsizetype RowStart(qsizetype row) const;
  // The end of the row's characters, without its line break.
  qsizetype RowEnd(qsizetype row) const;
  // The row that holds a position; the end of the text is in the last row.
  qsizetype RowOf(qsizetype pos) const;
  // Whether the row ends with a line break.
  bool RowEndsLine(qsizetype row) const;
  // The widest row seen since the last full layout, in 1/64 pixel (an upper
  // bound once rows have been dropped from the top).
  std::int64_t MaxRowWidth() const;

  // How many characters the text has lost from its top since Clear(): lets a
  // view keep positions (a selection) that survive trimming.
  std::int64_t Origin() const { return head_; }
  // Bytes held by the row index (for measurements).
  std::size_t IndexBytes() const;

 private:
  // Positions below are absolute: they count from the start of the text at
  // the last Clear(), including what was dropped since.
  struct Block {
    std::int64_t start;        // a row start
    std::int64_t firstRow;     // the number of that row
    std::int64_t linesBefore;  // line starts at or before `start`
    std::int64_t lineStart;    // the start of the line that holds the first row
  };
  // The layout of the open row.
  struct WrapState {
    std::int64_t rowStart = 0;
    std::int64_t x = 0;          // width so far
    std::int64_t breakPos = -1;  // the last place the row may break (after a blank)
    std::int64_t xAtBreak = 0;   // the width up to there
  };
  static constexpr std::size_t kRowsPerBlock = 128;
  static constexpr std::int64_t kCharsPerBlock = 8192;

  std::int64_t end() const { return bufBase_ + static_cast<std::int64_t>(buf_.size()); }
  std::size_t Index(std::int64_t absolute) const { return static_cast<std::size_t>(absolute - bufBase_); }
  unsigned char Char(std::int64_t absolute) const { return static_cast<unsigned char>(buf_[Index(absolute)]); }
  bool BreakBefore(std::int64_t absolute) const;

  // Lays out [from, to) from state s, calling onRow(start, isLineStart, width
  // of the row it ends) for each new row, until it returns false, and
  // onMove(start) when an LF joins the CR before it and the row that CR began
  // moves behind the LF.
  template <typename OnRow, typename OnMove>
  void Run(std::int64_t from, std::int64_t to, WrapState& s, OnRow onRow, OnMove onMove) const;
  void LayOutAppended(std::int64_t from);
  void AddRow(std::int64_t start, bool lineStart);
  void Relayout();
  void ResetAt(std::int64_t position);
  void FinishRow(std::int64_t width);

  // The row starts of block b: the open block's own, or the closed block laid
  // out again (kept until the next change).
  const std::vector<std::int64_t>& RowsOf(std::size_t b) const;
  std::size_t BlockAtPosition(std::int64_t absolute) const;
  std::size_t BlockAtRow(std::int64_t absoluteRow) const;
  std::int64_t LineStartAtAbs(std::int64_t absolute) const;
  std::int64_t NextLineStartAbs(std::int64_t absolute) const;
  std::int64_t RowStartAbs(std::int64_t absoluteRow) const;

  // Drops the first k characters.
  void DropFront(qsizetype k);
  // Where the text kept after appending n more bytes must start.
  qsizetype KeepFrom(const char* bytes, qsizetype n) const;
  void Compact();

  Advances advances_{};
  std::int64_t wrapWidth_ = 0;
  qsizetype max_ = kDefaultMaxLength;

  std::string buf_;            // holds the text from absolute position bufBase_
  std::int64_t bufBase_ = 0;
  std::int64_t head_ = 0;      // absolute position of the first live character

  std::vector<Block> blocks_;  // live from blockHead_; the last one is open
  std::size_t blockHead_ = 0;
  std::vector<std::int64_t> openRows_;  // the row starts of the open block
  std::int64_t rowOrigin_ = 0;   // the number of the first live row
  std::int64_t lineTotal_ = 0;   // line starts made by breaks, up to the end
  std::int64_t lineOrigin_ = 0;  // those at or before head_
  std::int64_t lineStart_ = 0;   // the start of the last line
  // The first row, cut short by trimming, ends here (-1: not cut short).
  std::int64_t pinnedEnd_ = -1;
  WrapState state_;
  std::int64_t maxWidth_ = 0;

  mutable std::vector<std::int64_t> cacheRows_;
  mutable std::size_t cacheBlock_ = 0;
  mutable std::uint64_t cacheGeneration_ = 0;
  std::uint64_t generation_ = 1;
};
