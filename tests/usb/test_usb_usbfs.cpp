// A usbfs device through libusb, over an emulated device that answers the
// usbfs requests itself: claim, bulk OUT and IN, a write time-out, the
// GET_DEVICE_ID control request, stalls and a cancelled read.
#include "usb/UsbfsEmulator.h"  // first: GLib before Qt

#include <QTest>

#include "os/UsbDevice.h"
#include "ports/UsbDeviceList.h"
#include "ports/UsbThread.h"
#include "usb/ReaderTesting.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Bytes;

}  // namespace

class TestUsbUsbfs : public QObject {
  Q_OBJECT
 private slots:
  void listedByItsUsbfsNode();
  void openClaimsTheBulkInterfaceAndCloseReleasesIt();
  void bulkOutAndIn();
  void writeTimeOutLeavesThePendingReadAlone();
  void deviceIdRequest();
  void deviceIdRequestStalled();
  void stalledReadIsClearedAndReadingGoesOn();
  void suspendCancelsThePendingTransfer();
  void deviceWithoutBulkInIsWrittenAndReaderStillSuspends();
  void deviceWithoutBulkOutCannotBeOpened();
  void multiFunctionDeviceIsTalkedToThroughItsPrinter();
};

void TestUsbUsbfs::listedByItsUsbfsNode() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  QCOMPARE(list.Enumerate(), 1);
  QCOMPARE(list.PathAt(0), std::string(UsbfsEmulator::kNode));
  QCOMPARE(list.NameAt(0), std::string("Varnolt Bulk Printer"));
}

void TestUsbUsbfs::openClaimsTheBulkInterfaceAndCloseReleasesIt() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  os::Error error;
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode, &error);
  QVERIFY2(device, error.Message().c_str());
  QCOMPARE(usb.claimed(), QList<int>{0});
  os::UsbDevice* second = os::OpenUsbDevice(UsbfsEmulator::kNode);  // shares the claim
  QVERIFY(second);
  QCOMPARE(usb.claimed(), QList<int>{0});
  os::CloseUsbDevice(second);
  QVERIFY(usb.released().isEmpty());
  os::CloseUsbDevice(device);
  QCOMPARE(usb.released(), QList<int>{0});
}

void TestUsbUsbfs::bulkOutAndIn() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  RunningReader running(device);
  QByteArray block;
  for (int i = 0; i < 64; ++i) block.append(static_cast<char>(0xC0 ^ i));
  QCOMPARE(running.reader.WriteBlock(block.constData(), 64), 64);
  QCOMPARE(running.reader.WriteBlock("tail", 4), 4);
  QCOMPARE(usb.written(), block + "tail");
  usb.sendReply("pong");
  usb.sendReply(QByteArray(70, 'z'));  // more than one 64-byte read
  QCOMPARE(Take(running.reader, 74), QByteArray("pong") + QByteArray(70, 'z'));
}

void TestUsbUsbfs::writeTimeOutLeavesThePendingReadAlone() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  RunningReader running(device);
  QTRY_COMPARE(usb.pendingReads(), 1);
  usb.setHoldWrites(true);
  const QByteArray block(64, 'w');
  os::Error error;
  QElapsedTimer timer;
  timer.start();
  QVERIFY(!os::WriteUsbDevice(device, block.constData(), 64, 300, nullptr, &error));
  QVERIFY(timer.elapsed() >= 250);
  QCOMPARE(error.status, os::Status::TimedOut);
  QCOMPARE(usb.discards(), 1);  // the write only
  QCOMPARE(usb.pendingReads(), 1);
  usb.sendReply("still reading");
  QCOMPARE(Take(running.reader, 13), QByteArray("still reading"));
  usb.setHoldWrites(false);
  QCOMPARE(running.reader.WriteBlock("ok", 2), 2);
}

void TestUsbUsbfs::deviceIdRequest() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  const QByteArray id = Bytes({0, 14}) + "MFG:Varnolt;";
  usb.setDeviceId(id);
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  RunningReader running(device);  // the query goes on beside a reader
  unsigned char reply[255];
  std::size_t got = 0;
  QVERIFY(os::QueryUsbDeviceId(device, reply, sizeof reply, &got, 2000));
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(got)), id);
  // Class request to the interface: config index 0, interface 0 alternate 0, 255 bytes.
  QCOMPARE(usb.lastControlSetup(), Bytes({0xA1, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}));
}

void TestUsbUsbfs::deviceIdRequestStalled() {
  UsbfsEmulator usb;  // no device ID: the request stalls
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  unsigned char reply[255];
  std::size_t got = 7;
  os::Error error;
  QVERIFY(!os::QueryUsbDeviceId(device, reply, sizeof reply, &got, 2000, &error));
  QCOMPARE(got, std::size_t{0});
  QCOMPARE(error.osCode, EPIPE);
  os::CloseUsbDevice(device);
}

void TestUsbUsbfs::stalledReadIsClearedAndReadingGoesOn() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  usb.stallNextRead();
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  RunningReader running(device);
  QTRY_COMPARE(usb.clearHalts(), 1);
  usb.sendReply("after stall");
  QCOMPARE(Take(running.reader, 11), QByteArray("after stall"));
}

void TestUsbUsbfs::suspendCancelsThePendingTransfer() {
  UsbfsEmulator usb;
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  RunningReader running(device);
  QTRY_COMPARE(usb.pendingReads(), 1);
  running.reader.Suspend();
  QCOMPARE(usb.discards(), 1);
  QCOMPARE(usb.pendingReads(), 0);
  usb.sendReply("later");
  QThread::msleep(50);
  QCOMPARE(running.reader.BytesAvailable(), 0);  // suspended: no read, nothing taken
  running.reader.Resume();
  QCOMPARE(Take(running.reader, 5), QByteArray("later"));
}

void TestUsbUsbfs::deviceWithoutBulkInIsWrittenAndReaderStillSuspends() {
  UsbfsEmulator usb(UsbfsEmulator::Endpoints::OutOnly);
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  {
    RunningReader running(device);  // its read waits for the wake-up alone
    QCOMPARE(running.reader.WriteBlock("abc", 3), 3);
    QCOMPARE(usb.written(), QByteArray("abc"));
    QElapsedTimer timer;
    timer.start();
    running.reader.Suspend();
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(usb.pendingReads(), 0);
  }
  QCOMPARE(usb.released(), QList<int>{0});
}

void TestUsbUsbfs::deviceWithoutBulkOutCannotBeOpened() {
  UsbfsEmulator usb(UsbfsEmulator::Endpoints::InOnly);
  QVERIFY(usb.isValid());
  os::Error error;
  QCOMPARE(os::OpenUsbDevice(UsbfsEmulator::kNode, &error), nullptr);
  QCOMPARE(error.status, os::Status::Unsupported);
  QVERIFY(usb.claimed().isEmpty());
}

// Data for the printer must not go to another function's bulk endpoint, and
// that function's driver (a disk's) must not be detached for it.
void TestUsbUsbfs::multiFunctionDeviceIsTalkedToThroughItsPrinter() {
  UsbfsEmulator usb(UsbfsEmulator::Endpoints::StorageThenPrinter);
  QVERIFY(usb.isValid());
  os::UsbDevice* device = os::OpenUsbDevice(UsbfsEmulator::kNode);
  QVERIFY(device);
  QCOMPARE(usb.claimed(), QList<int>{1});
  QVERIFY(os::WriteUsbDevice(device, "job", 3, 2000));
  QCOMPARE(usb.written(), QByteArray("job"));
  os::CloseUsbDevice(device);
  QCOMPARE(usb.released(), QList<int>{1});
}

QTEST_GUILESS_MAIN(TestUsbUsbfs)
#include "test_usb_usbfs.moc"
