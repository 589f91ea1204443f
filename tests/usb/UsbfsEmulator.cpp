/*
 * Plays a USB printer for code that talks to usbfs: a umockdev testbed supplies the sysfs entries
 * and the device node, and ioctls on that node arrive in Handle. Submitted URBs wait in urbs_
 * until they are done and reaped. Writes and control requests are normally finished on submission,
 * whereas bulk reads are filled from the queued reply packets when the client reaps. Tests steer
 * and inspect the device through the public setters and getters, which share one mutex with the
 * ioctl handler.
 */
#include "usb/UsbfsEmulator.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Device, configuration, interface (printer class, bidirectional) and its
// bulk endpoints, as sysfs's "descriptors" attribute holds them.
std::vector<unsigned char> Descriptors(UsbfsEmulator::Endpoints endpoints, int packetSize) {
  using Endpoints = UsbfsEmulator::Endpoints;
  // The packet size is stored low byte first: 512 is 0x0200, so low is 0x00 and high is 0x02.
  const auto low = static_cast<unsigned char>(packetSize & 0xFF);
  const auto high = static_cast<unsigned char>(packetSize >> 8);
  const std::vector<unsigned char> out = {0x07, 0x05, 0x01, 0x02, low, high, 0x00};
  const std::vector<unsigned char> in = {0x07, 0x05, 0x81, 0x02, low, high, 0x00};
  std::vector<unsigned char> endpointBytes;
  if (endpoints != Endpoints::InOnly) endpointBytes.insert(endpointBytes.end(), out.begin(), out.end());
  if (endpoints != Endpoints::OutOnly) endpointBytes.insert(endpointBytes.end(), in.begin(), in.end());
  // Each endpoint entry is 7 bytes long, so the size gives the count.
  const auto count = static_cast<unsigned char>(endpointBytes.size() / 7);
  // The total covers the configuration (9), the interface (9) and the endpoints: 32 bytes with two
  // endpoints, 25 with one. The device part in front is not counted, and the total must change
  // with any entry added here.
  const auto total = static_cast<unsigned char>(9 + 9 + endpointBytes.size());
  std::vector<unsigned char> bytes = {
      0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x0A, 0x12, 0x05, 0x00, 0x00, 0x01,
      0x01, 0x02, 0x00, 0x01,                                 // device
      0x09, 0x02, total, 0x00, 0x01, 0x01, 0x00, 0x80, 0xFA,  // configuration 1
      0x09, 0x04, 0x00, 0x00, count, 0x07, 0x01, 0x02, 0x00,  // interface 0
  };
  bytes.insert(bytes.end(), endpointBytes.begin(), endpointBytes.end());
  // Replaces everything built above. The total is 9 + 2 * 23 = 55, as each interface takes 9 bytes
  // plus two endpoints of 7; packetSize has no effect on these bytes.
  if (endpoints == Endpoints::StorageThenPrinter) {
    // Storage first, the printer as interface 1.
    bytes = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x0A, 0x12, 0x05, 0x00, 0x00, 0x01,
             0x01, 0x02, 0x00, 0x01,                               // device
             0x09, 0x02, 9 + 2 * 23, 0x00, 0x02, 0x01, 0x00, 0x80, 0xFA,  // configuration 1
             0x09, 0x04, 0x00, 0x00, 0x02, 0x08, 0x06, 0x50, 0x00,  // interface 0: storage
             0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00, 0x07, 0x05, 0x82, 0x02, 0x40, 0x00, 0x00,
             0x09, 0x04, 0x01, 0x00, 0x02, 0x07, 0x01, 0x02, 0x00,  // interface 1: printer
             0x07, 0x05, 0x01, 0x02, 0x40, 0x00, 0x00, 0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00};
  }
  return bytes;
}

// Two lower-case digits per byte, high half first and without separators: 0x0A becomes "0a".
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

std::string Description(UsbfsEmulator::Endpoints endpoints, int packetSize) {
  // The printer's path extends the hub's, so the hub is described first as its parent.
  const std::string hub = "/devices/pci0000:00/0000:00:14.0/usb1";
  return "P: " + hub +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/001\n"
         "A: busnum=1\nA: devnum=1\nA: bDeviceClass=09\n\n"
         "P: " + hub + "/1-1\nN: bus/usb/001/002\n"
         "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/002\n"
         "A: busnum=1\nA: devnum=2\nA: speed=480\nA: bConfigurationValue=1\\n\n"
         "A: idVendor=120a\nA: idProduct=0005\nA: manufacturer=Varnolt\nA: product=Bulk Printer\n"
         "H: descriptors=" + Hex(Descriptors(endpoints, packetSize)) + "\n\n";
}

}  // namespace

UsbfsEmulator::UsbfsEmulator(Endpoints endpoints, int packetSize)
    : testbed_(umockdev_testbed_new()), packetSize_(packetSize) {
  GError* error = nullptr;
  // A failure here only logs a warning and returns, leaving the emulator without an ioctl handler.
  if (!umockdev_testbed_add_from_string(testbed_, Description(endpoints, packetSize).c_str(), &error)) {
    qWarning("umockdev: %s", error ? error->message : "cannot add the device");
    g_clear_error(&error);
    return;
  }
  handler_ = umockdev_ioctl_base_new();
  // The signal keeps a bare pointer to this object, so the emulator must stay at its address while
  // the handler is attached.
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
  if (!umockdev_testbed_attach_ioctl(testbed_, kNode, handler_, &error)) {
    qWarning("umockdev: %s", error ? error->message : "cannot attach");
    g_clear_error(&error);
    // Clearing the pointer tells the destructor that there is nothing to detach.
    g_clear_object(&handler_);
  }
}

UsbfsEmulator::~UsbfsEmulator() {
  // Detaching comes before the URBs are released, because Handle works on them.
  if (handler_) {
    umockdev_testbed_detach_ioctl(testbed_, kNode, nullptr);
    g_object_unref(handler_);
  }
  // URBs that were never reaped still hold their two references.
  for (Urb& urb : urbs_) {
    g_clear_object(&urb.buffer);
    g_clear_object(&urb.urb);
  }
  g_object_unref(testbed_);
}

// GObject needs a plain function, so the emulator travels as user data and the call is passed on
// to the member.
gboolean UsbfsEmulator::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<UsbfsEmulator*>(self)->Handle(client);
}

bool UsbfsEmulator::Handle(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // Held for the whole request. Submit, Reap and the functions they call run under this lock and
  // must not take it again, since std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  // Copies the unsigned int that the ioctl argument points to; the resolved data is a reference of
  // its own and has to be released.
  const auto uintArg = [&](unsigned int* value) {
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
    if (!data) return false;
    std::memcpy(value, data->data, sizeof *value);
    g_object_unref(data);
    return true;
  };
  unsigned int value = 0;
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(__u32), nullptr);
      // With these capabilities a client need not split a large bulk transfer into small URBs.
      const __u32 caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
      std::memcpy(data->data, &caps, sizeof caps);
      g_object_unref(data);
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
      uintArg(&value);
      (request == USBDEVFS_CLAIMINTERFACE ? claimed_ : released_).append(static_cast<int>(value));
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    case USBDEVFS_DISCONNECT_CLAIM: {
      // Claim, detaching a kernel driver first: there is none here.
      UMockdevIoctlData* data =
          umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_disconnect_claim), nullptr);
      claimed_.append(static_cast<int>(reinterpret_cast<usbdevfs_disconnect_claim*>(data->data)->interface));
      g_object_unref(data);
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_IOCTL:  // driver connect/disconnect: no driver is bound
    case USBDEVFS_GETDRIVER:
      umockdev_ioctl_client_complete(client, -1, ENODATA);
      return true;
    case USBDEVFS_CLEAR_HALT:
      ++clearHalts_;
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    case USBDEVFS_SUBMITURB:
      Submit(client);
      return true;
    // Both forms are answered at once, with EAGAIN when nothing is done. Waiting here would keep
    // mutex_ locked and shut out the sendReply() that could end the wait.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      Reap(client);
      return true;
    case USBDEVFS_DISCARDURB: {
      // The argument is itself the client's URB address, not a pointer to one, and is matched with
      // the address noted in Submit.
      unsigned long address = 0;
      std::memcpy(&address, arg->data, sizeof address);
      for (Urb& urb : urbs_) {
        // A URB that is already done cannot be discarded and gets EINVAL. A discarded one stays in
        // the list with -ENOENT until it is reaped.
        if (urb.address == address && !urb.done) {
          ++discards_;
          Finish(urb, -ENOENT, 0);
          umockdev_ioctl_client_complete(client, 0, 0);
          return true;
        }
      }
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return true;
    }
    default:
      qWarning("usbfs emulator: unhandled ioctl 0x%lx", request);
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return true;
  }
}

// Takes in one URB and settles it at once if it can. The ioctl succeeds even when the transfer
// fails, because the transfer's result travels in the URB and is seen on reaping.
void UsbfsEmulator::Submit(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  Urb urb;
  urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (!urb.urb) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  urb.address = urb.urb->client_addr;
  auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
  urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                           static_cast<gsize>(fields->buffer_length), nullptr);
  fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
  // Copies the raw pointers, so the list entry now owns both references and the local urb must not
  // release them.
  urbs_.push_back(urb);
  Urb& added = urbs_.back();
  if (fields->type == USBDEVFS_URB_TYPE_CONTROL) {
    // A control buffer starts with the 8 setup bytes; reply data goes behind them.
    lastSetup_ = QByteArray(reinterpret_cast<const char*>(added.buffer->data), 8);
    const auto* setup = reinterpret_cast<const unsigned char*>(added.buffer->data);
    // The wanted length is stored low byte first: 0x00, 0x04 means 1024.
    const int wanted = setup[6] | (setup[7] << 8);
    const bool deviceId = setup[0] == 0xA1 && setup[1] == 0 && !deviceId_.isEmpty();
    if (deviceId) {
      // The reply is cut to what was asked for, and the reported length leaves out the 8 setup
      // bytes.
      const int n = std::min<int>(wanted, static_cast<int>(deviceId_.size()));
      std::memcpy(added.buffer->data + 8, deviceId_.constData(), static_cast<size_t>(n));
      Finish(added, 0, n);
    } else {
      Finish(added, -EPIPE, 0);  // the device stalls requests it does not know
    }
  } else if (!(fields->endpoint & 0x80)) {
    // A held write stays pending until it is discarded; ending the hold affects later writes only,
    // as Progress deals with reads alone.
    if (!holdWrites_) {
      written_.append(reinterpret_cast<const char*>(added.buffer->data), fields->buffer_length);
      Finish(added, 0, fields->buffer_length);
    }
  }
  umockdev_ioctl_client_complete(client, 0, 0);
}

// Writes the result into the client's URB structure and marks the entry ready for Reap. The status
// is 0 or a negative errno.
void UsbfsEmulator::Finish(Urb& urb, int status, int actual) {
  auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
  fields->status = status;
  fields->actual_length = actual;
  urb.done = true;
}

// Serves the pending bulk reads in the order they were submitted. Only Reap calls it, so queued
// reply packets enter a URB when the client next tries to reap.
void UsbfsEmulator::Progress() {
  for (Urb& urb : urbs_) {
    auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
    if (urb.done || fields->type != USBDEVFS_URB_TYPE_BULK || !(fields->endpoint & 0x80)) continue;
    if (stallRead_) {
      // Cleared first, so one stall hits one read and the next pending read is filled as usual.
      stallRead_ = false;
      Finish(urb, -EPIPE, 0);
    } else {
      Fill(urb);
    }
  }
}

// As the host controller does: packets go into the URB one after the other;
// a full URB or a short packet completes it, and a packet larger than the
// room left ends it in overflow, the packet lost.
void UsbfsEmulator::Fill(Urb& urb) {
  auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
  // When the packets run out, the URB stays pending and urb.filled remembers where the next packet
  // goes.
  while (!packets_.isEmpty()) {
    const QByteArray packet = packets_.takeFirst();
    const int room = fields->buffer_length - urb.filled;
    // With 512-byte packets and a 600-byte buffer, the first packet leaves room for 88. The second
    // one is cut to 88 bytes and the URB ends in overflow with a length of 600.
    if (packet.size() > room) {
      std::memcpy(urb.buffer->data + urb.filled, packet.constData(), static_cast<size_t>(room));
      Finish(urb, -EOVERFLOW, urb.filled + room);
      return;
    }
    std::memcpy(urb.buffer->data + urb.filled, packet.constData(), static_cast<size_t>(packet.size()));
    urb.filled += static_cast<int>(packet.size());
    // With 64-byte packets, a reply of 100 bytes arrives as 64 and 36, and the 36 completes the
    // URB. A reply of 128 has no short packet, so a larger buffer keeps waiting.
    if (packet.size() < packetSize_ || urb.filled == fields->buffer_length) {
      Finish(urb, 0, urb.filled);
      return;
    }
  }
}

void UsbfsEmulator::Reap(UMockdevIoctlClient* client) {
  Progress();
  for (auto it = urbs_.begin(); it != urbs_.end(); ++it) {
    // Picks the first finished URB in order of submission, whatever the order of completion.
    if (!it->done) continue;
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                          sizeof(void*), nullptr);
    // Hands the client the address of its own URB, by which it recognises the transfer.
    umockdev_ioctl_data_set_ptr(slot, 0, it->urb);
    g_object_unref(slot);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_clear_object(&it->buffer);
    g_clear_object(&it->urb);
    // Erasing invalidates the iterator, so the loop must be left right after it.
    urbs_.erase(it);
    return;
  }
  umockdev_ioctl_client_complete(client, -1, EAGAIN);
}

QByteArray UsbfsEmulator::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made under the lock, so the caller can read it while further writes arrive.
  return written_;
}
void UsbfsEmulator::sendReply(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cuts the reply as the device would: 130 bytes at a packet size of 64 become 64, 64 and 2. An
  // exact multiple is not followed by an empty packet, and an empty reply queues nothing.
  // packetSize_ must be positive for the loop to advance.
  for (qsizetype at = 0; at < bytes.size(); at += packetSize_) packets_.append(bytes.mid(at, packetSize_));
}
void UsbfsEmulator::setDeviceId(const QByteArray& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With an empty reply, the device ID request is stalled like an unknown one.
  deviceId_ = reply;
}
void UsbfsEmulator::setHoldWrites(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdWrites_ = hold;
}
void UsbfsEmulator::stallNextRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  stallRead_ = true;
}
QList<int> UsbfsEmulator::claimed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_;
}
QList<int> UsbfsEmulator::released() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_;
}
int UsbfsEmulator::clearHalts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clearHalts_;
}
int UsbfsEmulator::discards() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return discards_;
}
int UsbfsEmulator::pendingReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const Urb& urb : urbs_) {
    const auto* fields = reinterpret_cast<const usbdevfs_urb*>(urb.urb->data);
    // Reads that are finished but not yet reaped do not count, nor do held writes.
    if (!urb.done && (fields->endpoint & 0x80) && fields->type == USBDEVFS_URB_TYPE_BULK) ++n;
  }
  return n;
}
QByteArray UsbfsEmulator::lastControlSetup() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastSetup_;
}
