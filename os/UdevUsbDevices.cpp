/*
 * Lists the USB devices known to udev as records of a node path and two display names. A first
 * scan maps each USB device's syspath to its printer node; a second scan walks the devices, looks
 * each up in that map and falls back to its usbfs node. Strings go through Text, which turns null
 * into an empty string, so a missing attribute drops out of the joined name.
 */
#include "UdevUsbDevices.h"

#include <libudev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace os {
namespace {

// Only for references this code owns. The parents udev returns are borrowed from their child
// device and must not be put in a UdevPtr.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// udev gives the device's strings in UTF-8; the program's texts are 8-bit,
// one byte a character. Characters beyond U+00FF, and bytes that are not
// UTF-8, become '?'.
std::string Text(const char* value) {
  std::string out;
  if (!value) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(value);
  while (*p) {
    const unsigned char lead = *p++;
    // The number of continuation bytes the lead byte announces; -1 for a stray continuation byte
    // or an impossible lead, which costs one '?' and moves on by one byte.
    const int follow = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (follow < 0) {
      out += '?';
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following bytes. C3
    // A9 gives 3 << 6 | 0x29 = 0xE9, which fits one byte, while E2 82 AC gives 0x20AC and becomes
    // '?'.
    unsigned long code = follow == 0 ? lead : lead & (0x3Fu >> follow);
    int taken = 0;
    // The terminating zero is not a continuation byte, so a cut sequence stops here without
    // running past the end of the string.
    for (; taken < follow && (*p & 0xC0) == 0x80; ++taken) code = code << 6 | (*p++ & 0x3Fu);
    // A cut sequence, or an overlong zero, is no character of the name.
    const bool whole = taken == follow && code != 0;
    out += whole && code <= 0xFF ? static_cast<char>(code) : '?';
  }
  return out;
}

std::string JoinNonEmpty(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

bool IsRootHub(udev_device* device) {
  // A plugged-in device has at least the root hub above it as a usb_device parent; the root hub
  // itself has none.
  return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device") == nullptr;
}

// Printer nodes (usbmisc children named lpN) by the syspath of the USB device
// they belong to.
std::map<std::string, std::string> PrinterNodesByDevice(udev* context) {
  std::map<std::string, std::string> nodes;
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context));
  if (!enumerate) return nodes;
  udev_enumerate_add_match_subsystem(enumerate.get(), "usbmisc");
  udev_enumerate_add_match_sysname(enumerate.get(), "lp*");
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> node(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
    // A device can vanish between the scan and this call, so a null is skipped.
    if (!node) continue;
    const char* devnode = udev_device_get_devnode(node.get());
    udev_device* owner = udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_device");
    if (!devnode || !owner) continue;
    // Both strings are copied into the map, as they belong to the node, which is released at the
    // end of this pass.
    nodes.emplace(udev_device_get_syspath(owner), devnode);  // the first lp node wins
  }
  return nodes;
}

std::string UsbfsNode(udev_device* device) {
  if (const char* devnode = udev_device_get_devnode(device)) return devnode;
  const char* bus = udev_device_get_sysattr_value(device, "busnum");
  const char* address = udev_device_get_sysattr_value(device, "devnum");
  if (!bus || !address) return {};
  char path[64];
  // Bus 1 and device 12 give /dev/bus/usb/001/012; the numbers are padded to three digits.
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", std::atoi(bus), std::atoi(address));
  return path;
}

}  // namespace

std::vector<UsbDeviceRecord> ListUdevUsbDevices() {
  std::vector<UsbDeviceRecord> records;
  UdevPtr<udev> context(udev_new());
  if (!context) return records;
  const std::map<std::string, std::string> printerNodes = PrinterNodesByDevice(context.get());

  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) return records;
  udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
  // The usb subsystem also holds the interfaces of each device; this match keeps them out.
  udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device");
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device || IsRootHub(device.get())) continue;
    UsbDeviceRecord record;
    // Matches because the map's keys are the syspaths of the printer nodes' usb_device parents,
    // the same kind of entry this scan yields.
    const auto printer = printerNodes.find(udev_device_get_syspath(device.get()));
    record.path = printer != printerNodes.end() ? printer->second : UsbfsNode(device.get());
    if (record.path.empty()) continue;
    record.friendlyName = JoinNonEmpty(Text(udev_device_get_sysattr_value(device.get(), "manufacturer")),
                                       Text(udev_device_get_sysattr_value(device.get(), "product")));
    // These come from udev's properties rather than the device, so they can be present when the
    // device has no strings of its own, and the reverse.
    record.description =
        JoinNonEmpty(Text(udev_device_get_property_value(device.get(), "ID_VENDOR_FROM_DATABASE")),
                     Text(udev_device_get_property_value(device.get(), "ID_MODEL_FROM_DATABASE")));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace os
