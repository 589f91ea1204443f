#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "ports/UsbThread.h"
#include "usb/ReaderTesting.h"
#include "usb/SocketDevice.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Pattern;

void StartReading(UsbThread& reader, os::UsbDevice* device) {
  reader.SetDeviceHandle(device);
  reader.SetPriority(ThreadPriority::Lowest);
  reader.Resume();
}

void StopReading(UsbThread& reader) {
  reader.Suspend();
  reader.SetDeviceHandle(nullptr);
}

}  // namespace

class TestUsbThread : public QObject {
  Q_OBJECT
 private slots:
  void newThreadHoldsNothingAndEndsAtOnce();
  void bytesComeOutInArrivalOrder();
  void readBytesMovesAtMostN();
  void fullRingHoldsBackAndLosesNothing();
  void writeBlock_data();
  void writeBlock();
  void writeWithoutDeviceFails();
  void writeTheDeviceNeverTakesTimesOutWhileReadsGoOn();
  void suspendWakesPendingReadAndNewDeviceIsRead();
  void suspendAndResumeTwiceChangeNothing();
  void failingDeviceKeepsThreadResponsive();
};

void TestUsbThread::newThreadHoldsNothingAndEndsAtOnce() {
  auto reader = std::make_unique<UsbThread>(true);
  QCOMPARE(reader->BytesAvailable(), 0);
  QVERIFY(reader->IsSuspended());
  QCOMPARE(reader->DeviceHandle(), nullptr);
  char dst[4] = {'a', 'b', 'c', 'd'};
  QCOMPARE(reader->ReadBytes(dst, 4), 0);
  QCOMPARE(QByteArray(dst, 4), QByteArray("abcd"));  // untouched
  QElapsedTimer timer;
  timer.start();
  reader.reset();  // never resumed: ends without reading
  QVERIFY2(timer.elapsed() < 1000, "destroying a thread that never ran took too long");
}

void TestUsbThread::bytesComeOutInArrivalOrder() {
  SocketDevice device;
  QVERIFY(device.device);
  UsbThread reader(true);
  StartReading(reader, device.device);
  const QByteArray first = Pattern(10, 1), second = Pattern(100, 2), third = Pattern(300, 3);
  for (const QByteArray& part : {first, second, third}) {
    QVERIFY(device.send(part));
    QThread::msleep(5);  // separate reads
  }
  QCOMPARE(Take(reader, 410), first + second + third);
  QCOMPARE(reader.BytesAvailable(), 0);
  StopReading(reader);
}

void TestUsbThread::readBytesMovesAtMostN() {
  SocketDevice device;
  UsbThread reader(true);
  StartReading(reader, device.device);
  const QByteArray sent = Pattern(100);
  QVERIFY(device.send(sent));
  QVERIFY(WaitForAvailable(reader, 100));
  QByteArray dst(64, 'x');
  QCOMPARE(reader.ReadBytes(dst.data(), 30), 30);
  QCOMPARE(dst.left(30), sent.left(30));
  QCOMPARE(dst.mid(30), QByteArray(34, 'x'));  // nothing beyond the bytes moved
  QCOMPARE(reader.BytesAvailable(), 70);
  QByteArray rest(200, '\0');
  QCOMPARE(reader.ReadBytes(rest.data(), 200), 70);
  QCOMPARE(rest.left(70), sent.mid(30));
  QCOMPARE(reader.ReadBytes(rest.data(), 0), 0);
  StopReading(reader);
}

// The device streams more than the ring holds while a slow poller takes it in
// 1000-byte pieces. A 10-byte lead-in puts every later 64-byte read off the
// ring's 64-byte grid, so one read is split at the wrap from the last
// position to the first, and the room the poller leaves is mostly less than
// a whole read: the thread must hold back then, not store part of a read.
// Every byte comes out once, in order.
void TestUsbThread::fullRingHoldsBackAndLosesNothing() {
  SocketDevice device;
  UsbThread reader(true);
  StartReading(reader, device.device);
  const QByteArray leadIn = Pattern(10, 7);
  QVERIFY(device.send(leadIn));
  QVERIFY(WaitForAvailable(reader, 10));  // a read of its own

  const int total = static_cast<int>(UsbRingSize) + 300000;
  const QByteArray stream = Pattern(total, 5);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    device.send(stream);
    sent = true;
  });
  // The ring fills until less than a read's room is left.
  QVERIFY(WaitForAvailable(reader, static_cast<int>(UsbRingSize) - UsbBlockSize + 1, 20000));
  QThread::msleep(50);  // the thread now holds back; the ring must not grow past its size
  QVERIFY(reader.BytesAvailable() <= static_cast<int>(UsbRingSize));

  QByteArray received;
  QByteArray chunk(1000, '\0');
  QDeadlineTimer deadline(30000);
  QElapsedTimer idle;  // since the last piece, once everything is sent
  idle.start();
  int pieces = 0;
  while (received.size() < total + leadIn.size() && !deadline.hasExpired() &&
         !(sent && idle.elapsed() > 300)) {
    const int n = reader.ReadBytes(chunk.data(), chunk.size());
    QVERIFY(reader.BytesAvailable() <= static_cast<int>(UsbRingSize));
    if (n > 0) {
      received.append(chunk.constData(), n);
      idle.restart();
    }
    // Slow: the thread refills the room of each piece before the next.
    if (n == 0 || ++pieces % 8 == 0) QThread::usleep(500);
  }
  sender.join();
  QCOMPARE(received.size(), total + leadIn.size());
  QVERIFY(received == leadIn + stream);
  StopReading(reader);
}

void TestUsbThread::writeBlock_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("expected");
  QTest::newRow("a whole block") << 64 << 64;
  QTest::newRow("a short block") << 10 << 10;
  QTest::newRow("an empty block") << 0 << 0;
}

void TestUsbThread::writeBlock() {
  QFETCH(int, size);
  QFETCH(int, expected);
  SocketDevice device;
  UsbThread reader(true);
  StartReading(reader, device.device);
  const QByteArray block = Pattern(size, 9);
  QCOMPARE(reader.WriteBlock(block.constData(), size), expected);
  QThread::msleep(10);
  QCOMPARE(device.receive(), block);
  StopReading(reader);
}

void TestUsbThread::writeWithoutDeviceFails() {
  UsbThread reader(true);
  const char block[4] = {1, 2, 3, 4};
  QCOMPARE(reader.WriteBlock(block, 4), 0);
}

void TestUsbThread::writeTheDeviceNeverTakesTimesOutWhileReadsGoOn() {
  int fds[2];
  QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Fill the host's side until it takes nothing more.
  const int small = 4096;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const QByteArray filler(1024, 'f');
  while (write(fds[0], filler.constData(), filler.size()) > 0) {
  }
  os::UsbDevice* device = os::AdoptUsbDescriptor(fds[0]);
  QVERIFY(device);
  UsbThread reader(true);
  const int timeoutMs = 800;  // shorter than the real one, long beside the reply's 300 ms
  reader.SetWriteTimeoutMs(timeoutMs);
  StartReading(reader, device);

  // While the window thread waits in the write, the device answers.
  std::atomic<bool> writing{true}, readDuringWrite{false};
  std::thread answer([&] {
    QThread::msleep(300);
    const QByteArray reply = Pattern(50, 4);
    if (write(fds[1], reply.constData(), reply.size()) != reply.size()) return;
    QDeadlineTimer deadline(4000);
    while (reader.BytesAvailable() < 50 && !deadline.hasExpired()) QThread::msleep(1);
    readDuringWrite = reader.BytesAvailable() == 50 && writing.load();
  });
  QElapsedTimer timer;
  timer.start();
  const QByteArray block = Pattern(64);
  QCOMPARE(reader.WriteBlock(block.constData(), 64), 0);
  writing = false;
  const qint64 waited = timer.elapsed();
  answer.join();
  QVERIFY2(waited >= timeoutMs - 100, qPrintable(QString::number(waited)));
  QVERIFY(readDuringWrite.load());
  QCOMPARE(Take(reader, 50), Pattern(50, 4));

  // The reader still reads after the failed write.
  QVERIFY(write(fds[1], "more", 4) == 4);
  QCOMPARE(Take(reader, 4), QByteArray("more"));
  StopReading(reader);
  os::CloseUsbDevice(device);
  close(fds[1]);
}

void TestUsbThread::suspendWakesPendingReadAndNewDeviceIsRead() {
  auto oldDevice = std::make_unique<SocketDevice>();
  SocketDevice newDevice;
  UsbThread reader(true);
  StartReading(reader, oldDevice->device);
  QVERIFY(oldDevice->send("first"));
  QVERIFY(WaitForAvailable(reader, 5));
  QThread::msleep(20);  // the thread is now waiting in its next read

  reader.Suspend();
  QVERIFY(reader.IsSuspended());
  // Bytes that reach the old device now are never read: its read was woken.
  QVERIFY(oldDevice->send("stale"));
  QThread::msleep(20);
  QCOMPARE(reader.BytesAvailable(), 5);
  oldDevice->closeHandle();
  reader.SetDeviceHandle(newDevice.device);
  QCOMPARE(reader.DeviceHandle(), newDevice.device);
  reader.SetPriority(ThreadPriority::Lowest);
  reader.Resume();
  QVERIFY(newDevice.send("new"));
  QCOMPARE(Take(reader, 8), QByteArray("firstnew"));
  QThread::msleep(20);
  QCOMPARE(reader.BytesAvailable(), 0);
  StopReading(reader);
}

void TestUsbThread::suspendAndResumeTwiceChangeNothing() {
  SocketDevice device;
  UsbThread reader(true);
  reader.Suspend();  // already suspended
  StartReading(reader, device.device);
  reader.Resume();  // already running
  QVERIFY(!reader.IsSuspended());
  QVERIFY(device.send("abc"));
  QCOMPARE(Take(reader, 3), QByteArray("abc"));
  reader.Suspend();
  reader.Suspend();
  QVERIFY(reader.IsSuspended());
  QVERIFY(device.send("def"));
  QThread::msleep(20);
  QCOMPARE(reader.BytesAvailable(), 0);  // suspended: nothing taken
  reader.Resume();
  QCOMPARE(Take(reader, 3), QByteArray("def"));
  StopReading(reader);
}

void TestUsbThread::failingDeviceKeepsThreadResponsive() {
  SocketDevice device;
  UsbThread reader(true);
  StartReading(reader, device.device);
  close(device.far);  // the device goes away: every read fails at once
  device.far = -1;
  QThread::msleep(50);
  QElapsedTimer timer;
  timer.start();
  reader.Suspend();
  QVERIFY(timer.elapsed() < 1000);
  QCOMPARE(reader.BytesAvailable(), 0);
  reader.SetDeviceHandle(nullptr);
  device.closeHandle();

  // Running without a device: nothing is read or written, and the thread
  // still stops when asked and reads the next device it is given.
  reader.Resume();
  QVERIFY(!reader.IsSuspended());
  QCOMPARE(reader.WriteBlock("x", 1), 0);
  QThread::msleep(20);
  QCOMPARE(reader.BytesAvailable(), 0);
  timer.restart();
  reader.Suspend();
  QVERIFY(timer.elapsed() < 1000);
  QVERIFY(reader.IsSuspended());
  SocketDevice next;
  QVERIFY(next.device);
  StartReading(reader, next.device);
  QVERIFY(next.send("alive"));
  QCOMPARE(Take(reader, 5), QByteArray("alive"));
  StopReading(reader);
}

QTEST_GUILESS_MAIN(TestUsbThread)
#include "test_usb_thread.moc"
