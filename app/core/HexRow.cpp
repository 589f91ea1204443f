#include "HexRow.h"

namespace {

// Upper-cases by the C locale's rule only, so the running program's locale
// can never change what a row means.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::uint8_t HexToByte(const char* twoChars) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i) value = ((value << 4) & 0xFF) + static_cast<unsigned>(DigitValue(twoChars[i]));
  return static_cast<std::uint8_t>(value);
}

int ParseHexData(const std::string& text, std::uint8_t* buffer) {
  // c_str() supplies the terminating zero that a lone last digit pairs with.
  const char* chars = text.c_str();
  std::int64_t remaining = static_cast<std::int64_t>(text.size());
  std::size_t position = 0;
  int stored = 0;
  while (remaining > 0 && stored < HexDataSize) {
    if (IsSeparator(chars[position])) {
      ++position;
      if (--remaining == 0) break;  // a trailing separator yields nothing
    }
    buffer[stored++] = HexToByte(chars + position);
    position += 2;
    remaining -= 2;
  }
  return stored;
}
