#include "ports/UsbThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "os/UsbDevice.h"

UsbThread::UsbThread(bool createSuspended)
    : Ring(new unsigned char[UsbRingSize]), SuspendRequested(createSuspended) {
  try {
    Thread = std::thread([this] { Execute(); });
  } catch (const std::system_error&) {
    Ended = true;  // no thread: nothing is read, and the object stays usable
  }
}

UsbThread::~UsbThread() {
  {
    std::lock_guard<std::mutex> lock(ControlLock);
    Terminated = true;
    SuspendRequested = false;
    if (Device) os::InterruptUsbRead(Device);
  }
  ControlChanged.notify_all();
  if (Thread.joinable()) Thread.join();
}

void UsbThread::SetDeviceHandle(UsbDeviceHandle device) {
  std::lock_guard<std::mutex> lock(ControlLock);
  Device = device;
}

UsbDeviceHandle UsbThread::DeviceHandle() const {
  std::lock_guard<std::mutex> lock(ControlLock);
  return Device;
}

void UsbThread::Execute() {
  unsigned char block[UsbBlockSize];
  UsbDeviceHandle device = nullptr;
  bool more = false;
  while (WaitForNextRead(&device, more)) {
    more = false;
    if (!device) {
      PauseAfterFailedRead();
      continue;
    }
    const os::UsbReadResult result = os::ReadUsbDevice(device, block, sizeof block);
    // Bytes a read took are stored even when a suspension came in meanwhile:
    // Suspend() has not returned yet, and they are the device's next bytes.
    if (result.outcome == os::UsbReadOutcome::Data && result.count > 0) {
      Store(block, static_cast<std::uint32_t>(result.count));
      more = result.more;
    } else if (result.outcome != os::UsbReadOutcome::Interrupted) {
      PauseAfterFailedRead();
    }
  }
  std::lock_guard<std::mutex> lock(ControlLock);
  Ended = true;
  ControlChanged.notify_all();
}

bool UsbThread::WaitForNextRead(UsbDeviceHandle* device, bool more) {
  std::unique_lock<std::mutex> lock(ControlLock);
  for (;;) {
    if (Terminated) return false;
    const bool room = FreeRoom() >= static_cast<std::uint32_t>(UsbBlockSize);
    // The rest of a packet that has reached the host is stored before the
    // thread parks, as far as the ring has room: the device may be closed
    // while the thread is parked, and the rest would go with it.
    if (more && room) break;
    if (SuspendRequested) {
      Parked = true;
      ControlChanged.notify_all();
      ControlChanged.wait(lock, [this] { return !SuspendRequested || Terminated; });
      Parked = false;
      more = false;
      continue;
    }
    // Hold back until a whole read fits; ReadBytes announces new room.
    if (!room) {
      ControlChanged.wait(lock);
      continue;
    }
    break;
  }
  *device = Device;
  // Not suspended now, so an interrupt still set belongs to a suspension that
  // is over; a later Suspend sets it again under this lock. A suspension
  // under way keeps it, and a read of the rest hands out only what the host
  // has already.
  if (Device && !SuspendRequested) os::ResetUsbReadInterrupt(Device);
  return true;
}

void UsbThread::PauseAfterFailedRead() {
  std::unique_lock<std::mutex> lock(ControlLock);
  ControlChanged.wait_for(lock, std::chrono::milliseconds(UsbFailedReadPauseMs),
                          [this] { return SuspendRequested || Terminated; });
}

std::uint32_t UsbThread::FreeRoom() {
  std::lock_guard<std::mutex> lock(RingLock);
  return UsbRingSize - UnreadCount;
}

void UsbThread::Store(const unsigned char* bytes, std::uint32_t n) {
  std::lock_guard<std::mutex> lock(RingLock);
  // WaitForNextRead made room for a whole read, and only this thread adds.
  n = std::min(n, UsbRingSize - UnreadCount);
  const std::uint32_t first = std::min(n, UsbRingSize - WritePosition);
  std::memcpy(&Ring[WritePosition], bytes, first);
  std::memcpy(&Ring[0], bytes + first, n - first);
  WritePosition = (WritePosition + n) % UsbRingSize;
  UnreadCount += n;
}

int UsbThread::ReadBytes(void* dst, int n) {
  if (!dst || n <= 0) return 0;
  std::uint32_t moved = 0;
  {
    std::lock_guard<std::mutex> lock(RingLock);
    moved = std::min(static_cast<std::uint32_t>(n), UnreadCount);
    const std::uint32_t first = std::min(moved, UsbRingSize - ReadPosition);
    auto* out = static_cast<unsigned char*>(dst);
    std::memcpy(out, &Ring[ReadPosition], first);
    std::memcpy(out + first, &Ring[0], moved - first);
    ReadPosition = (ReadPosition + moved) % UsbRingSize;
    UnreadCount -= moved;
  }
  if (moved > 0) {
    std::lock_guard<std::mutex> lock(ControlLock);
    ControlChanged.notify_all();  // a thread holding back may read again
  }
  return static_cast<int>(moved);
}

int UsbThread::BytesAvailable() {
  std::lock_guard<std::mutex> lock(RingLock);
  return static_cast<int>(UnreadCount);
}

int UsbThread::WriteBlock(const void* data, int n) {
  if (!data || n <= 0) return 0;
  const UsbDeviceHandle device = DeviceHandle();
  if (!device) return 0;
  return os::WriteUsbDevice(device, data, static_cast<std::size_t>(n), WriteTimeoutMs) ? n : 0;
}

void UsbThread::Suspend() {
  std::unique_lock<std::mutex> lock(ControlLock);
  if (Ended || SuspendRequested) return;
  SuspendRequested = true;
  if (Device) os::InterruptUsbRead(Device);
  ControlChanged.notify_all();
  ControlChanged.wait(lock, [this] { return Parked || Ended; });
}

void UsbThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(ControlLock);
    if (Ended || !SuspendRequested) return;
    SuspendRequested = false;
  }
  ControlChanged.notify_all();
}

void UsbThread::SetPriority(ThreadPriority priority) {
  sched_param param{};
  param.sched_priority = 0;
  const int policy = priority == ThreadPriority::Lowest ? SCHED_IDLE : SCHED_OTHER;
  if (!Thread.joinable()) return;
  (void)pthread_setschedparam(Thread.native_handle(), policy, &param);
}

bool UsbThread::IsSuspended() const {
  std::lock_guard<std::mutex> lock(ControlLock);
  return SuspendRequested;
}
