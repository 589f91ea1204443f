// The printer node end to end over an emulated printer: the device list,
// 64-byte sends, replies gathered by the reader, and the device-ID query.
#include <QTest>
#include <atomic>
#include <thread>

#include "os/UsbDevice.h"
#include "ports/UsbDeviceList.h"
#include "ports/UsbThread.h"
#include "support/UmockdevPrinter.h"
#include "usb/ReaderTesting.h"

namespace {

constexpr int kQueryTimeoutMs = 2000;

QByteArray Query(os::UsbDevice* device, bool* ok, int timeoutMs = kQueryTimeoutMs) {
  unsigned char reply[255];
  std::size_t got = 0;
  *ok = os::QueryUsbDeviceId(device, reply, sizeof reply, &got, timeoutMs);
  return QByteArray(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(got));
}

}  // namespace

class TestUsbPrinterNode : public QObject {
  Q_OBJECT
 private slots:
  void listsThePrinterByItsNode();
  void sendsBlocksAndGathersReplies();
  void deviceIdQuery_data();
  void deviceIdQuery();
  void queryWhileReaderRunsSharesTheOpenDevice();
  void deviceThatNeverAnswersTimesOut();
  void stalledQueryHoldsUpNeitherReaderNorWriter();
  void writeThePrinterRefusesTimesOut();
  void openOfMissingNodeFails();
};

void TestUsbPrinterNode::listsThePrinterByItsNode() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  QCOMPARE(list.Enumerate(), 1);  // the root hub is left out
  QCOMPARE(list.PathAt(0), std::string("/dev/usb/lp0"));
  QCOMPARE(list.NameAt(0), std::string("Varnolt Test Printer"));
}

void TestUsbPrinterNode::sendsBlocksAndGathersReplies() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  os::Error error;
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath(), &error);
  QVERIFY2(device, error.Message().c_str());
  RunningReader running(device);
  UsbThread& reader = running.reader;

  QByteArray data;
  for (int i = 0; i < 64 * 3 + 10; ++i) data.append(static_cast<char>(i));
  for (qsizetype at = 0; at < data.size(); at += UsbBlockSize) {
    const QByteArray block = data.mid(at, UsbBlockSize);
    QCOMPARE(reader.WriteBlock(block.constData(), static_cast<int>(block.size())), block.size());
  }
  QVERIFY(printer.waitForWritten(data.size()));
  QCOMPARE(printer.written(), data);
  const QList<QByteArray> writes = printer.writes();
  QCOMPARE(writes.size(), 4);
  QCOMPARE(writes.first().size(), 64);
  QCOMPARE(writes.last().size(), 10);

  printer.sendReply("status: ready\n");
  printer.sendReply(QByteArray(100, 'r'));  // more than one read's worth
  QCOMPARE(Take(reader, 114), QByteArray("status: ready\n") + QByteArray(100, 'r'));
}

void TestUsbPrinterNode::deviceIdQuery_data() {
  QTest::addColumn<int>("failures");
  QTest::addColumn<QByteArray>("idText");
  QTest::addColumn<QList<bool>>("results");
  const QByteArray id = "MFG:Varnolt;MDL:TP-1;CMD:ESC/POS;";
  QTest::newRow("answers at once") << 0 << id << QList<bool>{true};
  QTest::newRow("fails once, then answers") << 1 << id << QList<bool>{false, true};
  QTest::newRow("a reply longer than the buffer is cut to it")
      << 0 << QByteArray(300, 'x') << QList<bool>{true};
}

void TestUsbPrinterNode::deviceIdQuery() {
  QFETCH(int, failures);
  QFETCH(QByteArray, idText);
  QFETCH(QList<bool>, results);
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceId(idText);
  printer.failDeviceIdRequests(failures);
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(device);
  QByteArray reply;
  for (bool expected : results) {
    bool ok = false;
    reply = Query(device, &ok);
    QCOMPARE(ok, expected);
  }
  QCOMPARE(printer.deviceIdRequests(), results.size());
  const QByteArray whole = QByteArray(1, char((idText.size() + 2) >> 8)) +
                           QByteArray(1, char((idText.size() + 2) & 0xFF)) + idText;
  QCOMPARE(reply, whole.left(255));
  os::CloseUsbDevice(device);
}

// The reader's handle and the query's handle are one open of the node, and
// the reader goes on gathering replies around the query.
void TestUsbPrinterNode::queryWhileReaderRunsSharesTheOpenDevice() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceId("MFG:Varnolt;");
  os::UsbDevice* readerDevice = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(readerDevice);
  UsbThread reader(true);
  reader.SetDeviceHandle(readerDevice);
  reader.Resume();
  printer.sendReply("before");
  QCOMPARE(Take(reader, 6), QByteArray("before"));

  os::UsbDevice* queryDevice = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(queryDevice);
  bool ok = false;
  QCOMPARE(Query(queryDevice, &ok).mid(2), QByteArray("MFG:Varnolt;"));
  QVERIFY(ok);
  os::CloseUsbDevice(queryDevice);  // the reader's handle stays open
  QCOMPARE(printer.opens(), 1);

  printer.sendReply("after");
  QCOMPARE(Take(reader, 5), QByteArray("after"));
  const char block[3] = {'a', 'b', 'c'};
  QCOMPARE(reader.WriteBlock(block, 3), 3);
  QVERIFY(printer.waitForWritten(3));

  reader.Suspend();
  os::CloseUsbDevice(readerDevice);
  reader.SetDeviceHandle(nullptr);

  // With every handle closed, the next open opens the node anew.
  os::UsbDevice* again = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(again);
  QVERIFY(os::WriteUsbDevice(again, "d", 1, 1000));
  QTRY_COMPARE(printer.opens(), 2);
  os::CloseUsbDevice(again);
}

void TestUsbPrinterNode::deviceThatNeverAnswersTimesOut() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceIdNeverAnswers(true);
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(device);
  QElapsedTimer timer;
  timer.start();
  unsigned char reply[255];
  std::size_t got = 99;
  os::Error error;
  QVERIFY(!os::QueryUsbDeviceId(device, reply, sizeof reply, &got, 300, &error));
  QVERIFY(timer.elapsed() >= 250);
  QCOMPARE(got, std::size_t{0});
  QCOMPARE(error.status, os::Status::TimedOut);
  os::CloseUsbDevice(device);
}

// A request that its query gave up on keeps the node busy until the driver
// ends it, and the node's reads and writes wait behind it. The reader must
// still stop when asked, and a write must fail within its own limit, while
// the request lasts; once it has ended, both go on.
void TestUsbPrinterNode::stalledQueryHoldsUpNeitherReaderNorWriter() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceIdNeverAnswers(true);
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(device);
  RunningReader running(device);
  UsbThread& reader = running.reader;
  os::UsbDevice* queryDevice = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(queryDevice);
  bool ok = true;
  Query(queryDevice, &ok, 300);
  QVERIFY(!ok);
  os::CloseUsbDevice(queryDevice);
  printer.sendReply("late");  // the node turns readable behind the request
  QThread::msleep(50);

  // On a thread of its own, so that a wait behind the request cannot hang
  // the test: the request is ended below if the thread is not done in time.
  std::atomic<bool> done{false};
  qint64 suspendMs = -1, writeMs = -1;
  bool written = true;
  os::Error writeError;
  std::thread window([&] {
    QElapsedTimer timer;
    timer.start();
    reader.Suspend();
    suspendMs = timer.restart();
    written = os::WriteUsbDevice(device, "abc", 3, 300, nullptr, &writeError);
    writeMs = timer.elapsed();
    done = true;
  });
  QDeadlineTimer deadline(3000);
  while (!done && !deadline.hasExpired()) QThread::msleep(5);
  printer.setDeviceIdNeverAnswers(false);  // the driver's own limit ends the request
  window.join();
  QVERIFY2(suspendMs < 1000, qPrintable(QString::number(suspendMs)));
  QVERIFY(!written);
  QCOMPARE(writeError.status, os::Status::TimedOut);
  QVERIFY2(writeMs < 1500, qPrintable(QString::number(writeMs)));
  QVERIFY(printer.written().isEmpty());

  reader.Resume();
  QCOMPARE(Take(reader, 4), QByteArray("late"));
  QVERIFY(os::WriteUsbDevice(device, "abc", 3, 1000));
  QCOMPARE(printer.written(), QByteArray("abc"));
}

void TestUsbPrinterNode::writeThePrinterRefusesTimesOut() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setAcceptWrites(false);
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(device);
  os::Error error;
  std::size_t written = 99;
  QVERIFY(!os::WriteUsbDevice(device, "abcd", 4, 200, &written, &error));
  QCOMPARE(error.status, os::Status::TimedOut);
  QCOMPARE(written, std::size_t{0});
  QVERIFY(printer.written().isEmpty());
  printer.setAcceptWrites(true);
  QVERIFY(os::WriteUsbDevice(device, "abcd", 4, 200, &written));
  QCOMPARE(printer.written(), QByteArray("abcd"));
  os::CloseUsbDevice(device);
}

void TestUsbPrinterNode::openOfMissingNodeFails() {
  UmockdevPrinter printer;
  os::Error error;
  QCOMPARE(os::OpenUsbDevice("/dev/usb/lp7", &error), nullptr);
  QCOMPARE(error.status, os::Status::NotFound);
  QCOMPARE(os::OpenUsbDevice("", &error), nullptr);
}

QTEST_GUILESS_MAIN(TestUsbPrinterNode)
#include "test_usb_printer_node.moc"
