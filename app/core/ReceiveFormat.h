// The receive views' formats for one block of received bytes:
//  - hex: two upper-case hex digits and a blank per byte; after the blank of
//    a line feed (0x0A) comes CR LF. No offsets and no other line breaks.
//  - text: the bytes themselves with every zero byte left out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// Replaces `hex` and `text` with the two views' text for `count` bytes and
// sets `lineFeeds` to the number of 0x0A bytes among them. `before` is called
// once before each byte (count times, never after the last): the window lets
// its queued messages run there, so `bytes` must stay valid throughout.
template <class BeforeEachByte>
void FormatReceived(const std::uint8_t* bytes, std::size_t count, std::string& hex, std::string& text,
                    std::int64_t& lineFeeds, BeforeEachByte&& before) {
  // At most five characters a byte (a line feed's three plus CR LF).
  hex.assign(5 * count, '\0');
  text.assign(count, '\0');
  char* h = hex.data();
  char* t = text.data();
  std::int64_t feeds = 0;
  for (std::size_t i = 0; i < count; ++i) {
    before();
    const std::uint8_t b = bytes[i];
    if (b != 0) *t++ = static_cast<char>(b);
    const auto& pair = receive_format::HexPairs[b];
    *h++ = pair[0];
    *h++ = pair[1];
    *h++ = ' ';
    if (b == 0x0A) {
      *h++ = '\r';
      *h++ = '\n';
      ++feeds;
    }
  }
  hex.resize(static_cast<std::size_t>(h - hex.data()));
  text.resize(static_cast<std::size_t>(t - text.data()));
  lineFeeds = feeds;
}

// The same without a hook.
inline void FormatReceived(const std::uint8_t* bytes, std::size_t count, std::string& hex, std::string& text,
                           std::int64_t& lineFeeds) {
  FormatReceived(bytes, count, hex, text, lineFeeds, [] {});
}
