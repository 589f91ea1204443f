// Exact line speeds through termios2 (TCGETS2/TCSETS2 with BOTHER), for
// rates that have no Bnnn constant such as 14400 and 56000. The kernel's
// <asm/termbits.h> that this needs clashes with <termios.h>, so it lives in
// its own source file and this header includes neither.
#pragma once

#include <cstdint>
#include <optional>

#include "OsError.h"

namespace os {

struct LineSpeeds {
  std::uint32_t input = 0;
  std::uint32_t output = 0;

  bool operator==(const LineSpeeds&) const = default;
};

// Sets input and output speed to `baud` bits per second, leaving every other
// field of the port's termios as it is.
Error SetExactLineSpeed(int fd, std::uint32_t baud);
// The port's speeds in bits per second, whatever way they were set.
std::optional<LineSpeeds> ReadLineSpeeds(int fd);

}  // namespace os
