// The receive log left by earlier runs, shown once at the first activation.
#include <QTest>

#include "OtherOpener.h"
#include "ReceiveViewsText.h"
#include "app/core/ReceiveLogFile.h"
#include "support/MainWindowFixture.h"

namespace {

// `n` bytes of a file at `offset`, read without loading the whole file.
QByteArray BytesAt(const QString& path, qint64 offset, int n) {
  QFile file(path);
  // A failed open or seek gives an empty array, which cannot match the non-empty bytes the callers
  // expect.
  if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
  return file.read(n);
}

}  // namespace

// Starts the window over a prepared "Receive.tmp" and compares both receive views, the counters
// and the file. What shapes the load, such as the file, a foreign lock, the check box or the
// allocator hook, has to be in place before the window is activated, because the log is read then.
// Bytes that arrive later go through ReceiveOverTcp, which returns once the poll has taken them.
class TestReceiveLogAtStart : public QObject {
  Q_OBJECT
 private slots:
  void wholeLogShownOnce_data();
  void wholeLogShownOnce();
  void nextBlockLandsBehindTheLog();
  void logThatCannotBeOpenedShowsNothing();
  void logThatIsNotLoadedIsStillAppendedTo_data();
  void logThatIsNotLoadedIsStillAppendedTo();
};

void TestReceiveLogAtStart::wholeLogShownOnce_data() {
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<bool>("showAll");
  QByteArray large;
  // The lines grow from 8 to 11 bytes, so the loop ends after 3738 lines with 40008 bytes, well
  // past 32768.
  for (int i = 0; large.size() < 40000; ++i) large += "line " + QByteArray::number(i) + "\r\n";
  const QByteArray mixed("A\0\n\xFF\x80\r\nend", 9);
  QTest::newRow("lines, Show All Data ticked") << large << true;
  QTest::newRow("lines past 32768, Show All Data clear") << large << false;
  QTest::newRow("zero and high bytes") << mixed << false;
  QTest::newRow("no line feed") << QByteArray("abc") << true;
  QTest::newRow("empty log") << QByteArray() << true;
}

void TestReceiveLogAtStart::wholeLogShownOnce() {
  QFETCH(QByteArray, log);
  QFETCH(bool, showAll);
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", log);
  TFormMain& window = fixture.Construct();
  // Set between construction and showing, as the first activation would otherwise load the log
  // with the box in its initial state.
  window.CheckBoxMore->setChecked(showAll);
  fixture.ShowAndWaitForActivation();
  const QByteArray lines = QByteArray::number(log.count('\n'));
  QCOMPARE(window.RichEditRText->Text(), ExpectedTextView(log));
  QCOMPARE(window.RichEditRNum->Text(), ExpectedHexView(log));
  QCOMPARE(window.EditRLine->Text(), lines);
  // The length field counts bytes received in this run, so a loaded log leaves it at 0 while its
  // lines do count.
  QCOMPARE(window.EditRLength->Text(), QByteArray("0"));
  QCOMPARE(window.ReceivedBytes, 0);
  // Later activations do not show it again.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  // sendEvent has delivered the event already; the wait gives anything it may have queued time to
  // run before the views are compared.
  QTest::qWait(50);
  QCOMPARE(window.RichEditRText->Text(), ExpectedTextView(log));
  QCOMPARE(window.EditRLine->Text(), lines);
  QCOMPARE(fixture.folder.read("Receive.tmp"), log);
}

void TestReceiveLogAtStart::nextBlockLandsBehindTheLog() {
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "earlier run\n");
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, "now\n"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("earlier run\nnow\n"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("earlier run\nnow\n"));
  QCOMPARE(window.EditRLength->Text(), QByteArray("4"));
  // One line from the loaded log plus one from the new block, whereas the length above covers the
  // 4 new bytes alone.
  QCOMPARE(window.EditRLine->Text(), QByteArray("2"));
}

void TestReceiveLogAtStart::logThatCannotBeOpenedShowsNothing() {
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "held\n");
  // A flock lock belongs to the open file, not to the process, so this second open conflicts with
  // the window's own although both are in one process.
  OtherOpener other(fixture.folder.file("Receive.tmp"));
  QVERIFY(other.holds());
  TFormMain& window = fixture.Start();
  QVERIFY(!window.ReceiveLogHandle.IsOpen());
  QCOMPARE(window.RichEditRText->Text(), QByteArray());
  QCOMPARE(window.RichEditRNum->Text(), QByteArray());
  QCOMPARE(window.ReceivedLines, 0);
}

void TestReceiveLogAtStart::logThatIsNotLoadedIsStillAppendedTo_data() {
  QTest::addColumn<qint64>("size");
  QTest::addColumn<bool>("noMemory");
  // The size is 4294967306 bytes; cut to 32 bits it would read as 10, a length that looks
  // loadable.
  QTest::newRow("past 4 GiB (sparse)") << (qint64(4) << 30) + 10 << false;
  QTest::newRow("no memory for the block") << qint64(5000) << true;
}

void TestReceiveLogAtStart::logThatIsNotLoadedIsStillAppendedTo() {
  QFETCH(qint64, size);
  QFETCH(bool, noMemory);
  MainWindowFixture fixture;
  const QByteArray head = "head of an earlier run\n";
  fixture.folder.write("Receive.tmp", head);
  const QString path = fixture.folder.file("Receive.tmp");
  if (!QFile::resize(path, size)) QSKIP("no sparse file of that size here");
  bool allocationRefused = false;
  if (noMemory) {
    // 5000 bytes would normally fit, so the refusal has to be provoked through the hook.
    SetReceiveLogBlockAllocatorForTesting([&](std::size_t) -> std::vector<std::uint8_t> {
      allocationRefused = true;
      throw std::bad_alloc();
    });
  }
  TFormMain& window = fixture.Start();
  // The hook refers to a local variable, so it is taken out before a failing check can leave the
  // function.
  SetReceiveLogBlockAllocatorForTesting({});
  // For the refused block this proves that the load came as far as asking for memory; without it
  // the empty view below could have another cause.
  QCOMPARE(allocationRefused, noMemory);
  QVERIFY(window.ReceiveLogHandle.IsOpen());
  QCOMPARE(window.RichEditRText->Text(), QByteArray());  // not shown
  QCOMPARE(window.EditRLine->Text(), QByteArray("0"));

  // A TCP reply after the start lands behind everything the log holds.
  QVERIFY(ReceiveOverTcp(window, "reply\n"));
  QCOMPARE(QFileInfo(path).size(), size + 6);
  QCOMPARE(BytesAt(path, 0, head.size()), head);
  // Only the two ends are read, as comparing more than 4 GiB of zeros would be slow and need the
  // memory; the size check covers the middle.
  QCOMPARE(BytesAt(path, size, 6), QByteArray("reply\n"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("reply\n"));
}

QTEST_MAIN(TestReceiveLogAtStart)
#include "test_receive_log_at_start.moc"
