// The text of a receive view and its layout in rows, without any widget.
//
// Bytes are kept in one growing buffer that is trimmed from the front; a
// line index and a row index (the wrapped rows of every line) grow as bytes
// arrive, so an append costs in proportion to its bytes whatever the length
// of the lines. A line ends at LF; a CR directly before the LF belongs to the
// break. Rows are laid out greedily: a row breaks after the last blank that
// fits, or inside a word longer than a whole row. Widths come from a table of
// 256 advances in 1/64 pixel, so a monospace or a proportional font costs
// the same.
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

  // Rows, first to last: there is always at least one (an empty text has one
  // empty row). Positions count from the start of the text.
  qsizetype RowCount() const { return static_cast<qsizetype>(rows_.size() - rowHead_); }
  qsizetype RowStart(qsizetype row) const { return static_cast<qsizetype>(rows_[rowHead_ + row] - head_); }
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

 private:
  std::int64_t end() const { return bufBase_ + static_cast<std::int64_t>(buf_.size()); }
  std::size_t Index(std::int64_t absolute) const { return static_cast<std::size_t>(absolute - bufBase_); }
  char Char(std::int64_t absolute) const { return buf_[Index(absolute)]; }
  void AppendRaw(const char* bytes, qsizetype n);
  void LayOut(std::int64_t from);
  void Relayout();
  void ResetAt(std::int64_t position);
  // Line and row index and wrap state, starting afresh at `position`.
  void ResetLayoutAt(std::int64_t position);
  // Drops the first k characters.
  void DropFront(qsizetype k);
  // Where the text kept after appending n more bytes must start.
  qsizetype KeepFrom(const char* bytes, qsizetype n) const;
  void FinishRow(std::int64_t width);
  void Compact();

  Advances advances_{};
  std::int64_t wrapWidth_ = 0;
  qsizetype max_ = kDefaultMaxLength;

  std::string buf_;            // holds the text from absolute position bufBase_
  std::int64_t bufBase_ = 0;
  std::int64_t head_ = 0;      // absolute position of the first live character
  std::vector<std::int64_t> lines_;  // absolute line starts, live from lineHead_
  std::size_t lineHead_ = 0;
  std::vector<std::int64_t> rows_;   // absolute row starts, live from rowHead_
  std::size_t rowHead_ = 0;

  // The open last row: its width so far, and the last place it may break
  // (after a blank) with the width up to there.
  std::int64_t x_ = 0;
  std::int64_t breakPos_ = -1;
  std::int64_t xAtBreak_ = 0;
  std::int64_t maxWidth_ = 0;
};
