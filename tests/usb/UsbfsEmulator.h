// A small usbfs device for libusb tests: one printer-class device at
// /dev/bus/usb/001/002 (interface 0 with bulk OUT 0x01 and bulk IN 0x81, or
// one of them),
// whose ioctls are answered here: capabilities, claim and release, URB
// submit, reap (EAGAIN while nothing is done), discard, clear-halt, and
// GETDRIVER (ENODATA: no kernel driver bound).
// Bulk OUT data is captured; bulk IN URBs complete from queued replies, sent
// in packets of the endpoints' size as a device does (a URB too short for a
// packet ends in overflow and loses it); control URBs answer the printer
// class GET_DEVICE_ID request.
// Handlers run on umockdev's worker thread; every member is thread-safe.
#pragma once

#include <umockdev.h>  // before Qt: its keyword macros clash with GLib's headers

#include <QByteArray>
#include <QList>
#include <mutex>
#include <vector>

class UsbfsEmulator {
 public:
  static constexpr const char* kNode = "/dev/bus/usb/001/002";

  // Which bulk endpoints interface 0 has. StorageThenPrinter: a
  // multi-function device whose interface 0 is mass storage (bulk 0x02 and
  // 0x82) and interface 1 the printer (bulk 0x01 and 0x81).
  enum class Endpoints { OutAndIn, OutOnly, InOnly, StorageThenPrinter };

  // packetSize: the bulk endpoints' largest packet (64 at full speed, 512 at
  // high speed).
  explicit UsbfsEmulator(Endpoints endpoints = Endpoints::OutAndIn, int packetSize = 64);
  ~UsbfsEmulator();
  bool isValid() const { return umockdev_in_mock_environment() && handler_ != nullptr; }

  QByteArray written() const;
  // One transfer of the device: its packets, the last one short (or the
  // packets all full when the size is a multiple of the packet size).
  void sendReply(const QByteArray& bytes);
  void setDeviceId(const QByteArray& reply);
  // OUT URBs stay pending until discarded (a device that takes nothing).
  void setHoldWrites(bool hold);
  // The next IN URB ends with a stall.
  void stallNextRead();

  // What the host did.
  QList<int> claimed() const;
  QList<int> released() const;
  int clearHalts() const;
  int discards() const;
  int pendingReads() const;
  QByteArray lastControlSetup() const;

 private:
  struct Urb {
    UMockdevIoctlData* urb = nullptr;     // the client's usbdevfs_urb
    UMockdevIoctlData* buffer = nullptr;  // its data buffer
    unsigned long address = 0;            // where the URB lives in the client
    int filled = 0;                       // bytes of IN packets so far
    bool done = false;
  };
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  bool Handle(UMockdevIoctlClient* client);
  void Submit(UMockdevIoctlClient* client);
  void Reap(UMockdevIoctlClient* client);
  void Finish(Urb& urb, int status, int actual);
  void Fill(Urb& urb);  // under mutex_
  void Progress();  // completes what can complete now; under mutex_

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Urb> urbs_;
  QByteArray written_;
  const int packetSize_;
  QList<QByteArray> packets_;  // IN packets the device has ready
  QByteArray deviceId_;
  QByteArray lastSetup_;
  bool holdWrites_ = false;
  bool stallRead_ = false;
  QList<int> claimed_, released_;
  int clearHalts_ = 0;
  int discards_ = 0;
};
