// A umockdev test bed with one USB printer, for tests of USB sends and device
// ID queries. The test runs under umockdev's preload library
// (varnolt_add_test(... UMOCKDEV)); create the printer before anything
// initialises libudev or libusb.
//
// The test bed holds:
//  - the root hub usb1 (/sys/devices/pci0000:00/0000:00:14.0/usb1),
//  - the printer 1-1 (bus 1, device 2, idVendor 04b8, idProduct 0005, its
//    `manufacturer` and `product` strings from Options), with DEVNAME
//    /dev/bus/usb/001/002 (no node file),
//  - its interface 1-1:1.0 (class 7, printer) and that interface's printer
//    node lp0 (subsystem usbmisc, /dev/usb/lp0).
// So the device list shows one device, "<manufacturer> <product>", at path
// "/dev/usb/lp0".
//
// The node behaves like the kernel's printer node opened non-blocking:
//  - every write is captured byte-exact (written(), writes()) and taken whole,
//    or refused with EAGAIN while setAcceptWrites(false);
//  - reads return the bytes given to sendReply() in order (at most what the
//    read asks for), EAGAIN when none are queued; poll() reports the node
//    readable exactly while replies are queued;
//  - the device-ID request (ioctl _IOC(_IOC_READ, 'P', 1, len)) is answered
//    with the reply set by setDeviceId()/setDeviceIdReply(), cut to len;
//    failDeviceIdRequests(n) fails the next n requests first; with
//    setDeviceIdNeverAnswers(true) requests stay unanswered (the caller's
//    time-out must end them) until setDeviceIdNeverAnswers(false) or the
//    printer's end fails them with ETIMEDOUT, as the kernel driver's own
//    limit does. umockdev serves one request of a descriptor at a time, so
//    while one stays unanswered the node's reads and writes wait behind it,
//    as they wait for the driver's lock behind a request on a real node.
// Handlers run on umockdev's worker thread; every member is thread-safe.
#pragma once

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

class UmockdevPrinter {
 public:
  struct Options {
    std::string manufacturer = "Varnolt";
    std::string product = "Test Printer";
  };

  UmockdevPrinter();
  explicit UmockdevPrinter(const Options& options);
  ~UmockdevPrinter();
  UmockdevPrinter(const UmockdevPrinter&) = delete;
  UmockdevPrinter& operator=(const UmockdevPrinter&) = delete;

  // False when the test bed could not be built or the test does not run
  // under umockdev's preload library.
  bool isValid() const;
  static std::string nodePath() { return "/dev/usb/lp0"; }
  UMockdevTestbed* testbed() const;
  // Adds another USB device under the printer's root hub: bus 1, device
  // `devnum`, sysname 1-`port`, reached through its usbfs path (which has no
  // node file, so opening it fails). False when umockdev refuses it.
  bool addOtherDevice(int port, int devnum, const std::string& manufacturer, const std::string& product);

  // Every byte written so far, and each write call's bytes.
  QByteArray written() const;
  QList<QByteArray> writes() const;
  // Waits until at least `count` bytes were written; false after timeoutMs.
  bool waitForWritten(qsizetype count, int timeoutMs = 5000) const;
  void setAcceptWrites(bool accept);
  // Runs on the worker thread before each write call is answered, with the
  // call's number (0 for the first since the printer was made). A result
  // other than 0 fails that call at once with that errno (EIO, say), so a
  // test of a failing block need not wait for the writer's time-out.
  void setWriteHook(std::function<int(int call)> hook);

  // Queues bytes for the host to read.
  void sendReply(const QByteArray& bytes);
  // Bytes queued and not yet read.
  qsizetype pendingReply() const;

  // The device ID text; the reply is its two big-endian length bytes (the
  // length counts them) followed by the text.
  void setDeviceId(const QByteArray& idText);
  // The reply exactly as given (length field included).
  void setDeviceIdReply(const QByteArray& reply);
  void failDeviceIdRequests(int count, int error = EIO);
  void setDeviceIdNeverAnswers(bool never);
  int deviceIdRequests() const;

  // How many times the node was opened (a shared open counts once).
  int opens() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};
