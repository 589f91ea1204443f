// The serial line settings: seven bytes, each the item index of one group of
// the serial setup window, stored whole as "Varnolt.dat".
#pragma once

#include <cstdint>

struct SerialSettings {
  std::uint8_t ComIndex = 0;      // 0 = COM1 ... 23 = COM24
  std::uint8_t BaudIndex = 0;     // 0..14: 300 ... 921600
  std::uint8_t DataBitIndex = 0;  // 0 = 7, 1 = 8
  std::uint8_t ParityIndex = 0;   // 0 None, 1 Odd, 2 Even
  std::uint8_t StopBitIndex = 0;  // 0 = 1, 1 = 1.5, 2 = 2
  std::uint8_t HardHsIndex = 0;   // 0 None, 1 RTS, 2 RTS/CTS
  std::uint8_t SoftHsIndex = 0;   // 0 None, 1 Xon/Xoff

  bool operator==(const SerialSettings&) const = default;
};
static_assert(sizeof(SerialSettings) == 7, "SerialSettings is stored byte for byte");

// Highest valid value of each field.
inline constexpr std::uint8_t MaxComIndex = 23;
inline constexpr std::uint8_t MaxBaudIndex = 14;
inline constexpr std::uint8_t MaxDataBitIndex = 1;
inline constexpr std::uint8_t MaxParityIndex = 2;
inline constexpr std::uint8_t MaxStopBitIndex = 2;
inline constexpr std::uint8_t MaxHardHsIndex = 2;
inline constexpr std::uint8_t MaxSoftHsIndex = 1;

// COM1, 9600, 8 data bits, no parity, 1 stop bit, RTS, no software handshake.
inline constexpr SerialSettings DefaultSerialSettings{0, 5, 1, 0, 0, 1, 0};
