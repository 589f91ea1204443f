#include "app/core/ViewTrim.h"

#include <algorithm>
#include <cstring>

std::int64_t DroppedFromBlock(const char* text, std::int64_t n, std::int64_t max, bool linesEndAtLfOnly) {
  const std::int64_t cut = n - max;  // the fewest characters of the block to drop
  if (cut <= 0) return 0;
  std::int64_t lineStart = -1;  // of the line that holds the cut, when it starts in the block
  for (std::int64_t i = cut; i > 0; --i) {
    if (text[i - 1] == '\n') {
      lineStart = i;
      break;
    }
  }
  if (!linesEndAtLfOnly || lineStart == cut) return std::max<std::int64_t>(lineStart, 0);
  const void* lf = std::memchr(text + cut, '\n', static_cast<std::size_t>(n - cut));
  const std::int64_t next = lf ? static_cast<const char*>(lf) - text + 1 : n;
  // A line that starts before the block is longer still than its part here.
  if (next - std::max<std::int64_t>(lineStart, 0) > max) return cut;
  return std::max<std::int64_t>(lineStart, 0);
}

std::int64_t DroppedFromHexDump(const std::uint8_t* bytes, std::size_t count, std::int64_t max) {
  // A byte takes three characters ("41 "), a line feed five ("0A \r\n"): the
  // dump's LF is the fifth character of a line feed's group, and its line
  // ends right after it.
  const auto feeds = static_cast<std::int64_t>(std::count(bytes, bytes + count, std::uint8_t{0x0A}));
  const std::int64_t length = 3 * static_cast<std::int64_t>(count) + 2 * feeds;
  const std::int64_t cut = length - max;
  if (cut <= 0) return 0;
  std::int64_t lineStart = -1;  // the last line start at or before the cut
  std::int64_t next = length;   // the end of the line that holds the cut
  std::int64_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0x0A) {
      const std::int64_t end = pos + 5;
      if (end <= cut) {
        lineStart = end;
      } else {
        next = end;
        break;
      }
      pos = end;
    } else {
      pos += 3;
    }
  }
  if (lineStart == cut) return cut;
  if (next - std::max<std::int64_t>(lineStart, 0) > max) return cut;
  return std::max<std::int64_t>(lineStart, 0);
}
