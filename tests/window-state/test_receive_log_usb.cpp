// "Clear" with replies waiting in the USB reader's ring: the next tick takes
// them into the new log. Runs over an emulated USB printer.
#include <QTest>

#include "support/MainWindowFixture.h"
#include "support/UmockdevPrinter.h"

class TestReceiveLogUsb : public QObject {
  Q_OBJECT
 private slots:
  void ringBytesWaitingAtClearReachTheNewLog();
};

void TestReceiveLogUsb::ringBytesWaitingAtClearReachTheNewLog() {
  UmockdevPrinter printer;  // before the window: it lists USB devices when built
  QVERIFY(printer.isValid());
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QCOMPARE(window.ComboBoxUSB->count(), 1);
  window.RadioGroupSend->setItemIndex(PortUsb);
  QTest::keyClicks(window.RichEditTText, "query");
  window.ButtonSendData->click();
  QVERIFY(printer.waitForWritten(5));
  QVERIFY(window.UsbOpen);
  printer.sendReply("first\n");
  QVERIFY(QTest::qWaitFor([&] { return fixture.folder.read("Receive.tmp") == "first\n"; }, 5000));

  // With the poll held, a reply gathers in the ring; "Clear" leaves it there.
  window.Timer1->stop();
  printer.sendReply("waiting");
  QVERIFY(QTest::qWaitFor([&] { return UsbReader->BytesAvailable() == 7; }, 5000));
  window.ButtonClear->click();
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());
  QVERIFY(QTest::qWaitFor([&] { return UsbReader->BytesAvailable() == 0; }, 5000));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("waiting"));
  QCOMPARE(window.EditRLength->Text(), QByteArray("7"));
  QCOMPARE(window.EditRLine->Text(), QByteArray("0"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("waiting"));
}

QTEST_MAIN(TestReceiveLogUsb)
#include "test_receive_log_usb.moc"
