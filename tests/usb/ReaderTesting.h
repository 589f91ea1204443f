// Helpers for tests that run a UsbThread on an (emulated) device.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

#include "os/UsbDevice.h"
#include "ports/UsbThread.h"

// Collects exactly `count` bytes from the reader, or fewer after `timeoutMs`.
inline QByteArray Take(UsbThread& reader, int count, int timeoutMs = 5000) {
  QByteArray out;
  QDeadlineTimer deadline(timeoutMs);
  QByteArray chunk(8192, '\0');
  while (out.size() < count && !deadline.hasExpired()) {
    const int n = reader.ReadBytes(chunk.data(), std::min<int>(chunk.size(), count - out.size()));
    if (n > 0)
      out.append(chunk.constData(), n);
    else
      QThread::msleep(1);
  }
  return out;
}

inline bool WaitForAvailable(UsbThread& reader, int count, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (reader.BytesAvailable() < count && !deadline.hasExpired()) QThread::msleep(1);
  return reader.BytesAvailable() >= count;
}

// A reader running on an open device, as the window runs it: the device is
// handed over while suspended, at the lowest priority. At the end the reader
// is suspended and then the device closed (when `closeDevice`).
class RunningReader {
 public:
  explicit RunningReader(os::UsbDevice* device, bool closeDevice = true)
      : device_(device), closeDevice_(closeDevice) {
    reader.SetDeviceHandle(device);
    reader.SetPriority(ThreadPriority::Lowest);
    reader.Resume();
  }
  ~RunningReader() {
    reader.Suspend();
    if (closeDevice_) os::CloseUsbDevice(device_);
    reader.SetDeviceHandle(nullptr);
  }
  RunningReader(const RunningReader&) = delete;
  RunningReader& operator=(const RunningReader&) = delete;

  UsbThread reader{true};

 private:
  os::UsbDevice* device_;
  bool closeDevice_;
};
