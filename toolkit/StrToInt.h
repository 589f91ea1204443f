// The class library's text-to-integer conversion: leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "0x" or "0X".
// The whole text must be used and the value must fit a signed 32-bit integer.
#pragma once

#include <string>

// Throws EConvertError "'<text>' is not a valid integer value" for any other
// text: the empty text, letters, trailing characters (blanks included) and
// values beyond the signed 32-bit range.
int StrToInt(const std::string& text);
