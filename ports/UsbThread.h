// UsbThread: the program's one reader of the open USB device.
//
// Threads:
//  - its own thread runs Execute(): 64-byte reads from Device into the ring;
//  - the window thread calls everything else (constructor and destructor
//    included).
// Locks:
//  - RingLock guards WritePosition, ReadPosition and UnreadCount; it is held
//    only while bytes are stored, taken or counted, never during a read, write
//    or wait on the device, and no other lock is taken while it is held.
//  - ControlLock guards Device and the Terminated, SuspendRequested, Parked
//    and Ended flags; ControlChanged announces changes of them and of the
//    ring's free room.
// What may block:
//  - Suspend() wakes a pending read and returns only once the thread is parked
//    outside both locks; from then on it starts no read and takes no bytes
//    until Resume(). Bytes that a read took before it noticed the suspension
//    are stored before Suspend() returns, and so is the rest of a packet that
//    has reached the host (while the ring has room); a read that was woken
//    took nothing.
//  - WriteBlock() blocks the caller for at most its write time-out
//    (UsbWriteTimeoutMs unless a test shortens it); a write that times out
//    leaves the thread's pending read alone.
//  - The destructor wakes the thread and waits for it to end.
// SetDeviceHandle is called only while the thread is suspended; the device
// is closed (os::CloseUsbDevice) only then too.
// When the ring has no room for a whole read, the thread holds back its next
// read until ReadBytes makes room: no byte is dropped or overwritten.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace os {
class UsbDevice;
}

using UsbDeviceHandle = os::UsbDevice*;  // nullptr: no device

inline constexpr int UsbBlockSize = 64;
inline constexpr std::uint32_t UsbRingSize = 1024768;
// A busy printer may hold a block for seconds before it takes it.
inline constexpr int UsbWriteTimeoutMs = 5000;
// A read that fails at once is retried after this pause, so that a dead
// device does not keep a core busy.
inline constexpr int UsbFailedReadPauseMs = 5;

enum class ThreadPriority { Lowest, Normal };

class UsbThread {
 public:
  explicit UsbThread(bool createSuspended);
  // Ends the thread (after its current read, which it wakes) and waits for
  // it. The owner closes the device first.
  ~UsbThread();
  UsbThread(const UsbThread&) = delete;
  UsbThread& operator=(const UsbThread&) = delete;

  void SetDeviceHandle(UsbDeviceHandle device);
  UsbDeviceHandle DeviceHandle() const;

  // Window thread: writes n bytes, waiting at most the write time-out;
  // returns n when the device took them all, else 0 (also for n <= 0).
  int WriteBlock(const void* data, int n);
  // The write time-out, UsbWriteTimeoutMs from the start; tests shorten it
  // so as not to wait out the real one.
  void SetWriteTimeoutMs(int ms) { WriteTimeoutMs = ms; }
  // Moves up to n unread bytes into dst in arrival order; returns the count.
  // Nothing beyond the bytes moved is written to dst.
  int ReadBytes(void* dst, int n);
  int BytesAvailable();

  // Suspending a suspended thread, resuming a running one, and either on a
  // thread that has ended change nothing.
  void Suspend();
  void Resume();
  // Lowest: the idle scheduling class. Failures are ignored.
  void SetPriority(ThreadPriority priority);
  bool IsSuspended() const;

 private:
  void Execute();
  // Parks while suspended and holds back while the ring is full; returns the
  // device to read, or false when the thread is to end.
  // more: the last read left bytes that the device layer hands out at once.
  bool WaitForNextRead(UsbDeviceHandle* device, bool more);
  void PauseAfterFailedRead();
  void Store(const unsigned char* bytes, std::uint32_t n);
  std::uint32_t FreeRoom();

  int WriteTimeoutMs = UsbWriteTimeoutMs;  // window thread only
  std::unique_ptr<unsigned char[]> Ring;  // UsbRingSize bytes
  std::mutex RingLock;
  std::uint32_t WritePosition = 0;
  std::uint32_t ReadPosition = 0;
  std::uint32_t UnreadCount = 0;

  mutable std::mutex ControlLock;
  std::condition_variable ControlChanged;
  UsbDeviceHandle Device = nullptr;
  bool Terminated = false;
  bool SuspendRequested = false;
  bool Parked = false;
  bool Ended = false;

  std::thread Thread;  // last: starts once everything above exists
};
