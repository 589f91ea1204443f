#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "UsbBackend.h"

namespace os {

UsbReadWake::UsbReadWake() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

UsbReadWake::~UsbReadWake() {
  if (eventFd_ >= 0) close(eventFd_);
}

void UsbReadWake::Signal() {
  {
    // Flag and descriptor change together, so Reset never leaves one set.
    std::lock_guard<std::mutex> lock(mutex);
    signalled_ = true;
    const std::uint64_t one = 1;
    if (eventFd_ >= 0) (void)!write(eventFd_, &one, sizeof one);
  }
  changed.notify_all();
}

void UsbReadWake::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  signalled_ = false;
  std::uint64_t count = 0;
  if (eventFd_ >= 0) (void)!read(eventFd_, &count, sizeof count);
}

bool UsbReadWake::Signalled() {
  std::lock_guard<std::mutex> lock(mutex);
  return signalled_;
}

}  // namespace os
