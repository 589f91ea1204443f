/*
 * Converts in one pass with a single index: blanks, sign and prefix move it on, then the digit
 * loop must carry it to the end.
 */
#include "StrToInt.h"

#include <cstdint>

#include "toolkit/Exceptions.h"

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // A digit too large for the base counts as none: 'a' gives 10, refused in base 10.
  return value < base ? value : -1;
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace

int StrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches text used up before any digit, such as "", "-", "$" or "0x".
  if (i == text.size()) NotAnInteger(text);

  // The magnitude stops growing once past the range, so it cannot overflow.
  const std::int64_t limit = negative ? -std::int64_t(INT32_MIN) : std::int64_t(INT32_MAX);
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) NotAnInteger(text);
    magnitude = magnitude * base + digit;
    // The limit follows the sign: "-2147483648" passes, "2147483648" does not, and "$FFFFFFFF" is
    // refused, not read as -1.
    if (magnitude > limit) NotAnInteger(text);
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}
