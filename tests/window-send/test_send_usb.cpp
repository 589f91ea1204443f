// The USB send path against an emulated USB printer.
#include <QTest>

#include <atomic>

#include "SendTestSupport.h"
#include "support/UmockdevPrinter.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Pattern;

// The printer exists before the window, which lists USB devices as it is
// built and selects the last (the only) one, and goes after it.
struct PrinterFirst {
  UmockdevPrinter printer;
};

struct UsbBench : PrinterFirst, SendBench {
  UsbBench() { start(PortUsb); }
  // Runs on the printer's thread during every block write: `onBlock` with
  // the block's number (0 first) since this call, and its result as the
  // write's errno. Also records, on the window thread, the progress text
  // that the cancel check after that block finds.
  void watchBlocks(std::function<int(int)> onBlock = {}) {
    blockProgress.clear();
    auto base = std::make_shared<std::atomic<int>>(-1);
    printer.setWriteHook([this, base, onBlock](int call) {
      int expected = -1;
      base->compare_exchange_strong(expected, call);
      const int block = call - base->load();
      QMetaObject::invokeMethod(
          window, [this] { blockProgress.append(window->EditTLength->text()); }, Qt::QueuedConnection);
      return onBlock ? onBlock(block) : 0;
    });
  }
  QStringList blockProgress;
};

}  // namespace

class TestSendUsb : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void blocksOf64WithProgressEvery16_data();
  void blocksOf64WithProgressEvery16();
  void failingBlockEndsTheTransfer_data();
  void failingBlockEndsTheTransfer();
  void cancelDuringBlock3Gives192();
  void noDeviceSelectedGivesOnlyTheMessage();
  void repliesDuringAndAfterTheSendReachTheLog();
  void everySendReopensTheDevice();
  void exitAnsweredNoDuringTheTransferFailsTheNextBlock();
};

void TestSendUsb::initTestCase() {
  UmockdevPrinter probe;
  if (!probe.isValid()) QSKIP("no umockdev test bed (run under umockdev-wrapper)");
}

void TestSendUsb::blocksOf64WithProgressEvery16_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QStringList>("afterEachBlock");
  QTest::addColumn<QString>("final");
  // The frame's buttons and status text at each change of the progress text:
  // inside the loop while the frame is open; the last text after the buttons
  // are restored and before "Transmit data finished". (A last text equal to
  // the loop's last changes nothing, so it is not seen.)
  QTest::addColumn<QStringList>("framesAtProgress");
  const QString inLoop = Transferring + "Transmit data...";
  const QString closing = Idle + "Transmit data...";
  QTest::newRow("0 bytes") << 0 << QStringList() << "0/0" << QStringList{closing};
  QTest::newRow("64 bytes") << 64 << QStringList{"0"} << "64/64" << QStringList{closing};
  QStringList thousand(15, "0");
  thousand << "1000/1000";  // the short sixteenth block brings it
  QTest::newRow("1000 bytes") << 1000 << thousand << "1000/1000" << QStringList{inLoop};
  QStringList twoK = QStringList(15, "0") << QStringList(16, "1024/2048");
  twoK << "2048/2048";
  QTest::newRow("2048 bytes") << 2048 << twoK << "2048/2048" << QStringList{inLoop, inLoop};
}

void TestSendUsb::blocksOf64WithProgressEvery16() {
  QFETCH(int, count);
  QFETCH(QStringList, afterEachBlock);
  QFETCH(QString, final);
  QFETCH(QStringList, framesAtProgress);
  UsbBench bench;
  const int opensBefore = bench.printer.opens();
  bench.watchBlocks();
  QStringList frames;
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged,
                   [&] { frames.append(FrameButtons(*bench.window) + bench.status()); });
  const QByteArray data = Pattern(count);
  bench.send(data);
  // The emulated node counts an open at its first use, so only a send that
  // writes shows it; a send of nothing still leaves a device open.
  if (count > 0) QCOMPARE(bench.printer.opens(), opensBefore + 1);
  QVERIFY(UsbReader->DeviceHandle() != nullptr);
  QVERIFY(bench.printer.waitForWritten(count));
  QCOMPARE(bench.printer.written(), data);
  QList<QByteArray> expectedWrites;
  for (int at = 0; at < count; at += 64) expectedWrites.append(data.mid(at, 64));
  QCOMPARE(bench.printer.writes(), expectedWrites);
  QCOMPARE(bench.blockProgress, afterEachBlock);
  QCOMPARE(frames, framesAtProgress);
  QCOMPARE(bench.progress(), final);
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QVERIFY(bench.window->UsbOpen);  // left open for the replies
}

void TestSendUsb::failingBlockEndsTheTransfer_data() {
  QTest::addColumn<int>("failing");
  QTest::addColumn<QString>("final");
  QTest::newRow("first block") << 0 << "64/1000";
  QTest::newRow("last, shorter block") << 15 << "1000/1000";
}

void TestSendUsb::failingBlockEndsTheTransfer() {
  QFETCH(int, failing);
  QFETCH(QString, final);
  UsbBench bench;
  bench.watchBlocks([failing](int block) { return block == failing ? EIO : 0; });
  QString atMessage;
  bench.fixture.dialogs.onMessage = [&](const QString&) { atMessage = FrameButtons(*bench.window) + bench.status(); };
  const QByteArray data = Pattern(1000);
  bench.send(data);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Transmit data from USB error!!! "});
  QCOMPARE(atMessage, Transferring + "Transmit data...");
  QCOMPARE(bench.printer.written(), data.left(64 * failing));  // nothing after the failed block
  QCOMPARE(bench.progress(), final);
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
}

void TestSendUsb::cancelDuringBlock3Gives192() {
  UsbBench bench;
  QPushButton* cancel = bench.window->ButtonCancel;
  bench.watchBlocks([cancel](int block) {
    // The click waits in the queue until the cancel check after block 3.
    if (block == 2) QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    return 0;
  });
  QStringList frames;
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged,
                   [&] { frames.append(FrameButtons(*bench.window) + bench.status()); });
  const QByteArray data = Pattern(1000);
  bench.send(data);
  QCOMPARE(bench.printer.written(), data.left(192));
  QCOMPARE(frames, QStringList{Idle + "Transmit data..."});  // written once the frame has closed
  QCOMPARE(bench.progress(), QString("192/1000"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
}

void TestSendUsb::noDeviceSelectedGivesOnlyTheMessage() {
  UsbBench bench;
  bench.window->ComboBoxUSB->setCurrentIndex(-1);
  bench.send("abc");
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{" Open USB Port Error"});
  QVERIFY(!bench.window->UsbOpen);
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(bench.status(), QString());
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.printer.written(), QByteArray());
}

void TestSendUsb::repliesDuringAndAfterTheSendReachTheLog() {
  UsbBench bench;
  UmockdevPrinter& printer = bench.printer;
  bench.watchBlocks([&printer](int block) {
    if (block == 1) printer.sendReply("DURING;");
    return 0;
  });
  bench.send(Pattern(64 * 40));
  printer.sendReply("AFTER");
  QVERIFY(WaitUntil([&] { return bench.fixture.folder.read("Receive.tmp") == "DURING;AFTER"; }));
  QCOMPARE(bench.window->RichEditRText->Text(), QByteArray("DURING;AFTER"));
}

void TestSendUsb::everySendReopensTheDevice() {
  UsbBench bench;
  const int opensBefore = bench.printer.opens();
  bench.send("first");
  bench.send("second");
  QCOMPARE(bench.printer.opens(), opensBefore + 2);
  QCOMPARE(bench.printer.writes(), (QList<QByteArray>{"first", "second"}));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QCOMPARE(bench.progress(), QString("6/6"));
}

void TestSendUsb::exitAnsweredNoDuringTheTransferFailsTheNextBlock() {
  // "Exit" closes the device under the running loop; the exit question is
  // answered No, so the window stays and the next block finds no device.
  UsbBench bench;
  bench.fixture.dialogs.yesNo.push_back(false);
  TFormMain* window = bench.window;
  bench.watchBlocks([window](int block) {
    if (block == 2) QMetaObject::invokeMethod(window, [window] { window->Exit1Click(window); }, Qt::QueuedConnection);
    return 0;
  });
  const QByteArray data = Pattern(1000);
  bench.send(data);
  QCOMPARE(bench.fixture.dialogs.questions.size(), 1);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Transmit data from USB error!!! "});
  QCOMPARE(bench.printer.written(), data.left(192));
  QCOMPARE(bench.progress(), QString("256/1000"));  // the failed block counts
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QVERIFY(bench.window->isVisible());
}

VARNOLT_SEND_TEST_MAIN(TestSendUsb)
#include "test_send_usb.moc"
