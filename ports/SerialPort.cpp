#include "ports/SerialPort.h"

#include <chrono>
#include <memory>

#include "os/DeviceNames.h"
#include "os/SerialDevice.h"
#include "ports/SerialLineMapping.h"

std::string SerialPortName(std::uint8_t comIndex) {
  return "COM" + std::to_string(static_cast<unsigned>(comIndex) + 1);
}

std::string SerialDevicePath(std::uint8_t comIndex) {
  return os::ResolveDeviceName(SerialPortName(comIndex),
                               "/dev/ttyS" + std::to_string(static_cast<unsigned>(comIndex)));
}

bool OpenSerialPort(ComPortHandle& handle, const SerialSettings& settings) {
  std::unique_ptr<os::SerialDevice> device = os::SerialDevice::Open(SerialDevicePath(settings.ComIndex));
  if (!device) return false;
  // Driver queue sizes and the event mask have no counterpart on Linux: the
  // tty queues are the kernel's own and nothing waits on port events.
  // The purge: nothing received before the open is ever read. (Pending
  // output is not dropped; see DiscardInput.)
  device->DiscardInput();
  // The open succeeds even when the driver refuses the line settings.
  ApplySerialSettings(device.get(), settings);
  // Whatever the handshake; failures (a pseudo-terminal has no modem lines)
  // do not fail the open.
  SetDtr(device.get(), true);
  SetRts(device.get(), true);
  // Read and write time-outs need no setting: reads never wait and
  // WriteSerial bounds every write itself.
  handle = device.release();
  return true;
}

bool ApplySerialSettings(ComPortHandle handle, const SerialSettings& settings) {
  return handle != nullptr && handle->ApplyLineSettings(LineSettingsFor(settings));
}

std::uint32_t GetModemStatus(ComPortHandle handle) {
  if (handle == nullptr) return 0;
  const auto lines = handle->ReadModemLines();
  if (!lines) {
    // Nothing is connected once the far side has gone. Otherwise a port that
    // cannot report its lines (a pseudo-terminal) shows what a three-wire
    // cable with looped-back handshake lines would.
    if (handle->HungUp()) return 0;
    return MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON;
  }
  std::uint32_t status = 0;
  if (lines->cts) status |= MS_CTS_ON;
  if (lines->dsr) status |= MS_DSR_ON;
  if (lines->ring) status |= MS_RING_ON;
  if (lines->carrier) status |= MS_RLSD_ON;
  return status;
}

bool SetDtr(ComPortHandle handle, bool raise) {
  return handle != nullptr && handle->SetOutputLine(os::SerialDevice::OutputLine::Dtr, raise);
}

bool SetRts(ComPortHandle handle, bool raise) {
  return handle != nullptr && handle->SetOutputLine(os::SerialDevice::OutputLine::Rts, raise);
}

bool CloseSerialPort(ComPortHandle handle) {
  if (handle == nullptr) return false;
  delete handle;
  return true;
}

bool WriteSerial(ComPortHandle handle, const void* data, std::int32_t count) {
  if (handle == nullptr || count < 0 || (count > 0 && data == nullptr)) return false;
  if (count == 0) return true;
  // Clearing the error state, as the receive poll also does, has nothing to
  // do on Linux: a tty reports no sticky line errors.
  const std::chrono::milliseconds timeout{100 + 10 * static_cast<std::int64_t>(count)};
  return handle->Write(data, static_cast<std::size_t>(count), timeout);
}

bool SerialBytesWaiting(ComPortHandle handle, std::uint32_t& waiting) {
  if (handle == nullptr) return false;
  // Clearing the error state: nothing to do on Linux (see WriteSerial).
  const auto count = handle->BytesWaiting();
  if (!count) return false;
  waiting = *count;
  return true;
}

std::int32_t ReadSerial(ComPortHandle handle, void* buffer, std::int32_t n) {
  if (handle == nullptr || n < 0 || (n > 0 && buffer == nullptr)) return -1;
  return static_cast<std::int32_t>(handle->Read(buffer, static_cast<std::size_t>(n)));
}

bool SerialPortHungUp(ComPortHandle handle) { return handle != nullptr && handle->HungUp(); }
