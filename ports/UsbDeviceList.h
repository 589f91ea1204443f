// CDeviceList: the USB devices present, each with the path it is opened by
// and the name shown to the user. Read only when Enumerate is called.
// Window thread only; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct DeviceInterfaceClass {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}: every USB device.
inline constexpr DeviceInterfaceClass GUID_DEVINTERFACE_USB_DEVICE{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

inline constexpr int MaxUsbDevices = 256;
inline constexpr std::size_t MaxDisplayNameLength = 255;

class CDeviceList {
 public:
  explicit CDeviceList(const DeviceInterfaceClass& interfaceClass);

  // Replaces the list by the devices present now; returns Count.
  int Enumerate();
  // Copies of the entries; the empty text outside 0 .. Count - 1.
  std::string PathAt(int index) const;
  std::string NameAt(int index) const;
  int GetCount() const { return Count; }
  const DeviceInterfaceClass& GetInterfaceClass() const { return InterfaceClass; }

 private:
  int Count = 0;
  std::array<std::string, MaxUsbDevices> DevicePaths;
  std::array<std::string, MaxUsbDevices> DisplayNames;
  DeviceInterfaceClass InterfaceClass;
};
