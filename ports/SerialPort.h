// The serial port functions: open and configure a port from a SerialSettings
// record, read its modem lines, raise or drop DTR and RTS, write, close.
// They keep no state and report failure only through their results; the
// caller owns the handle. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ports/SerialSettings.h"

namespace os {
class SerialDevice;
}

// The open port, as the OS layer's object; nullptr names no port.
using ComPortHandle = os::SerialDevice*;

// Modem-status bits as GetModemStatus reports them.
inline constexpr std::uint32_t MS_CTS_ON = 0x0010;
inline constexpr std::uint32_t MS_DSR_ON = 0x0020;
inline constexpr std::uint32_t MS_RING_ON = 0x0040;
inline constexpr std::uint32_t MS_RLSD_ON = 0x0080;

// "COM" + (index + 1): "COM1" ... "COM24".
std::string SerialPortName(std::uint8_t comIndex);
// The device that port name opens: the device-name folder's entry of that
// name when there is one, otherwise /dev/ttyS<comIndex>.
std::string SerialDevicePath(std::uint8_t comIndex);

// Opens the port of settings.ComIndex exclusively, purges it, applies the
// line settings, raises DTR and RTS and sets reads to return at once. Only on
// true is the handle stored in `handle`.
bool OpenSerialPort(ComPortHandle& handle, const SerialSettings& settings);
// Applies the six line settings; false when the driver refuses them (the
// port then keeps its previous line settings).
bool ApplySerialSettings(ComPortHandle handle, const SerialSettings& settings);
// A port whose far side has gone reports no line raised.
std::uint32_t GetModemStatus(ComPortHandle handle);
bool SetDtr(ComPortHandle handle, bool raise);
bool SetRts(ComPortHandle handle, bool raise);
// Closes the handle and frees it; DTR and RTS stay as they are.
bool CloseSerialPort(ComPortHandle handle);
// True only when all `count` bytes were written within 100 + 10 x count ms.
bool WriteSerial(ComPortHandle handle, const void* data, std::int32_t count);

// For the receive poll: clears the port's error state and gives the number of
// bytes waiting in its input queue; false when that cannot be read.
bool SerialBytesWaiting(ComPortHandle handle, std::uint32_t& waiting);
// Reads up to n waiting bytes without waiting; the bytes read, 0 when none, -1 on error.
std::int32_t ReadSerial(ComPortHandle handle, void* buffer, std::int32_t n);
// True once the port's far side has gone (hung up, unplugged): the port
// cannot work again until it is closed and opened anew.
bool SerialPortHungUp(ComPortHandle handle);
