// "Get USB" and "Get Usb ID" over an emulated USB printer.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "support/MainWindowFixture.h"
#include "support/UmockdevPrinter.h"
#include "toolkit/Latin1.h"

namespace {

const QString PrinterName = QStringLiteral("Varnolt Test Printer");
const QString IdFail = QStringLiteral("Get USB ID Fail !!");

// A device ID reply: the two big-endian length bytes, then the text.
QByteArray Reply(const QByteArray& text) {
  const int length = static_cast<int>(text.size()) + 2;
  return QByteArray(1, static_cast<char>(length >> 8)) + QByteArray(1, static_cast<char>(length & 0xFF)) + text;
}

QByteArray AllHighBytes() {
  QByteArray bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes.append(static_cast<char>(b));
  return bytes;
}

QString AllHighCharacters() {
  QString text;
  for (int c = 0x80; c <= 0xFF; ++c) text.append(QChar(c));
  return text;
}

}  // namespace

class TestUsbId : public QObject {
  Q_OBJECT
 private slots:
  void getUsbListsPrinterAndSelectsIt();
  void getUsbAfterDeviceGoneAndBack();
  void triesUntilAnswer_data();
  void triesUntilAnswer();
  void replyText_data();
  void replyText();
  void stalledRequestEndsTheCommandAndHoldsUpNoSend();
  void idWhileUsbSendDeviceIsOpen();
};

void TestUsbId::getUsbListsPrinterAndSelectsIt() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QCOMPARE(window.ComboBoxUSB->count(), 1);
  window.ComboBoxUSB->setCurrentIndex(-1);

  window.ButtonGetUSB->click();
  QCOMPARE(window.ComboBoxUSB->count(), 1);
  QCOMPARE(window.ComboBoxUSB->itemText(0), PrinterName);
  QCOMPARE(window.ComboBoxUSB->currentIndex(), 0);
  QCOMPARE(window.ComboBoxUSB->currentText(), PrinterName);
  QVERIFY(!window.UsbOpen);
  QCOMPARE(printer.opens(), 0);
  QCOMPARE(printer.deviceIdRequests(), 0);
}

void TestUsbId::getUsbAfterDeviceGoneAndBack() {
  auto printer = std::make_unique<UmockdevPrinter>();
  QVERIFY(printer->isValid());
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  QCOMPARE(window.ComboBoxUSB->count(), 1);

  printer.reset();
  window.ButtonGetUSB->click();
  QCOMPARE(window.ComboBoxUSB->count(), 0);
  QCOMPARE(window.ComboBoxUSB->currentIndex(), -1);
  QCOMPARE(window.ComboBoxUSB->currentText(), QString());
  window.Button1->click();
  QCOMPARE(window.EditDeviceIO->text(), IdFail);
  QCOMPARE(fixture.dialogs.messages, startMessages);  // no message box

  UmockdevPrinter pluggedIn;
  QVERIFY(pluggedIn.isValid());
  pluggedIn.setDeviceId("MFG:Varnolt;");
  window.ButtonGetUSB->click();
  QCOMPARE(window.ComboBoxUSB->count(), 1);
  QCOMPARE(window.ComboBoxUSB->currentIndex(), 0);
  window.Button1->click();
  QCOMPARE(window.EditDeviceIO->text(), QStringLiteral("MFG:Varnolt;"));
}

void TestUsbId::triesUntilAnswer_data() {
  QTest::addColumn<int>("failures");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("requests");
  QTest::newRow("answer at the first try") << 0 << "MFG:Varnolt;MDL:TP-1;" << 1;
  QTest::newRow("a failure, then the answer") << 1 << "MFG:Varnolt;MDL:TP-1;" << 2;
  QTest::newRow("answer at the fourth try") << 3 << "MFG:Varnolt;MDL:TP-1;" << 4;
  QTest::newRow("four failures") << 4 << IdFail << 4;
}

void TestUsbId::triesUntilAnswer() {
  QFETCH(int, failures);
  QFETCH(QString, shown);
  QFETCH(int, requests);
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceId("MFG:Varnolt;MDL:TP-1;");
  printer.failDeviceIdRequests(failures);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  window.EditDeviceIO->setText("before");
  QSignalSpy changes(window.EditDeviceIO, &QLineEdit::textChanged);

  window.Button1->click();
  QCOMPARE(window.EditDeviceIO->text(), shown);
  QCOMPARE(printer.deviceIdRequests(), requests);
  // The text changes once, to the result: a failed try leaves it alone.
  QCOMPARE(changes.size(), 1);
  QCOMPARE(fixture.dialogs.messages, startMessages);
  QVERIFY(!window.UsbOpen);
}

void TestUsbId::replyText_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("shown");
  const QByteArray fill(253, 'A');
  QTest::newRow("255 bytes without a zero byte")
      << QByteArray("\x00\xff", 2) + fill << QString(253, QChar('A'));
  QTest::newRow("cut at the first zero byte") << Reply(QByteArray("MFG:X;\0MDL:Y;", 13)) << "MFG:X;";
  QTest::newRow("only the length field") << QByteArray("\x00\x02", 2) << "";
  QTest::newRow("Latin-1 bytes are single characters") << Reply(AllHighBytes()) << AllHighCharacters();
}

void TestUsbId::replyText() {
  QFETCH(QByteArray, reply);
  QFETCH(QString, shown);
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceIdReply(reply);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.EditDeviceIO->setText("before");

  window.Button1->click();
  QCOMPARE(window.EditDeviceIO->text(), shown);
  QCOMPARE(window.EditDeviceIO->Text(), ToLatin1(shown));
  QCOMPARE(printer.deviceIdRequests(), 1);
}

void TestUsbId::idWhileUsbSendDeviceIsOpen() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceId("MFG:Varnolt;");
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.CheckBoxUsbEnable->setChecked(true);
  QVERIFY(window.OpenUsbPort());
  printer.sendReply("before;");
  QTRY_COMPARE_WITH_TIMEOUT(window.RichEditRText->Text(), QByteArray("before;"), 3000);

  window.Button1->click();
  QCOMPARE(window.EditDeviceIO->text(), QStringLiteral("MFG:Varnolt;"));
  QVERIFY(window.UsbOpen);
  QVERIFY(UsbReader->DeviceHandle() != nullptr);
  QCOMPARE(printer.opens(), 1);  // the query shared the send's open device

  printer.sendReply("after");
  QTRY_COMPARE_WITH_TIMEOUT(window.RichEditRText->Text(), QByteArray("before;after"), 3000);
}

// A stalled request: the two-second limit holds for the command as a whole,
// not for each of its four tries, so the stalled request uses it up and no
// try follows (the bound leaves room for a slow machine and still tells four
// limits apart). The request then keeps the printer busy until its driver
// ends it; a USB send meanwhile must not freeze the window behind it: it
// reopens the device and sets the reader going at once, and the replies reach
// the views once the request has ended.
void TestUsbId::stalledRequestEndsTheCommandAndHoldsUpNoSend() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  printer.setDeviceIdNeverAnswers(true);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.CheckBoxUsbEnable->setChecked(true);
  QVERIFY(window.OpenUsbPort());

  QElapsedTimer clock;
  clock.start();
  window.Button1->click();
  qint64 took = clock.elapsed();
  QCOMPARE(window.EditDeviceIO->text(), IdFail);
  QCOMPARE(printer.deviceIdRequests(), 1);
  QVERIFY2(took < 3 * 2000, qPrintable(QString::number(took)));

  printer.sendReply("late");  // the node turns readable behind the request
  QTest::qWait(50);
  // Should the send wait behind the request after all, this ends the request
  // (as the driver's own limit would) so that the test fails instead of
  // hanging.
  std::atomic<bool> sent{false};
  std::thread limit([&] {
    QDeadlineTimer deadline(3000);
    while (!sent && !deadline.hasExpired()) QThread::msleep(5);
    printer.setDeviceIdNeverAnswers(false);
  });
  clock.restart();
  window.TransmitUsb(0, nullptr);
  took = clock.elapsed();
  sent = true;
  limit.join();
  QVERIFY2(took < 1000, qPrintable(QString::number(took)));
  QCOMPARE(window.EditTLength->text(), QStringLiteral("0/0"));
  QVERIFY(window.UsbOpen);
  QTRY_COMPARE_WITH_TIMEOUT(window.RichEditRText->Text(), QByteArray("late"), 3000);
}

QTEST_MAIN(TestUsbId)
#include "test_usb_id.moc"
