// A usbfs device through libusb, over an emulated device that answers the
// usbfs requests itself: claim, bulk OUT and IN, a write time-out, the
// GET_DEVICE_ID control request, stalls, a cancelled read, and high-speed
// packets longer than the reader's 64-byte reads.
#include "usb/UsbfsFixture.h"  // first: GLib before Qt

#include <QTest>
#include <thread>

#include "os/UsbDevice.h"
#include "ports/UsbDeviceList.h"
#include "ports/UsbThread.h"
#include "usb/ReaderTesting.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Bytes;
using test_bytes::Pattern;

constexpr int HighSpeedPacket = 512;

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
  void deviceThatHasGoneCannotBeOpened();
  void multiFunctionDeviceIsTalkedToThroughItsPrinter();
  void highSpeedRepliesReachTheRingWhole_data();
  void highSpeedRepliesReachTheRingWhole();
  void restOfAPacketComesFirstAlsoWhenInterrupted();
  void suspensionStoresTheWholePacketFirst();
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
  UsbfsFixture fixture;
  QVERIFY2(fixture.Open(), fixture.why());
  QCOMPARE(fixture.usb.claimed(), QList<int>{0});
  os::UsbDevice* second = os::OpenUsbDevice(UsbfsEmulator::kNode);  // shares the claim
  QVERIFY(second);
  QCOMPARE(fixture.usb.claimed(), QList<int>{0});
  os::CloseUsbDevice(second);
  QVERIFY(fixture.usb.released().isEmpty());
  fixture.Close();
  QCOMPARE(fixture.usb.released(), QList<int>{0});
}

void TestUsbUsbfs::bulkOutAndIn() {
  UsbfsFixture fixture;
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  QByteArray block;
  for (int i = 0; i < 64; ++i) block.append(static_cast<char>(0xC0 ^ i));
  QCOMPARE(fixture.reader().WriteBlock(block.constData(), 64), 64);
  QCOMPARE(fixture.reader().WriteBlock("tail", 4), 4);
  QCOMPARE(fixture.usb.written(), block + "tail");
  fixture.usb.sendReply("pong");
  fixture.usb.sendReply(QByteArray(70, 'z'));  // more than one 64-byte read
  QCOMPARE(Take(fixture.reader(), 74), QByteArray("pong") + QByteArray(70, 'z'));
}

void TestUsbUsbfs::writeTimeOutLeavesThePendingReadAlone() {
  UsbfsFixture fixture;
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  UsbfsEmulator& usb = fixture.usb;
  QTRY_COMPARE(usb.pendingReads(), 1);
  usb.setHoldWrites(true);
  const QByteArray block(64, 'w');
  os::Error error;
  QElapsedTimer timer;
  timer.start();
  QVERIFY(!os::WriteUsbDevice(fixture.device, block.constData(), 64, 300, nullptr, &error));
  QVERIFY(timer.elapsed() >= 250);
  QCOMPARE(error.status, os::Status::TimedOut);
  QCOMPARE(usb.discards(), 1);  // the write only
  QCOMPARE(usb.pendingReads(), 1);
  usb.sendReply("still reading");
  QCOMPARE(Take(fixture.reader(), 13), QByteArray("still reading"));
  usb.setHoldWrites(false);
  QCOMPARE(fixture.reader().WriteBlock("ok", 2), 2);
}

void TestUsbUsbfs::deviceIdRequest() {
  UsbfsFixture fixture;
  const QByteArray id = Bytes({0, 14}) + "MFG:Varnolt;";
  fixture.usb.setDeviceId(id);
  QVERIFY2(fixture.OpenAndRead(), fixture.why());  // the query goes on beside a reader
  unsigned char reply[255];
  std::size_t got = 0;
  QVERIFY(os::QueryUsbDeviceId(fixture.device, reply, sizeof reply, &got, 2000));
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(got)), id);
  // Class request to the interface: config index 0, interface 0 alternate 0, 255 bytes.
  QCOMPARE(fixture.usb.lastControlSetup(), Bytes({0xA1, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}));
}

void TestUsbUsbfs::deviceIdRequestStalled() {
  UsbfsFixture fixture;  // no device ID: the request stalls
  QVERIFY2(fixture.Open(), fixture.why());
  unsigned char reply[255];
  std::size_t got = 7;
  os::Error error;
  QVERIFY(!os::QueryUsbDeviceId(fixture.device, reply, sizeof reply, &got, 2000, &error));
  QCOMPARE(got, std::size_t{0});
  QCOMPARE(error.osCode, EPIPE);
}

void TestUsbUsbfs::stalledReadIsClearedAndReadingGoesOn() {
  UsbfsFixture fixture;
  fixture.usb.stallNextRead();
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  QTRY_COMPARE(fixture.usb.clearHalts(), 1);
  fixture.usb.sendReply("after stall");
  QCOMPARE(Take(fixture.reader(), 11), QByteArray("after stall"));
}

void TestUsbUsbfs::suspendCancelsThePendingTransfer() {
  UsbfsFixture fixture;
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  UsbThread& reader = fixture.reader();
  QTRY_COMPARE(fixture.usb.pendingReads(), 1);
  reader.Suspend();
  QCOMPARE(fixture.usb.discards(), 1);
  QCOMPARE(fixture.usb.pendingReads(), 0);
  fixture.usb.sendReply("later");
  QThread::msleep(50);
  QCOMPARE(reader.BytesAvailable(), 0);  // suspended: no read, nothing taken
  reader.Resume();
  QCOMPARE(Take(reader, 5), QByteArray("later"));
}

void TestUsbUsbfs::deviceWithoutBulkInIsWrittenAndReaderStillSuspends() {
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::OutOnly);
  QVERIFY2(fixture.OpenAndRead(), fixture.why());  // its read waits for the wake-up alone
  QCOMPARE(fixture.reader().WriteBlock("abc", 3), 3);
  QCOMPARE(fixture.usb.written(), QByteArray("abc"));
  QElapsedTimer timer;
  timer.start();
  fixture.reader().Suspend();
  QVERIFY(timer.elapsed() < 1000);
  QCOMPARE(fixture.usb.pendingReads(), 0);
  fixture.Close();
  QCOMPARE(fixture.usb.released(), QList<int>{0});
}

void TestUsbUsbfs::deviceWithoutBulkOutCannotBeOpened() {
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::InOnly);
  QVERIFY(fixture.usb.isValid());
  QVERIFY(!fixture.Open());
  QCOMPARE(fixture.error.status, os::Status::Unsupported);
  QVERIFY(fixture.usb.claimed().isEmpty());
}

// The list named the device, and it has gone since: libusb finds no device
// on the bus at all (its empty list is freed all the same).
void TestUsbUsbfs::deviceThatHasGoneCannotBeOpened() {
  UMockdevTestbed* noDevices = umockdev_testbed_new();
  QVERIFY(umockdev_in_mock_environment());
  os::Error error;
  QCOMPARE(os::OpenUsbDevice(UsbfsEmulator::kNode, &error), nullptr);
  QCOMPARE(error.status, os::Status::NotFound);
  g_object_unref(noDevices);
}

// Data for the printer must not go to another function's bulk endpoint, and
// that function's driver (a disk's) must not be detached for it.
void TestUsbUsbfs::multiFunctionDeviceIsTalkedToThroughItsPrinter() {
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::StorageThenPrinter);
  QVERIFY2(fixture.Open(), fixture.why());
  QCOMPARE(fixture.usb.claimed(), QList<int>{1});
  QVERIFY(os::WriteUsbDevice(fixture.device, "job", 3, 2000));
  QCOMPARE(fixture.usb.written(), QByteArray("job"));
  fixture.Close();
  QCOMPARE(fixture.usb.released(), QList<int>{1});
}

// A high-speed device sends up to 512 bytes in one packet while the reader
// takes 64 at a time: every reply, shorter or longer than a packet or a
// read, reaches the ring whole, and the next reply comes after it.
void TestUsbUsbfs::highSpeedRepliesReachTheRingWhole_data() {
  QTest::addColumn<int>("size");
  for (int size : {1, 63, 64, 65, 511, 512, 513, 2000})
    QTest::addRow("%d bytes", size) << size;
}

void TestUsbUsbfs::highSpeedRepliesReachTheRingWhole() {
  QFETCH(int, size);
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::OutAndIn, HighSpeedPacket);
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  const QByteArray reply = Pattern(size, size);
  fixture.usb.sendReply(reply);
  fixture.usb.sendReply("next");
  QCOMPARE(Take(fixture.reader(), size + 4), reply + "next");
  QThread::msleep(20);
  QCOMPARE(fixture.reader().BytesAvailable(), 0);  // nothing doubled
}

// The bytes of a packet beyond the first 64 stay with the device's handle
// and come next, at once, also while an interrupt (a suspension) is set, so
// that they reach the ring before the reader parks; with none left, the
// interrupt holds, and a read waits for the device again and is still woken.
void TestUsbUsbfs::restOfAPacketComesFirstAlsoWhenInterrupted() {
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::OutAndIn, HighSpeedPacket);
  QVERIFY2(fixture.Open(), fixture.why());
  const QByteArray reply = Pattern(HighSpeedPacket, 3);
  fixture.usb.sendReply(reply);
  fixture.usb.sendReply("end");  // so that no read below waits for ever
  unsigned char block[UsbBlockSize];
  const auto read = [&] { return os::ReadUsbDevice(fixture.device, block, sizeof block); };
  os::UsbReadResult result = read();
  QCOMPARE(result.outcome, os::UsbReadOutcome::Data);
  QVERIFY(result.more);
  QByteArray received(reinterpret_cast<const char*>(block), static_cast<qsizetype>(result.count));
  QCOMPARE(received, reply.left(UsbBlockSize));

  os::InterruptUsbRead(fixture.device);
  while (received.size() < reply.size()) {
    result = read();
    QCOMPARE(result.outcome, os::UsbReadOutcome::Data);
    QCOMPARE(result.count, std::size_t{UsbBlockSize});
    received.append(reinterpret_cast<const char*>(block), static_cast<qsizetype>(result.count));
    QCOMPARE(result.more, received.size() < reply.size());
  }
  QCOMPARE(received, reply);
  QCOMPARE(read().outcome, os::UsbReadOutcome::Interrupted);
  os::ResetUsbReadInterrupt(fixture.device);
  result = read();
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(block), static_cast<qsizetype>(result.count)),
           QByteArray("end"));
  QVERIFY(!result.more);

  std::thread wake([&] {
    QDeadlineTimer deadline(5000);
    while (fixture.usb.pendingReads() == 0 && !deadline.hasExpired()) QThread::msleep(1);
    os::InterruptUsbRead(fixture.device);
  });
  QCOMPARE(read().outcome, os::UsbReadOutcome::Interrupted);
  wake.join();
  QCOMPARE(fixture.usb.discards(), 1);
}

// A packet that has reached the host is stored whole before a suspension
// takes effect: a USB send closes the device after it, and the rest of the
// packet would go with the device. Suspending just after the first 64 bytes
// of each packet show, again and again, finds the whole packet in the ring.
void TestUsbUsbfs::suspensionStoresTheWholePacketFirst() {
  UsbfsFixture fixture(UsbfsEmulator::Endpoints::OutAndIn, HighSpeedPacket);
  QVERIFY2(fixture.OpenAndRead(), fixture.why());
  UsbThread& reader = fixture.reader();
  int split = 0;
  for (int round = 0; round < 200; ++round) {
    const QByteArray packet = Pattern(HighSpeedPacket, round);
    fixture.usb.sendReply(packet);
    QDeadlineTimer deadline(5000);
    while (reader.BytesAvailable() == 0 && !deadline.hasExpired()) {
    }
    reader.Suspend();
    if (reader.BytesAvailable() != HighSpeedPacket) ++split;
    reader.Resume();
    QCOMPARE(Take(reader, HighSpeedPacket), packet);
  }
  QCOMPARE(split, 0);
}

QTEST_GUILESS_MAIN(TestUsbUsbfs)
#include "test_usb_usbfs.moc"
