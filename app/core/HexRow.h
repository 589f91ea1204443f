// The hex row parser behind "Send Hex Data": pairs of hexadecimal digits with
// at most one blank or tab before each pair. Every text parses to some bytes;
// characters that are no hex digit count as a 0 digit where they stand.
#pragma once

#include <cstdint>
#include <string>

// Size of the buffer a parsed row goes into; the parser never stores more.
inline constexpr int HexDataSize = 512;

// Converts two characters to one byte, first one the high nibble. The second
// may be the text's terminating zero. Digits 0-9, A-F and a-f count; any
// other character is a 0 digit.
std::uint8_t HexToByte(const char* twoChars);

// Parses `text` into `buffer` (HexDataSize bytes) and returns the number of
// bytes stored. A row that would give more than HexDataSize bytes (only a
// loaded "Save.dat" can hold one) keeps its first HexDataSize bytes; the rest
// is dropped.
int ParseHexData(const std::string& text, std::uint8_t* buffer);
