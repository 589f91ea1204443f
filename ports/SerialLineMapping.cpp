#include "ports/SerialLineMapping.h"

#include <array>

namespace {
constexpr std::array<std::uint32_t, 15> kBaudRates{300,   600,   1200,  2400,   4800,
                                                   9600,  14400, 19200, 38400,  56000,
                                                   57600, 115200, 230400, 460800, 921600};
constexpr std::uint32_t kFallbackBaudRate = 9600;
}  // namespace

std::uint32_t BaudRateFor(std::uint8_t baudIndex) {
  return baudIndex < kBaudRates.size() ? kBaudRates[baudIndex] : kFallbackBaudRate;
}

os::SerialLineSettings LineSettingsFor(const SerialSettings& settings) {
  os::SerialLineSettings line;
  line.baud = BaudRateFor(settings.BaudIndex);
  line.dataBits = settings.DataBitIndex == 0 ? 7 : 8;

  switch (settings.ParityIndex) {
    case 1: line.parity = os::Parity::Odd; break;
    case 2: line.parity = os::Parity::Even; break;
    default: line.parity = os::Parity::None; break;
  }

  switch (settings.StopBitIndex) {
    case 1: line.stopBits = os::StopBits::OneAndHalf; break;
    case 2: line.stopBits = os::StopBits::Two; break;
    default: line.stopBits = os::StopBits::One; break;
  }

  // "None": no output flow control. "RTS": RTS and DTR simply stay raised
  // and output waits for CTS and DSR. "RTS/CTS" and above: the driver's
  // RTS/CTS handshake, and output also waits for DSR. Linux has no DTR
  // handshake, so DTR stays raised there as well. The CTS wait is checked
  // under "RTS/CTS" too, for drivers that ignore CRTSCTS.
  if (settings.HardHsIndex != 0) {
    line.outputWaitsForCts = true;
    line.outputWaitsForDsr = true;
    line.rtsCtsHandshake = settings.HardHsIndex >= 2;
  }

  line.xonXoff = settings.SoftHsIndex == 1;
  return line;
}
