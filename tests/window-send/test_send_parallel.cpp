// The parallel send path with LPTn in the working folder as a FIFO, a
// regular file, a link to /dev/full, or missing.
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <termios.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "SendTestSupport.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Pattern;

// Creates no LPT1: each test puts its own kind of port behind the name, or leaves it missing.
struct ParallelBench : SendBench {
  ParallelBench() { start(PortParallel); }
};

}  // namespace

class TestSendParallel : public QObject {
  Q_OBJECT
 private slots:
  void fifoReaderGetsTheWholeBlock();
  void terminalBehindTheNameTakesTheWholeBlock();
  void chosenItemNamesThePort_data();
  void chosenItemNamesThePort();
  void countZeroStillOpensAndWrites();
  void failedWriteIsReportedInsideTheFrame();
  void portThatCannotBeOpenedGivesOnlyTheMessage_data();
  void portThatCannotBeOpenedGivesOnlyTheMessage();
};

void TestSendParallel::fifoReaderGetsTheWholeBlock() {
  ParallelBench bench;
  const QByteArray path = bench.fixture.folder.file("LPT1").toLocal8Bit();
  QCOMPARE(::mkfifo(path.constData(), 0600), 0);
  // The printer: keeps the FIFO open (so a read never sees an end) and reads
  // until it has everything. The block is larger than a pipe holds, so the
  // one write waits for it.
  const QByteArray block = Pattern(300000);
  // Only the printer thread touches this until join(), after which the test may read it.
  QByteArray got;
  std::thread printer([&] {
    const int fd = ::open(path.constData(), O_RDWR);
    char chunk[8192];
    // idle counts the 50 ms polls that bring nothing and is never reset, so about five seconds of
    // silence in total end the loop. Without that limit a failed send would leave join() waiting
    // forever.
    for (int idle = 0; fd >= 0 && got.size() < block.size() && idle < 100;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) {
        ++idle;
        continue;
      }
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, n);
    }
    if (fd >= 0) ::close(fd);
  });
  // Opening a FIFO for writing without waiting fails while nobody has its read end open.
  QTest::qWait(50);  // let the printer open its end
  ProgressRecorder progress(*bench.window);
  // The write blocks this thread until the FIFO has room, which is why the reader needs a thread
  // of its own.
  bench.send(block);
  printer.join();
  QCOMPARE(got.size(), block.size());
  QVERIFY(got == block);
  // The block goes out in one write, so the progress changes once, straight to the total.
  QCOMPARE(progress.texts, QStringList{"300000/300000"});
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QCOMPARE(FrameButtons(*bench.window), Idle);
}

void TestSendParallel::terminalBehindTheNameTakesTheWholeBlock() {
  ParallelBench bench;
  // A pseudo-terminal in raw mode stands in for a port that is a terminal:
  // opened without waiting, then written in one blocking write.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The slave side can be opened only after grantpt and unlockpt.
  QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
  // ptsname returns a static buffer that a later call may overwrite; the QByteArray keeps a copy.
  const QByteArray slave = ::ptsname(master);
  // Held open for the whole test, so that the master never sees a hang-up.
  const int held = ::open(slave.constData(), O_RDWR | O_NOCTTY);
  QVERIFY(held >= 0);
  termios raw{};
  // cfmakeraw only alters an existing set of attributes, so the current ones are read first.
  QCOMPARE(::tcgetattr(held, &raw), 0);
  ::cfmakeraw(&raw);
  // Without raw mode the terminal could rewrite output, such as LF into CR LF, and the received
  // bytes would no longer match the block.
  QCOMPARE(::tcsetattr(held, TCSANOW, &raw), 0);
  QVERIFY(QFile::link(QString::fromLocal8Bit(slave), bench.fixture.folder.file("LPT1")));
  const QByteArray block = Pattern(100000);  // more than the terminal buffers
  QByteArray got;
  std::thread reader([&] {
    char chunk[8192];
    // The same limit as for the FIFO: a hundred empty polls of 50 ms, then the reader gives up.
    for (int idle = 0; got.size() < block.size() && idle < 100;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) {
        ++idle;
        continue;
      }
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, n);
    }
  });
  bench.send(block);
  // The reader must be done before the master is closed, since it still polls that descriptor.
  reader.join();
  ::close(held);
  ::close(master);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QCOMPARE(got.size(), block.size());
  QVERIFY(got == block);
  QCOMPARE(bench.progress(), QString("100000/100000"));
}

void TestSendParallel::chosenItemNamesThePort_data() {
  QTest::addColumn<int>("item");
  // Items count from 0 and ports from 1, so item 2 means LPT3.
  QTest::newRow("LPT1") << 0;
  QTest::newRow("LPT3") << 2;
  QTest::newRow("LPT4") << 3;
}

void TestSendParallel::chosenItemNamesThePort() {
  QFETCH(int, item);
  ParallelBench bench;
  // All four files exist, so a write to the wrong port would show up as content there and not as
  // an open error.
  for (int i = 1; i <= 4; ++i) bench.fixture.folder.write(QStringLiteral("LPT%1").arg(i), {});
  bench.window->RadioGroupParallel->setItemIndex(item);
  bench.send("report\r\n");
  for (int i = 1; i <= 4; ++i) {
    const QByteArray content = bench.fixture.folder.read(QStringLiteral("LPT%1").arg(i));
    QCOMPARE(content, i == item + 1 ? QByteArray("report\r\n") : QByteArray());
  }
  QCOMPARE(bench.progress(), QString("8/8"));
}

void TestSendParallel::countZeroStillOpensAndWrites() {
  ParallelBench bench;
  // Old content makes the difference between opening and truncating visible.
  bench.fixture.folder.write("LPT1", "old");
  bench.send({});
  QCOMPARE(bench.fixture.folder.read("LPT1"), QByteArray("old"));  // opened, not emptied
  // Even with nothing to send the progress is written, as "0/0" instead of the initial "0".
  QCOMPARE(bench.progress(), QString("0/0"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
}

void TestSendParallel::failedWriteIsReportedInsideTheFrame() {
  ParallelBench bench;
  // /dev/full can be opened but fails every write with ENOSPC, so the error arises in the write
  // and not in the open.
  QVERIFY(QFile::link("/dev/full", bench.fixture.folder.file("LPT1")));
  QString frameAtMessage;
  // Runs while the message is being shown, and so records the window as the user would see it
  // behind the message.
  bench.fixture.dialogs.onMessage = [&](const QString&) {
    frameAtMessage = FrameButtons(*bench.window) + bench.status() + "|" + bench.progress();
  };
  ProgressRecorder progress(*bench.window);
  bench.send("abcdef");
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Transmit data from parallel error!!! "});
  QCOMPARE(frameAtMessage, Transferring + "Transmit data...|0");
  // The failed block still counts as sent: the progress goes from "0" to "6/6" once the message is
  // over, and the status ends as after a success.
  QCOMPARE(progress.texts, QStringList{"6/6"});
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
}

void TestSendParallel::portThatCannotBeOpenedGivesOnlyTheMessage_data() {
  QTest::addColumn<bool>("heldOpen");
  QTest::newRow("missing") << false;
  QTest::newRow("held open by another program") << true;
}

void TestSendParallel::portThatCannotBeOpenedGivesOnlyTheMessage() {
  QFETCH(bool, heldOpen);
  ParallelBench bench;
  int holder = -1;
  if (heldOpen) {
    bench.fixture.folder.write("LPT1", {});
    holder = ::open(bench.fixture.folder.file("LPT1").toLocal8Bit().constData(), O_RDWR);
    // The lock, not the mere open descriptor, is what makes the port count as held by another
    // program.
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  bench.send("abc");
  // Released before the checks, because a failing QCOMPARE returns from the function at once.
  if (holder >= 0) ::close(holder);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{" Open Parallel Error"});
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(bench.status(), QString());
  QCOMPARE(FrameButtons(*bench.window), Idle);
  // The refused send must not have written to the held file either.
  if (heldOpen) QCOMPARE(bench.fixture.folder.read("LPT1"), QByteArray());
}

VARNOLT_SEND_TEST_MAIN(TestSendParallel)
#include "test_send_parallel.moc"
