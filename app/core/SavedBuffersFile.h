// "Save.dat": the twelve transmit buffers, the three hex rows and the three
// selections, kept from one run to the next. All integers are signed 32-bit
// little-endian:
//   0    marker, always 83
//   4    body count, always 15
//   8    current transmit buffer, 12 current hex row, 16 Send group item
//   20   128 body lengths (12 buffers, 3 hex rows, the rest 0)
//   532  the fifteen bodies back to back, bytes unchanged, no terminators
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* SavedBuffersFileName = "Save.dat";
inline constexpr std::int32_t SavedBuffersMarker = 83;
inline constexpr int SavedBodyCount = 15;
inline constexpr int SavedLengthSlots = 128;
inline constexpr std::size_t SavedBuffersHeaderSize = 20 + 4 * SavedLengthSlots;  // 532

struct SavedBuffers {
  std::int32_t currentBuffer = 0, currentHexRow = 0, sendIndex = 0;
  std::array<std::string, 12> transmitBuffers;
  std::array<std::string, 3> hexRows;
};

// The file's bytes. Every text must be shorter than 2^31 bytes.
std::string EncodeSavedBuffers(const SavedBuffers& buffers);

// Replaces all of `out` with what `data` holds:
//  - header bytes the data lacks count as zero;
//  - each text is its body's bytes up to the first zero byte; a body cut short
//    by the end of the data takes the bytes that are there;
//  - a negative length marks the data as damaged from there on: that body and
//    all after it are empty.
// Nothing outside the data is read and no text takes bytes not in it. The
// indices are returned as stored; see the Clamp helpers below.
void DecodeSavedBuffers(const std::uint8_t* data, std::size_t size, SavedBuffers& out);

// How the window takes the stored indices: a buffer index outside 0..11 and
// a hex row outside 0..2 become 0; a Send index above 3 becomes 3 (TCP/IP),
// below 0 it is -1 (no item selected).
int ClampStoredBufferIndex(std::int32_t stored);
int ClampStoredHexRowIndex(std::int32_t stored);
int ClampStoredSendIndex(std::int32_t stored);

// Loads `workFolder`/"Save.dat" (opened read-only, exclusive, never created;
// only a regular file or a link to one). Temporary files that a killed run's
// save left beside it are removed first.
// Only the header and the bytes its lengths claim are read: a tail behind the
// bodies costs nothing, however large.
// False when it cannot be opened or read into memory; `out` is then unchanged,
// so a caller that passes its current texts with the indices at 0 gets what a
// missing file means: texts as they were, first buffer, first row, Parallel.
bool LoadSavedBuffersFile(const std::string& workFolder, SavedBuffers& out);

// Replaces `workFolder`/"Save.dat" safely (os::ReplaceFileContents): a new
// file with the old one's permissions is written beside it (beside a link's
// target), flushed to the disk and renamed over it; rewritten in place when
// no file can be created there. False, with the old file untouched, when
// another opener holds "Save.dat", it is no regular file or read-only, or the
// new file cannot be written.
bool SaveSavedBuffersFile(const std::string& workFolder, const SavedBuffers& buffers);
