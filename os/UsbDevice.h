// USB device I/O: one open device per path, shared by every handle of it.
//
// Linux admits one opener of a printer node (/dev/usb/lpN; a second open gets
// EBUSY), and through usbfs only the handle that claimed an interface may
// talk to it. The program still opens a device twice at once (the reader's
// handle and the device-ID query's), so a second OpenUsbDevice of a path that
// is already open shares the open device; the device closes with its last
// handle.
//
// Threads: every function may be called from any thread. One thread reads a
// handle (ReadUsbDevice) while others write to it, query it or interrupt its
// read. CloseUsbDevice waits for a read pending on the handle to return, so
// the handle is never freed under a reader.
#pragma once

#include <cstddef>
#include <string>

#include "OsError.h"

namespace os {

class UsbDevice;  // one open handle of a device path

// Opens `path`: a printer node (/dev/usb/lpN) or a usbfs node
// (/dev/bus/usb/BBB/DDD). nullptr on failure.
UsbDevice* OpenUsbDevice(const std::string& path, Error* error = nullptr);
// Wakes any read pending on the handle, waits for it to return and frees the
// handle. nullptr is allowed.
void CloseUsbDevice(UsbDevice* device);

// Wraps an open descriptor that behaves like a printer node (read, write,
// poll); the handle owns it from then on. For emulated devices.
UsbDevice* AdoptUsbDescriptor(int fd, Error* error = nullptr);

// IEEE 1284 device ID: at most `capacity` (255) bytes, the two length bytes
// first. Returns false on failure or when `timeoutMs` passes (some printers
// stall the request).
bool QueryUsbDeviceId(UsbDevice* device, unsigned char* reply, std::size_t capacity,
                      std::size_t* got, int timeoutMs, Error* error = nullptr);

enum class UsbReadOutcome {
  Data,         // `count` bytes were read (possibly 0)
  Interrupted,  // InterruptUsbRead woke the read; nothing was taken
  Failed,       // the read failed at once or the device went away
};

struct UsbReadResult {
  UsbReadOutcome outcome = UsbReadOutcome::Failed;
  std::size_t count = 0;
  Error error;
  // More bytes that have already reached the host wait for the next read,
  // which hands them out at once (the rest of a packet longer than this
  // read).
  bool more = false;
};

// Waits until the device has bytes, then reads up to `capacity` of them.
// Returns Interrupted without consuming anything when the handle's read
// interrupt is set (before or during the wait); bytes that have already
// reached the host are handed out even then.
UsbReadResult ReadUsbDevice(UsbDevice* device, unsigned char* buffer, std::size_t capacity);
// Sets the handle's read interrupt: the pending read (or the next one) returns
// Interrupted. It stays set until ResetUsbReadInterrupt.
void InterruptUsbRead(UsbDevice* device);
void ResetUsbReadInterrupt(UsbDevice* device);

// Writes the n bytes, waiting at most timeoutMs. True when the device took all
// of them; *written (if given) is what it took. A write that times out is
// cancelled without disturbing a read pending on the same device.
bool WriteUsbDevice(UsbDevice* device, const void* data, std::size_t n, int timeoutMs,
                    std::size_t* written = nullptr, Error* error = nullptr);

}  // namespace os
