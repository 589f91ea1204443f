// The main window's life: what the close handler does and in which order,
// the close question answered No, the state files staying in the start folder
// when the current directory moves, and a window destroyed without closing.
#include <QSignalSpy>
#include <QTest>

#include "WindowReceiveHelpers.h"
#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"

class TestMainLifeCycle : public QObject {
  Q_OBJECT
 private slots:
  void closeRunsQueuedMessagesBeforeClosingPortAndLog();
  void closeAnsweredNoKeepsEverythingRunning();
  void stateFilesStayInTheStartFolder();
  void destroyedWithoutClosingReleasesThePort();
};

void TestMainLifeCycle::closeRunsQueuedMessagesBeforeClosingPortAndLog() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  struct Seen {
    bool ran = false, comOpen = false, logOpen = false, timerActive = true, cancel = false;
  } seen;
  QMetaObject::invokeMethod(
      &w,
      [&] {
        seen = {true, w.ComOpen, w.ReceiveLogHandle.IsOpen(), w.Timer1->isActive(), w.CancelTransmit};
      },
      Qt::QueuedConnection);
  QSignalSpy switchClicks(w.RadioGroupRs232Switch, &RadioGroup::Click);
  fixture.CloseAnsweringYes();
  // The queued handler ran inside the close, after the timer stopped and the
  // cancel flag was set, and found the port and the log still open.
  QVERIFY(seen.ran);
  QVERIFY(seen.comOpen);
  QVERIFY(seen.logOpen);
  QVERIFY(!seen.timerActive);
  QVERIFY(seen.cancel);
  // Then both were closed and shown closed.
  QVERIFY(!w.ComOpen);
  QVERIFY(!w.ReceiveLogHandle.IsOpen());
  QCOMPARE(w.ShapeCom->brushColor(), Red);
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
  QCOMPARE(switchClicks.count(), 1);  // its handler ran, and did nothing (Busy)
  QVERIFY(!w.isVisible());
  QVERIFY(fixture.folder.exists("Save.dat"));
  // The port is free: the next opener (the peer's far side) gets it again.
  ComPortHandle again = nullptr;
  QVERIFY(OpenSerialPort(again, DefaultSerialSettings));
  CloseSerialPort(again);
}

void TestMainLifeCycle::closeAnsweredNoKeepsEverythingRunning() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  fixture.dialogs.yesNo.push_back(false);
  w.close();
  QCOMPARE(fixture.dialogs.questions.size(), 1);
  QCOMPARE(fixture.dialogs.questions[0].text, QString("Do you want to exit?"));
  QVERIFY(w.isVisible());
  QVERIFY(w.ComOpen);
  QVERIFY(w.ReceiveLogHandle.IsOpen());
  QVERIFY(w.Timer1->isActive());
  QVERIFY(!w.Busy);
  QVERIFY(!fixture.folder.exists("Save.dat"));
  // The poll goes on.
  QVERIFY(peer.send("still"));
  QVERIFY(WaitForReceived(w, 5));
}

void TestMainLifeCycle::stateFilesStayInTheStartFolder() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  TempFolder elsewhere;
  QDir::setCurrent(elsewhere.qpath());  // as a file dialog picking a file there does
  // COM1 is still the start folder's entry ...
  w.RadioGroupRs232Switch->setItemIndex(1);
  QVERIFY(!w.ComOpen);
  w.RadioGroupRs232Switch->setItemIndex(0);
  QVERIFY(w.ComOpen);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  // ... the poll logs into the start folder's log ...
  QVERIFY(peer.send("here"));
  QVERIFY(WaitForReceived(w, 4));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("here"));
  // ... and "Save.dat" goes there too.
  fixture.CloseAnsweringYes();
  QVERIFY(fixture.folder.exists("Save.dat"));
  QVERIFY(!elsewhere.exists("Save.dat"));
  QVERIFY(!elsewhere.exists("Receive.tmp"));
}

void TestMainLifeCycle::destroyedWithoutClosingReleasesThePort() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  fixture.Start();
  fixture.window.reset();
  QCOMPARE(UsbReader, nullptr);
  QCOMPARE(FormMain, nullptr);
  // Port and log are free for the next opener.
  ComPortHandle again = nullptr;
  QVERIFY(OpenSerialPort(again, DefaultSerialSettings));
  CloseSerialPort(again);
  FileLock log(fixture.folder.file("Receive.tmp"));
  QVERIFY(log.held());
}

QTEST_MAIN(TestMainLifeCycle)
#include "test_main_life_cycle.moc"
