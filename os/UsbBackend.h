// The two ways a USB device is reached (printer node, usbfs via libusb)
// behind one small interface, and the wake-up a read waits on. Private to the
// USB device layer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "UsbDevice.h"

namespace os {

// The interrupt of one handle's reads: a flag with a condition variable (for
// reads that wait on a transfer) and an eventfd (for reads that poll).
class UsbReadWake {
 public:
  UsbReadWake();
  ~UsbReadWake();
  UsbReadWake(const UsbReadWake&) = delete;
  UsbReadWake& operator=(const UsbReadWake&) = delete;

  bool Valid() const { return eventFd_ >= 0; }
  void Signal();
  void Reset();
  bool Signalled();
  int Descriptor() const { return eventFd_; }

  // Guards `signalled_` and whatever a waiting read keeps beside it.
  std::mutex mutex;
  std::condition_variable changed;
  bool signalledLocked() const { return signalled_; }

 private:
  bool signalled_ = false;
  int eventFd_ = -1;
};

// One open device. Every member is safe to call from several threads at once.
class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Returns Interrupted at once, consuming nothing, while `wake` is
  // signalled, except for bytes that have already reached the host.
  virtual UsbReadResult Read(unsigned char* buffer, std::size_t capacity, UsbReadWake& wake) = 0;
  virtual bool Write(const unsigned char* data, std::size_t n, int timeoutMs, std::size_t* written,
                     Error* error) = 0;
  virtual bool QueryDeviceId(unsigned char* reply, std::size_t capacity, std::size_t* got,
                             int timeoutMs, Error* error) = 0;
};

std::shared_ptr<UsbBackend> OpenPrinterNode(const std::string& path, Error* error);
std::shared_ptr<UsbBackend> AdoptPrinterDescriptor(int fd);
std::shared_ptr<UsbBackend> OpenUsbfsNode(const std::string& path, Error* error);

// Whether `path` names a usbfs node (/dev/bus/usb/BBB/DDD); anything else is
// treated as a printer node.
bool IsUsbfsPath(const std::string& path, int* bus = nullptr, int* address = nullptr);

}  // namespace os
