// The USB devices udev knows now (subsystem "usb", DEVTYPE usb_device, root
// hubs left out), in udev's enumeration order.
#pragma once

#include <string>
#include <vector>

namespace os {

struct UsbDeviceRecord {
  // The printer node (/dev/usb/lpN) when the printer driver is bound to one of
  // the device's interfaces, otherwise the device's usbfs node.
  std::string path;
  // The device's own strings: manufacturer and product joined by a blank, or
  // the one of them it has; empty when it has neither.
  std::string friendlyName;
  // udev's hardware-database names of vendor and model, joined the same way.
  std::string description;
};

// Devices without any node are left out. Empty when udev cannot be reached.
std::vector<UsbDeviceRecord> ListUdevUsbDevices();

}  // namespace os
