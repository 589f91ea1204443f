// What a receive view keeps of a block appended past its maximum length. The
// view drops whole lines from the top, or the oldest characters of a line
// that alone passes the maximum; these functions say how much of a block one
// append would drop, so that a caller can leave that part out altogether.
#pragma once

#include <cstddef>
#include <cstdint>

// How many leading characters of the block `text` (n characters) one append
// of it would drop, together with all of the view's old text; 0 when that is
// not certain. The cut lies in the block only when the block alone passes
// `max`, and then the old text goes whatever its length. A position just
// after an LF starts a line whatever else ends lines in the view; with
// `linesEndAtLfOnly` nothing else does, so a longer line is known to be cut
// exactly at the limit.
std::int64_t DroppedFromBlock(const char* text, std::int64_t n, std::int64_t max, bool linesEndAtLfOnly);

// The same for the hex dump of `count` received bytes (whose only line
// breaks are the CR LF after each 0x0A), worked out from the bytes, without
// making the dump: DroppedFromBlock(dump, length, max, true).
std::int64_t DroppedFromHexDump(const std::uint8_t* bytes, std::size_t count, std::int64_t max);
