// The receive log left by earlier runs, shown once at the first activation.
#include <QTest>

#include "OtherOpener.h"
#include "ReceiveViewsText.h"
#include "support/MainWindowFixture.h"

class TestReceiveLogAtStart : public QObject {
  Q_OBJECT
 private slots:
  void wholeLogShownOnce_data();
  void wholeLogShownOnce();
  void nextBlockLandsBehindTheLog();
  void logThatCannotBeOpenedShowsNothing();
};

void TestReceiveLogAtStart::wholeLogShownOnce_data() {
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<bool>("showAll");
  QByteArray large;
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
  window.CheckBoxMore->setChecked(showAll);
  fixture.ShowAndWaitForActivation();
  const QByteArray lines = QByteArray::number(log.count('\n'));
  QCOMPARE(window.RichEditRText->Text(), ExpectedTextView(log));
  QCOMPARE(window.RichEditRNum->Text(), ExpectedHexView(log));
  QCOMPARE(window.EditRLine->Text(), lines);
  QCOMPARE(window.EditRLength->Text(), QByteArray("0"));
  QCOMPARE(window.ReceivedBytes, 0);
  // Later activations do not show it again.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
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
  QCOMPARE(window.EditRLine->Text(), QByteArray("2"));
}

void TestReceiveLogAtStart::logThatCannotBeOpenedShowsNothing() {
  MainWindowFixture fixture;
  fixture.folder.write("Receive.tmp", "held\n");
  OtherOpener other(fixture.folder.file("Receive.tmp"));
  QVERIFY(other.holds());
  TFormMain& window = fixture.Start();
  QVERIFY(!window.ReceiveLogHandle.IsOpen());
  QCOMPARE(window.RichEditRText->Text(), QByteArray());
  QCOMPARE(window.RichEditRNum->Text(), QByteArray());
  QCOMPARE(window.ReceivedLines, 0);
}

QTEST_MAIN(TestReceiveLogAtStart)
#include "test_receive_log_at_start.moc"
