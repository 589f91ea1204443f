// "Clear", "Save" and "Save &Received File": the log emptied, copied byte for
// byte, and the poll going on behind both.
#include <QTest>

#include <functional>

#include "OtherOpener.h"
#include "ReceiveViewsText.h"
#include "support/MainWindowFixture.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::Pattern;

using Command = std::function<void(TFormMain&)>;

// The two copy commands, which behave alike.
void AddCopyCommands() {
  QTest::addColumn<Command>("copy");
  QTest::newRow("Save") << Command([](TFormMain& w) { w.ButtonSave->click(); });
  QTest::newRow("Save Received File") << Command([](TFormMain& w) { w.SaveReceivedFile1->trigger(); });
}

}  // namespace

Q_DECLARE_METATYPE(Command)

class TestReceiveLogCommands : public QObject {
  Q_OBJECT
 private slots:
  void copyIsTheWholeLog_data() { AddCopyCommands(); }
  void copyIsTheWholeLog();
  void cancelCreatesNothing_data() { AddCopyCommands(); }
  void cancelCreatesNothing();
  void uncreatableCopyIsReportedInTheStatusBar_data();
  void uncreatableCopyIsReportedInTheStatusBar();
  void emptyLogCopiesAsAnEmptyFile_data() { AddCopyCommands(); }
  void emptyLogCopiesAsAnEmptyFile();
  void bothCommandsGiveTheSameFileAndReplaceIt();
  void logNotOpenCopiesAsAnEmptyFile();
  void clearEmptiesLogViewsAndCounters();
  void clearLeavesWaitingTcpBytesForTheNextTick();
  void clearLetsBlocksBeShownAgain();
  void clearInsideADisplayStepStartsNoSecondTick();
};

void TestReceiveLogCommands::copyIsTheWholeLog() {
  QFETCH(Command, copy);
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "from the last run\n");
  TFormMain& window = fixture.Start();
  window.CheckBoxMore->setChecked(false);
  // Past 32768 bytes the blocks are logged but no longer shown.
  const QByteArray first = Pattern(30000, 1), second = Pattern(4000, 2), third = Pattern(3000, 3);
  for (const QByteArray& block : {first, second, third}) QVERIFY(ReceiveOverTcp(window, block));
  QCOMPARE(window.RichEditRText->Text(), ExpectedTextView("from the last run\n" + first));
  const QByteArray log = "from the last run\n" + first + second + third;
  QCOMPARE(fixture.folder.read("Receive.tmp"), log);

  window.StatusBar1->SetPanelText(0, "before");
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("copy.bin"));
  copy(window);
  QCOMPARE(fixture.folder.read("copy.bin"), log);
  QCOMPARE(window.StatusBar1->PanelText(0), QString("before"));
  // The next block lands behind the copied bytes, not over them.
  QVERIFY(ReceiveOverTcp(window, "after"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), log + "after");
}

void TestReceiveLogCommands::cancelCreatesNothing() {
  QFETCH(Command, copy);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, "logged"));
  window.StatusBar1->SetPanelText(0, "before");
  const QStringList entries = QDir(fixture.folder.qpath()).entryList(QDir::AllEntries | QDir::System);
  fixture.dialogs.saveFiles.push_back(std::nullopt);
  copy(window);
  QCOMPARE(fixture.dialogs.saveDialogs.size(), 1);
  QCOMPARE(QDir(fixture.folder.qpath()).entryList(QDir::AllEntries | QDir::System), entries);
  QCOMPARE(window.StatusBar1->PanelText(0), QString("before"));
  QVERIFY(ReceiveOverTcp(window, " more"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("logged more"));
}

void TestReceiveLogCommands::uncreatableCopyIsReportedInTheStatusBar_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("in a missing folder") << "missing/copy.bin";
  QTest::newRow("a folder") << ".";
  QTest::newRow("the log itself") << "Receive.tmp";
}

void TestReceiveLogCommands::uncreatableCopyIsReportedInTheStatusBar() {
  QFETCH(QString, target);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, "logged"));
  fixture.dialogs.saveFiles.push_back(fixture.folder.file(target));
  window.ButtonSave->click();
  QCOMPARE(window.StatusBar1->PanelText(0), QString("Save received file error!!!"));
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});  // no message box
  QVERIFY(ReceiveOverTcp(window, " more"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("logged more"));
}

void TestReceiveLogCommands::emptyLogCopiesAsAnEmptyFile() {
  QFETCH(Command, copy);
  MainWindowFixture fixture;
  fixture.folder.write("copy.bin", "an older copy");
  TFormMain& window = fixture.Start();
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("copy.bin"));
  copy(window);
  QVERIFY(fixture.folder.exists("copy.bin"));
  QCOMPARE(fixture.folder.read("copy.bin"), QByteArray());
}

void TestReceiveLogCommands::bothCommandsGiveTheSameFileAndReplaceIt() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, Pattern(5000, 7)));
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("one.bin"));
  window.ButtonSave->click();
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("two.bin"));
  window.SaveReceivedFile1->trigger();
  QCOMPARE(fixture.folder.read("one.bin"), Pattern(5000, 7));
  QCOMPARE(fixture.folder.read("two.bin"), Pattern(5000, 7));
  // The dialog offers the name chosen last; a second copy to it replaces the
  // first whole, also when it is shorter.
  window.ButtonClear->click();
  QVERIFY(ReceiveOverTcp(window, "short"));
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("one.bin"));
  window.ButtonSave->click();
  QCOMPARE(fixture.dialogs.saveDialogs,
           (QStringList{QString(), fixture.folder.file("one.bin"), fixture.folder.file("two.bin")}));
  QCOMPARE(fixture.folder.read("one.bin"), QByteArray("short"));
  QCOMPARE(fixture.dialogs.questions.size(), 0);
}

void TestReceiveLogCommands::logNotOpenCopiesAsAnEmptyFile() {
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "held elsewhere");
  OtherOpener other(fixture.folder.file("Receive.tmp"));
  QVERIFY(other.holds());
  TFormMain& window = fixture.Start();
  QVERIFY(!window.ReceiveLogHandle.IsOpen());
  // Blocks are still counted and shown, but reach no log.
  QVERIFY(ReceiveOverTcp(window, "shown"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("shown"));
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("copy.bin"));
  window.ButtonSave->click();
  QVERIFY(fixture.folder.exists("copy.bin"));
  QCOMPARE(fixture.folder.read("copy.bin"), QByteArray());
  QCOMPARE(window.StatusBar1->PanelText(0), QString());
  // "Clear" cannot create the log while it is held; once it is free it can.
  window.ButtonClear->click();
  QVERIFY(!window.ReceiveLogHandle.IsOpen());
  other.Release();
  window.ButtonClear->click();
  QVERIFY(window.ReceiveLogHandle.IsOpen());
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());
  QVERIFY(ReceiveOverTcp(window, "logged"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("logged"));
}

void TestReceiveLogCommands::clearEmptiesLogViewsAndCounters() {
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "old\nlog\n");
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, "new\n"));
  QTest::keyClicks(window.RichEditTText, "transmit side");
  window.CheckBoxUsbEnable->setChecked(false);
  QCOMPARE(window.EditRLine->Text(), QByteArray("3"));
  window.ButtonClear->click();
  QCOMPARE(window.EditRLength->Text(), QByteArray("0"));
  QCOMPARE(window.EditRLine->Text(), QByteArray("0"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray());
  QCOMPARE(window.RichEditRNum->Text(), QByteArray());
  QVERIFY(fixture.folder.exists("Receive.tmp"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());
  QVERIFY(window.Timer1->isActive());
  QVERIFY(fixture.dialogs.questions.isEmpty());
  // The transmit side and the check boxes stay as they were.
  QCOMPARE(window.RichEditTText->Text(), QByteArray("transmit side"));
  QVERIFY(!window.CheckBoxUsbEnable->isChecked());
  // A copy right after is empty; new blocks count from 0.
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("copy.bin"));
  window.ButtonSave->click();
  QCOMPARE(fixture.folder.read("copy.bin"), QByteArray());
  QVERIFY(ReceiveOverTcp(window, "ab\n"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("ab\n"));
  QCOMPARE(window.EditRLength->Text(), QByteArray("3"));
  QCOMPARE(window.EditRLine->Text(), QByteArray("1"));
  QCOMPARE(window.RichEditRNum->Text(), QByteArray("61 62 0A \r\n"));
}

void TestReceiveLogCommands::clearLeavesWaitingTcpBytesForTheNextTick() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QVERIFY(ReceiveOverTcp(window, "before"));
  // Waiting in the buffer when "Clear" runs (no tick can come in between).
  std::memcpy(window.TcpReceiveBuffer.data(), "waiting", 7);
  window.TcpReceiveCount = 7;
  window.ButtonClear->click();
  QCOMPARE(window.TcpReceiveCount, 7);
  QVERIFY(QTest::qWaitFor([&] { return window.TcpReceiveCount == 0; }, 5000));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("waiting"));
  QCOMPARE(window.EditRLength->Text(), QByteArray("7"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("waiting"));
}

void TestReceiveLogCommands::clearLetsBlocksBeShownAgain() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.CheckBoxMore->setChecked(false);
  QVERIFY(ReceiveOverTcp(window, Pattern(32760, 4)));
  QVERIFY(ReceiveOverTcp(window, "not shown"));
  QCOMPARE(window.EditRLength->Text(), QByteArray("32769"));
  QVERIFY(!window.RichEditRText->Text().endsWith("not shown"));
  window.ButtonClear->click();
  QVERIFY(ReceiveOverTcp(window, Pattern(1000, 5)));
  QCOMPARE(window.RichEditRText->Text(), ExpectedTextView(Pattern(1000, 5)));
}

void TestReceiveLogCommands::clearInsideADisplayStepStartsNoSecondTick() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  // A TCP block large enough that its display step runs many passes over the
  // queued events; "Clear" runs in one of them, and then more bytes arrive
  // behind the block, as from a send started there.
  const QByteArray block = Pattern(TcpReceiveBufferSize - 100, 6);
  bool cleared = false;
  QByteArray logDuringStep = "not read";
  QTimer inStep;
  inStep.setInterval(0);
  QObject::connect(&inStep, &QTimer::timeout, [&] {
    // Inside the TCP step's display step the poll timer is stopped and the
    // block still counts as waiting.
    if (cleared || window.Timer1->isActive() || window.TcpReceiveCount == 0) return;
    cleared = true;
    inStep.stop();
    window.ButtonClear->click();
    std::memcpy(window.TcpReceiveBuffer.data() + window.TcpReceiveCount, "late", 4);
    window.TcpReceiveCount += 4;
    // Time enough for several 20 ms ticks, had one been let in: it would
    // log the waiting bytes (block and all) into the new log.
    QTest::qWait(100);
    logDuringStep = fixture.folder.read("Receive.tmp");
  });
  std::memcpy(window.TcpReceiveBuffer.data(), block.constData(), std::size_t(block.size()));
  window.TcpReceiveCount = std::int32_t(block.size());
  inStep.start();
  QVERIFY(QTest::qWaitFor([&] { return window.TcpReceiveCount == 0 && window.EditRLength->Text() == "4"; }, 5000));
  QVERIFY(cleared);
  QCOMPARE(logDuringStep, QByteArray());
  // The block went to the log before "Clear" emptied it; the late bytes are
  // taken once, by the next tick.
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("late"));
  QVERIFY(window.Timer1->isActive());
  QVERIFY(ReceiveOverTcp(window, " next"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("late next"));
}

QTEST_MAIN(TestReceiveLogCommands)
#include "test_receive_log_commands.moc"
