// A serial line's settings in the OS layer's terms: what the termios record
// and the write path of SerialDevice need, nothing of the program's own
// setting indices.
#pragma once

#include <cstdint>

namespace os {

enum class Parity { None, Odd, Even };
// Linux termios knows one and two stop bits only; OneAndHalf is refused.
enum class StopBits { One, OneAndHalf, Two };

struct SerialLineSettings {
  std::uint32_t baud = 9600;
  int dataBits = 8;  // 7 or 8
  Parity parity = Parity::None;  // Odd and Even also switch parity checking on
  StopBits stopBits = StopBits::One;
  // The driver's RTS/CTS handshake (CRTSCTS): it drives RTS and holds output
  // while CTS is low.
  bool rtsCtsHandshake = false;
  // Output waits while the line is low. Linux has no DSR output flow control
  // and not every driver honours CRTSCTS, so SerialDevice::Write checks these
  // lines itself before each write.
  bool outputWaitsForCts = false;
  bool outputWaitsForDsr = false;
  // XON/XOFF flow control both ways (IXON | IXOFF).
  bool xonXoff = false;

  bool operator==(const SerialLineSettings&) const = default;
};

}  // namespace os
