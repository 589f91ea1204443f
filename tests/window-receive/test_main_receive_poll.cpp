// The receive poll and the display step: bytes from a pseudo-terminal and the
// TCP buffer reach the log, the two views and the counters; the show limit;
// the log limit; the check boxes; and what may happen inside a display step
// (a send adding TCP bytes, the close handler, a restarted timer).
#include <QTest>
#include <limits>

#include "WindowReceiveHelpers.h"
#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"
#include "support/TestBytes.h"

namespace {

// Runs `work` once from inside the next display step's message pumping.
void DuringNextDisplayStep(QObject* context, std::function<void()> work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace

class TestMainReceivePoll : public QObject {
  Q_OBJECT
 private slots:
  void serialBytesReachLogViewsAndCounters();
  void displayFormats_data();
  void displayFormats();
  void emptyDisplayStepWritesOnlyTheCounters();
  void linesCountFromAClearInsideTheDisplayStep();
  void showLimit();
  void countersStopAtTheirLargestValue();
  void serialAtTheLogLimit_data();
  void serialAtTheLogLimit();
  void moreThanALineDisciplineIsTakenInOneTick();
  void serialPastALineDisciplineClosesThePortAtTheLogLimit();
  void tcpIsLoggedPastTheLimit();
  void logBeyond4GiBStillHoldsSerialInputBack();
  void rs232ClearDropsButRefreshesLamps();
  void ethernetClearLeavesTcpBytesWaiting();
  void tcpBytesAddedDuringTheirDisplayStep();
  void closeHandlerInsideADisplayStep();
  void restartedTimerInsideADisplayStepRunsNoSecondTick();
  void oldLogIsShownBeforeNewBytes();
};

void TestMainReceivePoll::serialBytesReachLogViewsAndCounters() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  QVERIFY(peer.send(QByteArray("\x41\x00\x0A", 3)));
  QVERIFY(WaitForReceived(w, 3));
  QCOMPARE(w.RichEditRNum->Text(), QByteArray("41 00 0A \r\n"));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("A\n"));
  QCOMPARE(w.ReceivedLines, 1);
  QCOMPARE(w.EditRLength->Text(), QByteArray("3"));
  QCOMPARE(w.EditRLine->Text(), QByteArray("1"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("\x41\x00\x0A", 3));

  // A longer stream without line feeds, every byte value but 0x0A: all of
  // it, in order, in the log and in both views.
  QByteArray all;
  for (int i = 0; i < 4 * 256; ++i)
    if (i % 256 != 0x0A) all.append(static_cast<char>(i % 256));
  QVERIFY(peer.send(all));
  QVERIFY(WaitForReceived(w, 3 + all.size()));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("\x41\x00\x0A", 3) + all);
  QCOMPARE(w.RichEditRNum->Text().size(), 11 + 3 * all.size());
  QVERIFY(!w.RichEditRNum->Text().mid(11).contains('\n'));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("A\n") + QByteArray(all).replace('\0', QByteArray()));
  QCOMPARE(w.ReceivedLines, 1);
  QCOMPARE(w.EditRLength->Text(), QByteArray::number(3 + all.size()));
}

void TestMainReceivePoll::displayFormats_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("hex");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("lines");
  QTest::newRow("A NUL LF") << QByteArray("\x41\x00\x0A", 3) << QByteArray("41 00 0A \r\n") << QByteArray("A\n") << 1;
  QTest::newRow("no line feed") << QByteArray("\x01\xFF\x7F") << QByteArray("01 FF 7F ") << QByteArray("\x01\xFF\x7F") << 0;
  QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("0D 0A \r\n") << QByteArray("\r\n") << 1;
  QTest::newRow("only zeros") << QByteArray(3, '\0') << QByteArray("00 00 00 ") << QByteArray() << 0;
  QTest::newRow("two line feeds") << QByteArray("\n\n") << QByteArray("0A \r\n0A \r\n") << QByteArray("\n\n") << 2;
}

void TestMainReceivePoll::displayFormats() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, hex);
  QFETCH(QByteArray, text);
  QFETCH(int, lines);
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  w.ReceivedBytes = 7;  // the display step shows the counter but never changes it
  // Twice: the second block goes behind the first.
  for (int round = 1; round <= 2; ++round) {
    w.ShowReceived(static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.constData()));
    QCOMPARE(w.RichEditRNum->Text(), hex.repeated(round));
    QCOMPARE(w.RichEditRText->Text(), text.repeated(round));
    QCOMPARE(w.ReceivedLines, lines * round);
    QCOMPARE(w.ReceivedBytes, 7);
    QCOMPARE(w.EditRLength->Text(), QByteArray("7"));
    QCOMPARE(w.EditRLine->Text(), QByteArray::number(lines * round));
  }
}

void TestMainReceivePoll::emptyDisplayStepWritesOnlyTheCounters() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  w.RichEditRNum->Append("41 ");
  w.RichEditRText->Append("A");
  w.ReceivedBytes = 5;
  w.ReceivedLines = 2;
  const std::uint8_t unused = 0x0A;
  w.ShowReceived(0, &unused);
  QCOMPARE(w.RichEditRNum->Text(), QByteArray("41 "));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("A"));
  QCOMPARE(w.ReceivedLines, 2);
  QCOMPARE(w.EditRLength->Text(), QByteArray("5"));
  QCOMPARE(w.EditRLine->Text(), QByteArray("2"));
}

void TestMainReceivePoll::linesCountFromAClearInsideTheDisplayStep() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  w.ReceivedLines = 10;
  // An event re-posts itself before every byte; once two line feeds have been
  // counted (the messages before byte 2) it resets the count as "Clear" does.
  // However many events one pass runs, the count only moves between passes.
  bool cleared = false;
  std::function<void()> step = [&] {
    if (w.ReceivedLines == 12) {
      w.ReceivedLines = 0;
      cleared = true;
      return;
    }
    if (!cleared) QMetaObject::invokeMethod(&w, step, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&w, step, Qt::QueuedConnection);
  const QByteArray block("\n\n\n\n");
  w.ShowReceived(4, reinterpret_cast<const std::uint8_t*>(block.constData()));
  QVERIFY(cleared);
  QCOMPARE(w.ReceivedLines, 2);  // bytes 2 and 3
  QCOMPARE(w.EditRLine->Text(), QByteArray("2"));
  QCOMPARE(w.RichEditRText->Text(), block);
}

void TestMainReceivePoll::showLimit() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  w.CheckBoxMore->setChecked(false);
  w.ReceivedBytes = 32700;
  const QByteArray first = QByteArray(67, 'a') + "\n";
  AddTcpReply(w, first);
  w.Timer1Timer(w.Timer1);
  QCOMPARE(w.ReceivedBytes, 32768);
  QCOMPARE(w.RichEditRText->Text(), first);  // exactly at the limit: shown
  QCOMPARE(w.ReceivedLines, 1);

  AddTcpReply(w, "\n");
  w.Timer1Timer(w.Timer1);
  QCOMPARE(w.EditRLength->Text(), QByteArray("32769"));
  QCOMPARE(w.EditRLine->Text(), QByteArray("1"));
  QCOMPARE(w.RichEditRText->Text(), first);  // past it: logged and counted only
  QCOMPARE(fixture.folder.read("Receive.tmp"), first + "\n");

  w.CheckBoxMore->setChecked(true);
  AddTcpReply(w, "z\n");
  w.Timer1Timer(w.Timer1);
  QCOMPARE(w.RichEditRText->Text(), first + "z\n");  // the skipped byte is not shown later
  QCOMPARE(w.ReceivedLines, 2);
  QCOMPARE(w.ReceivedBytes, 32771);
}

void TestMainReceivePoll::countersStopAtTheirLargestValue() {
  // TCP input is not held back by the log limit, so the 32-bit counters can
  // reach their end. They stay there: a count that turned negative would pass
  // the show limit's test again and show blocks past it.
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  w.CheckBoxMore->setChecked(false);
  w.ReceivedBytes = std::numeric_limits<std::int32_t>::max() - 10;
  AddTcpReply(w, QByteArray(100, 'b'));
  w.Timer1Timer(w.Timer1);
  QCOMPARE(w.ReceivedBytes, std::numeric_limits<std::int32_t>::max());
  QCOMPARE(w.EditRLength->Text(), QByteArray("2147483647"));
  QCOMPARE(w.RichEditRText->Text(), QByteArray());
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray(100, 'b'));

  w.CheckBoxMore->setChecked(true);
  w.ReceivedLines = std::numeric_limits<std::int32_t>::max() - 1;
  AddTcpReply(w, "\n\n\n");
  w.Timer1Timer(w.Timer1);
  QCOMPARE(w.ReceivedBytes, std::numeric_limits<std::int32_t>::max());
  QCOMPARE(w.ReceivedLines, std::numeric_limits<std::int32_t>::max());
  QCOMPARE(w.EditRLine->Text(), QByteArray("2147483647"));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("\n\n\n"));
}

void TestMainReceivePoll::serialAtTheLogLimit_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("rs232Ticked");
  QTest::newRow("64 ticked") << 64 << true;
  QTest::newRow("64 clear") << 64 << false;
  QTest::newRow("63 ticked") << 63 << true;
  QTest::newRow("63 clear") << 63 << false;
}

void TestMainReceivePoll::serialAtTheLogLimit() {
  QFETCH(int, count);
  QFETCH(bool, rs232Ticked);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  const QString log = fixture.folder.file("Receive.tmp");
  const qint64 start = ReceiveLogLimit - 64;
  TFormMain& w = fixture.Start();
  // Grown after the start-up load, which need not show 15 MiB of zeros:
  // every write of the window goes to the log\'s end all the same.
  QVERIFY(GrowLog(log, start));
  QVERIFY(w.ComOpen);
  w.Timer1->stop();
  w.CheckBoxRs232Enable->setChecked(rs232Ticked);
  QVERIFY(peer.send(QByteArray(count, 's')));
  QVERIFY(WaitForSerialInput(w, static_cast<std::uint32_t>(count)));
  w.Timer1Timer(w.Timer1);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  QCOMPARE(w.StatusBar1->PanelText(1), QString("COM1 9600,N,8,1 RTS "));
  if (count == 64) {
    QVERIFY(!w.ComOpen);
    QCOMPARE(w.ShapeCom->brushColor(), Red);
    QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
    QCOMPARE(FileSize(log), start);
    QCOMPARE(w.ReceivedBytes, 0);
    QVERIFY(w.Timer1->isActive());
    return;
  }
  QVERIFY(w.ComOpen);
  QCOMPARE(FileSize(log), start + (rs232Ticked ? count : 0));
  QCOMPARE(w.ReceivedBytes, rs232Ticked ? count : 0);
  if (!rs232Ticked) {
    // Read and dropped: nothing is left waiting.
    std::uint32_t waiting = 1;
    QVERIFY(SerialBytesWaiting(w.ComHandle, waiting));
    QCOMPARE(waiting, 0u);
    return;
  }
  // The log is now one byte short: a single further byte reaches the limit.
  QVERIFY(peer.send("x"));
  QVERIFY(WaitForSerialInput(w, 1));
  w.Timer1Timer(w.Timer1);
  QVERIFY(!w.ComOpen);
  QCOMPARE(FileSize(log), ReceiveLogLimit - 1);
}

// A pseudo-terminal reports at most 4095 waiting bytes at a time (its line
// discipline's buffer), with the rest of what the device sent queued behind.
constexpr std::uint32_t kLineDisciplineBytes = 4095;

void TestMainReceivePoll::moreThanALineDisciplineIsTakenInOneTick() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  w.Timer1->stop();
  const QByteArray stream = test_bytes::Pattern(9000);
  QVERIFY(peer.send(stream));
  QVERIFY(WaitForSerialInput(w, kLineDisciplineBytes));

  w.Timer1Timer(w.Timer1);
  const std::int32_t taken = w.ReceivedBytes;
  QVERIFY2(taken > static_cast<std::int32_t>(kLineDisciplineBytes), qPrintable(QString::number(taken)));
  // One block: logged, counted and shown whole, in order.
  QCOMPARE(fixture.folder.read("Receive.tmp"), stream.left(taken));
  QCOMPARE(w.RichEditRNum->Length(), 3 * taken + 2 * stream.left(taken).count('\n'));
  QCOMPARE(w.EditRLength->Text(), QByteArray::number(taken));

  w.Timer1->start();
  QVERIFY(WaitForReceived(w, static_cast<std::int32_t>(stream.size())));
  QCOMPARE(fixture.folder.read("Receive.tmp"), stream);
}

void TestMainReceivePoll::serialPastALineDisciplineClosesThePortAtTheLogLimit() {
  // The log-limit test holds for every read of the tick: what fits is taken,
  // and the first bytes that would reach the limit close the port.
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  const QString log = fixture.folder.file("Receive.tmp");
  const qint64 start = ReceiveLogLimit - kLineDisciplineBytes - 2;
  TFormMain& w = fixture.Start();
  // Grown after the start-up load, which need not show 15 MiB of zeros:
  // every write of the window goes to the log\'s end all the same.
  QVERIFY(GrowLog(log, start));
  QVERIFY(w.ComOpen);
  w.Timer1->stop();
  const QByteArray stream = test_bytes::Pattern(9000);
  QVERIFY(peer.send(stream));
  QVERIFY(WaitForSerialInput(w, kLineDisciplineBytes));

  w.Timer1Timer(w.Timer1);
  QVERIFY(!w.ComOpen);
  QCOMPARE(w.ComHandle, nullptr);
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  const qint64 logged = FileSize(log) - start;
  QVERIFY2(logged >= kLineDisciplineBytes && start + logged < ReceiveLogLimit, qPrintable(QString::number(logged)));
  QCOMPARE(FileTail(log, logged), stream.left(logged));
  QCOMPARE(w.ReceivedBytes, logged);
}

void TestMainReceivePoll::tcpIsLoggedPastTheLimit() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  const QString log = fixture.folder.file("Receive.tmp");
  TFormMain& w = fixture.Start();
  // Grown after the start-up load, which need not show 15 MiB of zeros:
  // every write of the window goes to the log\'s end all the same.
  QVERIFY(GrowLog(log, ReceiveLogLimit - 64));
  w.Timer1->stop();
  AddTcpReply(w, QByteArray(100, 't'));
  w.Timer1Timer(w.Timer1);
  QCOMPARE(FileSize(log), ReceiveLogLimit + 36);
  QCOMPARE(w.ReceivedBytes, 100);
  QVERIFY(w.ComOpen);
  // Past the limit, the first serial byte closes the port.
  QVERIFY(peer.send("s"));
  QVERIFY(WaitForSerialInput(w, 1));
  w.Timer1Timer(w.Timer1);
  QVERIFY(!w.ComOpen);
  QCOMPARE(FileSize(log), ReceiveLogLimit + 36);
}

void TestMainReceivePoll::logBeyond4GiBStillHoldsSerialInputBack() {
  // TCP input can take the log anywhere past the limit, 4 GiB included; a
  // size that no longer fits 32 bits still counts as past it.
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  const QString log = fixture.folder.file("Receive.tmp");
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  const qint64 size = (qint64{1} << 32) + 10;
  QVERIFY(::truncate(log.toLocal8Bit().constData(), size) == 0);
  QVERIFY(peer.send("s"));
  QVERIFY(WaitForSerialInput(w, 1));
  w.Timer1Timer(w.Timer1);
  QVERIFY(!w.ComOpen);
  QCOMPARE(FileSize(log), size);
  QCOMPARE(w.ReceivedBytes, 0);
}

void TestMainReceivePoll::rs232ClearDropsButRefreshesLamps() {
  FakeModemLines lines;
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  w.CheckBoxRs232Enable->setChecked(false);
  lines.Set(true);
  QVERIFY(peer.send("gone"));
  QTRY_COMPARE(ModemLamps(w), (QList<QColor>{Lime, Lime, Red, Lime}));
  QVERIFY(QTest::qWaitFor(
      [&] {
        std::uint32_t waiting = 1;
        return SerialBytesWaiting(w.ComHandle, waiting) && waiting == 0;
      },
      3000));
  QTest::qWait(60);
  QCOMPARE(w.ReceivedBytes, 0);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());
  QCOMPARE(w.RichEditRText->Text(), QByteArray());
  w.CheckBoxRs232Enable->setChecked(true);
  QVERIFY(peer.send("kept"));
  QVERIFY(WaitForReceived(w, 4));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("kept"));
}

void TestMainReceivePoll::ethernetClearLeavesTcpBytesWaiting() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.CheckBoxEthernet->setChecked(false);
  AddTcpReply(w, "one,");
  QTest::qWait(60);
  AddTcpReply(w, "two\n");
  QTest::qWait(60);
  QCOMPARE(w.TcpReceiveCount, 8);
  QCOMPARE(w.ReceivedBytes, 0);
  w.Timer1->stop();
  w.CheckBoxEthernet->setChecked(true);
  w.Timer1Timer(w.Timer1);  // one tick takes them all, as one block
  QCOMPARE(w.TcpReceiveCount, 0);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("one,two\n"));
  QCOMPARE(w.RichEditRNum->Text(), QByteArray("6F 6E 65 2C 74 77 6F 0A \r\n"));
  QCOMPARE(w.ReceivedBytes, 8);
}

void TestMainReceivePoll::tcpBytesAddedDuringTheirDisplayStep() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  AddTcpReply(w, "first");
  DuringNextDisplayStep(&w, [&] { AddTcpReply(w, "second"); });
  w.Timer1Timer(w.Timer1);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("first"));
  QCOMPARE(w.TcpReceiveCount, 6);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.TcpReceiveBuffer.data()), 6), QByteArray("second"));
  w.Timer1Timer(w.Timer1);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("firstsecond"));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("firstsecond"));
  QCOMPARE(w.TcpReceiveCount, 0);
  QCOMPARE(w.ReceivedBytes, 11);
}

void TestMainReceivePoll::closeHandlerInsideADisplayStep() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  QVERIFY(peer.send("serial"));
  QVERIFY(WaitForSerialInput(w, 6));
  AddTcpReply(w, "tcp");
  bool closedInside = false;
  DuringNextDisplayStep(&w, [&] {
    fixture.CloseAnsweringYes();
    closedInside = !w.ComOpen && !w.ReceiveLogHandle.IsOpen();
  });
  w.Timer1Timer(w.Timer1);
  QVERIFY(closedInside);
  // The tick finished its TCP block but touched neither closed handle after,
  // and left the timer stopped.
  QCOMPARE(w.ReceivedBytes, 3);
  QCOMPARE(w.RichEditRText->Text(), QByteArray("tcp"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("tcp"));
  QVERIFY(!w.ComOpen);
  QVERIFY(!w.Timer1->isActive());
  QTest::qWait(60);
  QVERIFY(!w.Timer1->isActive());
}

void TestMainReceivePoll::restartedTimerInsideADisplayStepRunsNoSecondTick() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  AddTcpReply(w, "outer");
  int waitingAfterPause = -1;
  DuringNextDisplayStep(&w, [&] {
    // As "Clear" or a serial setup does: the timer is started again while
    // the tick still runs. Ticks that fire now must not take these bytes.
    w.Timer1->start();
    AddTcpReply(w, "inner");
    QTest::qWait(80);
    waitingAfterPause = w.TcpReceiveCount;
  });
  w.Timer1Timer(w.Timer1);
  // "outer" was taken by the tick; "inner" waited through four timer periods.
  QCOMPARE(waitingAfterPause, 10);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("outer"));
  QVERIFY(w.Timer1->isActive());
  QVERIFY(WaitForReceived(w, 10));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("outerinner"));
}

void TestMainReceivePoll::oldLogIsShownBeforeNewBytes() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  // An old log long enough that showing it lets many timer periods pass.
  const QByteArray old = QByteArray("old line\n").repeated(200000);
  fixture.folder.write("Receive.tmp", old);
  fixture.window = std::make_unique<TFormMain>();
  TFormMain& w = *fixture.window;
  QVERIFY(w.ComOpen);
  QVERIFY(peer.send("NEW"));
  w.show();
  QVERIFY(QTest::qWaitFor([&] { return w.FirstActivationDone(); }, 10000));
  QVERIFY(WaitForReceived(w, 3));
  QCOMPARE(fixture.folder.read("Receive.tmp"), old + "NEW");
  const QByteArray text = w.RichEditRText->Text();
  QCOMPARE(text.size(), old.size() + 3);
  QVERIFY(text.startsWith(old.left(1000)));
  QVERIFY(text.endsWith("old line\nNEW"));
  QCOMPARE(w.ReceivedLines, 200000);
}

QTEST_MAIN(TestMainReceivePoll)
#include "test_main_receive_poll.moc"
