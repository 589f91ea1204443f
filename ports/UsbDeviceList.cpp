// On Linux the USB device interface class is every USB device udev lists
// (root hubs left out); the class is kept but selects this one enumeration.
#include "ports/UsbDeviceList.h"

#include "os/UdevUsbDevices.h"
#include "ports/UsbDisplayName.h"

CDeviceList::CDeviceList(const DeviceInterfaceClass& interfaceClass)
    : InterfaceClass(interfaceClass) {}

int CDeviceList::Enumerate() {
  Count = 0;
  for (const os::UsbDeviceRecord& record : os::ListUdevUsbDevices()) {
    if (Count == MaxUsbDevices) break;  // the rest are left out
    DevicePaths[Count] = record.path;
    DisplayNames[Count] = UsbDisplayName(record.friendlyName, record.description, record.path);
    ++Count;
  }
  return Count;
}

std::string CDeviceList::PathAt(int index) const {
  return index >= 0 && index < Count ? DevicePaths[index] : std::string();
}

std::string CDeviceList::NameAt(int index) const {
  return index >= 0 && index < Count ? DisplayNames[index] : std::string();
}
