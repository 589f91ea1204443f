// The emulated usbfs device opened through the USB device layer, with a
// reader running on it as the window runs one when a test asks for it. Set
// up the emulator (usb) before Open; everything is closed at the end.
#pragma once

#include "usb/UsbfsEmulator.h"  // first: GLib before Qt

#include <memory>
#include <string>

#include "os/UsbDevice.h"
#include "usb/ReaderTesting.h"

class UsbfsFixture {
 public:
  explicit UsbfsFixture(UsbfsEmulator::Endpoints endpoints = UsbfsEmulator::Endpoints::OutAndIn,
                        int packetSize = 64)
      : usb(endpoints, packetSize) {}
  ~UsbfsFixture() { Close(); }
  UsbfsFixture(const UsbfsFixture&) = delete;
  UsbfsFixture& operator=(const UsbfsFixture&) = delete;

  // False when the emulator is not running or the device does not open;
  // why() then says why.
  bool Open() {
    if (!usb.isValid()) {
      why_ = "the usbfs emulator needs umockdev's preload library";
      return false;
    }
    device = os::OpenUsbDevice(UsbfsEmulator::kNode, &error);
    if (!device) why_ = "open failed: " + error.Message();
    return device != nullptr;
  }
  const char* why() const { return why_.c_str(); }
  bool OpenAndRead() {
    if (!Open()) return false;
    running_ = std::make_unique<RunningReader>(device);
    return true;
  }
  UsbThread& reader() { return running_->reader; }

  // Stops the reader and closes the device.
  void Close() {
    if (running_) running_.reset();  // closes the device
    else os::CloseUsbDevice(device);
    device = nullptr;
  }

  UsbfsEmulator usb;
  os::UsbDevice* device = nullptr;
  os::Error error;

 private:
  std::unique_ptr<RunningReader> running_;
  std::string why_;
};
