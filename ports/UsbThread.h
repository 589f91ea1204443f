// UsbThread: the program's one reader of the open USB device.
//
// Threads:
//  - its own thread runs Execute(): 64-byte reads from Device into the ring;
//  - the window thread calls everything else.
// RingLock guards WritePosition, ReadPosition and UnreadCount; it is held only
// while bytes are stored or taken, never during a read, write or wait on the
// device. Suspend() returns only once the thread is parked outside RingLock.
// SetDeviceHandle is called only while the thread is suspended.
#pragma once

#include <cstdint>

namespace os {
class UsbDevice;
}

using UsbDeviceHandle = os::UsbDevice*;  // nullptr: no device

inline constexpr int UsbBlockSize = 64;
inline constexpr std::uint32_t UsbRingSize = 1024768;

enum class ThreadPriority { Lowest, Normal };

class UsbThread {
 public:
  explicit UsbThread(bool createSuspended);
  // Ends the thread (after its current read) and waits for it. The owner
  // closes the device first.
  ~UsbThread();
  UsbThread(const UsbThread&) = delete;
  UsbThread& operator=(const UsbThread&) = delete;

  void SetDeviceHandle(UsbDeviceHandle device);
  UsbDeviceHandle DeviceHandle() const;

  // Window thread: writes n bytes, waiting at most UsbWriteTimeoutMs; returns
  // n when the device took them all, else 0.
  int WriteBlock(const void* data, int n);
  // Moves up to n unread bytes into dst in arrival order; returns the count.
  int ReadBytes(void* dst, int n);
  int BytesAvailable();

  void Suspend();
  void Resume();
  void SetPriority(ThreadPriority priority);
  bool IsSuspended() const;

 private:
  struct State;
  State* state_;
};
