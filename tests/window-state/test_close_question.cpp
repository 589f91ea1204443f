// The question asked when the main window closes: No keeps everything as it
// was, Yes writes "Save.dat" and closes; the RS232 switch rests meanwhile.
#include <QTest>

#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"

// Drives the closing of the main window with scripted answers. Each test starts its own window
// through MainWindowFixture and queues the answer in dialogs.yesNo before the close, because the
// question is asked inside close(). Code that has to run while the question is open goes into
// dialogs.onQuestion. The outcome is then read from the window's members and from the files in the
// fixture's folder.
class TestCloseQuestion : public QObject {
  Q_OBJECT
 private slots:
  void noKeepsTheWindowAndWritesNothing();
  void yesWritesAndCloses();
  void rs232SwitchRestsWhileTheQuestionIsOpen_data();
  void rs232SwitchRestsWhileTheQuestionIsOpen();
  void pollGoesOnWhileTheQuestionIsOpen();
};

void TestCloseQuestion::noKeepsTheWindowAndWritesNothing() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", "old content");
  TFormMain& window = fixture.Start();
  QTest::keyClicks(window.RichEditTText, "typed");
  bool busyWhileAsked = false;
  // Sampled inside the callback: after a No the flag is clear again once close() returns, so a
  // later check could not tell that it had been set.
  fixture.dialogs.onQuestion = [&](const QString&) { busyWhileAsked = window.Busy; };
  fixture.dialogs.yesNo.push_back(false);
  QVERIFY(!window.close());
  QCOMPARE(fixture.dialogs.questions.size(), 1);
  QCOMPARE(fixture.dialogs.questions[0].text, QString("Do you want to exit?"));
  QCOMPARE(fixture.dialogs.questions[0].caption, QString("Look"));
  QVERIFY(busyWhileAsked);
  QVERIFY(!window.Busy);
  QVERIFY(window.isVisible());
  QCOMPARE(fixture.folder.read("Save.dat"), QByteArray("old content"));
  // The window goes on: the poll runs, the texts are where they were.
  QVERIFY(window.Timer1->isActive());
  QVERIFY(window.ReceiveLogHandle.IsOpen());
  QCOMPARE(window.RichEditTText->Text(), QByteArray("typed"));
  // The typed text is still in the editor alone; a refused close does not move it to the stored
  // entry.
  QVERIFY(window.TransmitBuffers[0].empty());
  // "E&xit" asks the same question.
  fixture.dialogs.yesNo.push_back(false);
  window.Exit1->trigger();
  QCOMPARE(fixture.dialogs.questions.size(), 2);
  QVERIFY(window.isVisible());
  QCOMPARE(fixture.folder.read("Save.dat"), QByteArray("old content"));
}

void TestCloseQuestion::yesWritesAndCloses() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QTest::keyClicks(window.RichEditTText, "typed");
  fixture.dialogs.yesNo.push_back(true);
  QVERIFY(window.close());
  QVERIFY(!window.isVisible());
  // Unlike after a No, the flag stays set once the window has closed.
  QVERIFY(window.Busy);
  QVERIFY(!window.Timer1->isActive());
  QVERIFY(!window.ReceiveLogHandle.IsOpen());
  const QByteArray file = fixture.folder.read("Save.dat");
  // The header is 5 + 128 = 133 words of 4 bytes, 532 in all; "typed" adds 5 bytes and the other
  // fourteen bodies add none.
  QCOMPARE(file.size(), 532 + 5);
  QCOMPARE(file.mid(532), QByteArray("typed"));
}

void TestCloseQuestion::rs232SwitchRestsWhileTheQuestionIsOpen_data() {
  QTest::addColumn<bool>("answer");
  QTest::newRow("answered No") << false;
  QTest::newRow("answered Yes") << true;
}

void TestCloseQuestion::rs232SwitchRestsWhileTheQuestionIsOpen() {
  QFETCH(bool, answer);
  MainWindowFixture fixture;
  // The peer comes before Start(), since the port must already be open when the started window is
  // checked.
  PtyPeer pty(fixture.folder.path(), "COM1");
  QVERIFY(pty.isValid());
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 0);
  bool openWhileAsked = false;
  fixture.dialogs.onQuestion = [&](const QString&) {
    window.RadioGroupRs232Switch->setItemIndex(1);  // "OFF", as a click would
    openWhileAsked = window.ComOpen;
  };
  fixture.dialogs.yesNo.push_back(answer);
  window.close();
  QVERIFY(openWhileAsked);
  QCOMPARE(window.ComOpen, !answer);  // Yes: closed by the close handler
  QCOMPARE(fixture.dialogs.messages, QStringList{});
  if (!answer) {
    // Once the question is gone the switch acts again.
    window.RadioGroupRs232Switch->setItemIndex(0);
    // Passing through 0 makes this a change of selection even if the group still stood at 1 from
    // the callback.
    window.RadioGroupRs232Switch->setItemIndex(1);
    QVERIFY(!window.ComOpen);
  }
}

void TestCloseQuestion::pollGoesOnWhileTheQuestionIsOpen() {
  MainWindowFixture fixture;
  PtyPeer pty(fixture.folder.path(), "COM1");
  QVERIFY(pty.isValid());
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);
  bool shown = false;
  fixture.dialogs.onQuestion = [&](const QString&) {
    pty.send("reply");
    // qWaitFor runs the event loop inside the callback, which lets the poll timer fire before the
    // question has been answered.
    shown = QTest::qWaitFor([&] { return window.RichEditRText->Text() == "reply"; }, 3000);
  };
  fixture.dialogs.yesNo.push_back(false);
  window.close();
  QVERIFY(shown);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("reply"));
}

QTEST_MAIN(TestCloseQuestion)
#include "test_close_question.moc"
