// The receive views' formats for one block of received bytes:
//  - hex: two upper-case hex digits and a blank per byte; after the blank of
//    a line feed (0x0A) comes CR LF. No offsets and no other line breaks.
//  - text: the bytes themselves with every zero byte left out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace receive_format {

// "00" to "FF": one table lookup per byte instead of two nibble conversions.
inline constexpr std::array<std::array<char, 2>, 256> HexPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (int b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 0x0F]};
  return pairs;
}();

}  // namespace receive_format

// Replaces `hex` with the hex view's text for `count` bytes, less its first
// `skip` characters (the head that the view would drop at once), and sets
// `lineFeeds` to the number of 0x0A bytes among them. `before` is called once
// before each byte (count times, never after the last, skipped bytes
// included): the window lets its queued messages run there, so `bytes` must
// stay valid throughout.
template <class BeforeEachByte>
void FormatReceivedHex(const std::uint8_t* bytes, std::size_t count, std::string& hex, std::int64_t& lineFeeds,
                       BeforeEachByte&& before, std::size_t skip = 0) {
  // Sized exactly (three characters a byte, two more a line feed): a whole
  // log is 15 MiB, and its dump should not hold room it never fills.
  const auto feeds = static_cast<std::int64_t>(std::count(bytes, bytes + count, std::uint8_t{0x0A}));
  const std::size_t length = 3 * count + 2 * static_cast<std::size_t>(feeds);
  skip = std::min(skip, length);
  hex.assign(length - skip, '\0');
  char* h = hex.data();
  std::size_t i = 0;
  // The skipped head: only the hook runs, and the position moves on.
  for (std::size_t pos = 0; i < count; ++i) {
    const std::size_t group = bytes[i] == 0x0A ? 5 : 3;
    if (pos + group > skip) {
      // The byte whose characters straddle the cut gives only those after it.
      before();
      const auto& pair = receive_format::HexPairs[bytes[i]];
      const char chars[5] = {pair[0], pair[1], ' ', '\r', '\n'};
      for (std::size_t c = skip - pos; c < group; ++c) *h++ = chars[c];
      ++i;
      break;
    }
    before();
    pos += group;
  }
  for (; i < count; ++i) {
    before();
    const std::uint8_t b = bytes[i];
    const auto& pair = receive_format::HexPairs[b];
    *h++ = pair[0];
    *h++ = pair[1];
    *h++ = ' ';
    if (b == 0x0A) {
      *h++ = '\r';
      *h++ = '\n';
    }
  }
  lineFeeds = feeds;
}

// Replaces `text` with the text view's text for `count` bytes.
inline void FormatReceivedText(const std::uint8_t* bytes, std::size_t count, std::string& text) {
  text.clear();
  text.reserve(count - static_cast<std::size_t>(std::count(bytes, bytes + count, std::uint8_t{0})));
  // The runs between zero bytes are copied whole: a whole log goes through here.
  const std::uint8_t* end = bytes + count;
  for (const std::uint8_t* p = bytes; p < end;) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    const std::uint8_t* stop = zero ? zero : end;
    text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
    p = zero ? zero + 1 : end;
  }
}

// Both views' texts for `count` bytes; `before` as for FormatReceivedHex.
template <class BeforeEachByte>
void FormatReceived(const std::uint8_t* bytes, std::size_t count, std::string& hex, std::string& text,
                    std::int64_t& lineFeeds, BeforeEachByte&& before) {
  FormatReceivedHex(bytes, count, hex, lineFeeds, before);
  FormatReceivedText(bytes, count, text);
}

// The same without a hook.
inline void FormatReceived(const std::uint8_t* bytes, std::size_t count, std::string& hex, std::string& text,
                           std::int64_t& lineFeeds) {
  FormatReceived(bytes, count, hex, text, lineFeeds, [] {});
}
