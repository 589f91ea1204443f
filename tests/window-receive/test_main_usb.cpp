// The main window's USB side over an emulated printer: the device list in
// the combo box, opening and closing through the reader, "E&xit" and the
// close box, and the receive poll's USB step (its limit, its check box, and
// the order of the three sources in one tick).
#include <QTest>

#include "WindowReceiveHelpers.h"
#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"
#include "support/UmockdevPrinter.h"
#include "os/UsbDevice.h"

namespace {

// Waits until the reader's ring holds `count` unread bytes.
bool WaitForRing(int count, int timeoutMs = 5000) {
  return QTest::qWaitFor([&] { return UsbReader->BytesAvailable() >= count; }, timeoutMs) &&
         UsbReader->BytesAvailable() == count;
}

}  // namespace

class TestMainUsb : public QObject {
  Q_OBJECT
 private slots:
  void listsAndOpensThePrinter();
  void threeDevicesAreListedInOrderWithTheLastSelected();
  void noDeviceListsNothingAndOpenFails();
  void failedOpenAfterSuccessClosesTheEarlierDevice();
  void secondOpenKeepsUntakenReplies();
  void closeTwiceIsHarmless();
  void exitAnsweredNoClosesTheDeviceOnly();
  void closeBoxLeavesTheDeviceToTheDestructor();
  void usbStepAtTheLogLimit_data();
  void usbStepAtTheLogLimit();
  void usbClearDropsTheRing();
  void oneTickTakesTcpThenUsbThenSerial();
};

void TestMainUsb::listsAndOpensThePrinter() {
  UmockdevPrinter printer;
  QVERIFY(printer.isValid());
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QCOMPARE(w.ComboBoxUSB->count(), 1);
  QCOMPARE(w.ComboBoxUSB->itemText(0), QString("Varnolt Test Printer"));
  QCOMPARE(w.ComboBoxUSB->currentIndex(), 0);
  QVERIFY(!w.UsbOpen);
  QVERIFY(UsbReader && UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);

  QVERIFY(w.OpenUsbPort());
  QVERIFY(w.UsbOpen);
  QVERIFY(UsbReader->DeviceHandle() != nullptr);
  QVERIFY(!UsbReader->IsSuspended());
  QTRY_COMPARE(printer.opens(), 1);
  // The open device stays open over a refresh, and UsbOpen with it.
  w.RefreshUsbList();
  QCOMPARE(w.ComboBoxUSB->count(), 1);
  QVERIFY(w.UsbOpen);
  QVERIFY(UsbReader->DeviceHandle() != nullptr);
  // Replies reach the log and the views through the poll.
  printer.sendReply("ok\n");
  QVERIFY(WaitForReceived(w, 3));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("ok\n"));
  QCOMPARE(w.RichEditRNum->Text(), QByteArray("6F 6B 0A \r\n"));
  QVERIFY(fixture.dialogs.messages.size() == 1);  // only COM1's
}

void TestMainUsb::threeDevicesAreListedInOrderWithTheLastSelected() {
  UmockdevPrinter printer;  // 1-1
  QVERIFY(printer.isValid());
  QVERIFY(printer.addOtherDevice(2, 3, "Acme", "Scanner"));
  QVERIFY(printer.addOtherDevice(3, 4, "Acme", "Card Reader"));
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  const QStringList names{"Varnolt Test Printer", "Acme Scanner", "Acme Card Reader"};
  QCOMPARE(UsbDevices.GetCount(), 3);
  QCOMPARE(w.ComboBoxUSB->count(), 3);
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(QString::fromStdString(UsbDevices.NameAt(i)), names[i]);
    QCOMPARE(w.ComboBoxUSB->itemText(i), names[i]);
  }
  QCOMPARE(w.ComboBoxUSB->currentIndex(), 2);
  QCOMPARE(w.ComboBoxUSB->currentText(), names[2]);

  // "Get USB" lists them anew and selects the last again, whatever the user chose.
  w.ComboBoxUSB->setCurrentIndex(0);
  w.ButtonGetUSB->click();
  QCOMPARE(w.ComboBoxUSB->count(), 3);
  QCOMPARE(w.ComboBoxUSB->currentIndex(), 2);
  QCOMPARE(w.ComboBoxUSB->currentText(), names[2]);
  // The third has no node to open: the send path's open fails on it.
  fixture.dialogs.messages.clear();
  QVERIFY(!w.OpenUsbPort());
  QCOMPARE(fixture.dialogs.messages, QStringList{" Open USB Port Error"});
}

void TestMainUsb::noDeviceListsNothingAndOpenFails() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QCOMPARE(w.ComboBoxUSB->count(), 0);
  QCOMPARE(w.ComboBoxUSB->currentIndex(), -1);
  QCOMPARE(w.ComboBoxUSB->currentText(), QString());
  fixture.dialogs.messages.clear();
  QVERIFY(!w.OpenUsbPort());
  QCOMPARE(fixture.dialogs.messages, QStringList{" Open USB Port Error"});
  QVERIFY(!w.UsbOpen);
  QVERIFY(UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);
}

void TestMainUsb::failedOpenAfterSuccessClosesTheEarlierDevice() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  QVERIFY(w.OpenUsbPort());
  printer.sendReply("q");
  QVERIFY(WaitForRing(1));
  // A typed name that matches no entry selects nothing.
  w.ComboBoxUSB->setEditText("no such printer");
  fixture.dialogs.messages.clear();
  QVERIFY(!w.OpenUsbPort());
  QCOMPARE(fixture.dialogs.messages, QStringList{" Open USB Port Error"});
  QVERIFY(!w.UsbOpen);
  QVERIFY(UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);
  // The poll no longer takes the ring.
  w.Timer1Timer(w.Timer1);
  QCOMPARE(UsbReader->BytesAvailable(), 1);
  QCOMPARE(w.ReceivedBytes, 0);
}

void TestMainUsb::secondOpenKeepsUntakenReplies() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  QVERIFY(w.OpenUsbPort());
  printer.sendReply("r1");
  QVERIFY(WaitForRing(2));
  QVERIFY(w.OpenUsbPort());
  QTRY_COMPARE(printer.opens(), 2);
  w.Timer1Timer(w.Timer1);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("r1"));
}

void TestMainUsb::closeTwiceIsHarmless() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QVERIFY(w.OpenUsbPort());
  w.CloseUsbPort();
  QVERIFY(UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);
  w.CloseUsbPort();
  QVERIFY(UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);
  QVERIFY(w.UsbOpen);  // a close leaves the flag alone
}

void TestMainUsb::exitAnsweredNoClosesTheDeviceOnly() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QVERIFY(w.OpenUsbPort());
  w.Timer1->stop();
  printer.sendReply("zz");
  QVERIFY(WaitForRing(2));
  UsbThread* reader = UsbReader;
  fixture.dialogs.yesNo.push_back(false);
  w.Exit1->trigger();
  QCOMPARE(fixture.dialogs.questions.size(), 1);
  QVERIFY(w.isVisible());
  QCOMPARE(UsbReader, reader);  // not released
  QVERIFY(UsbReader->IsSuspended());
  QCOMPARE(UsbReader->DeviceHandle(), nullptr);
  QVERIFY(w.UsbOpen);
  QVERIFY(w.ReceiveLogHandle.IsOpen());
  // The poll goes on taking what the suspended reader's ring holds.
  w.Timer1Timer(w.Timer1);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("zz"));
  QVERIFY(w.Timer1->isActive());
  // The next open opens the device again.
  QVERIFY(w.OpenUsbPort());
  QTRY_COMPARE(printer.opens(), 2);
}

void TestMainUsb::closeBoxLeavesTheDeviceToTheDestructor() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QVERIFY(w.OpenUsbPort());
  fixture.CloseAnsweringYes();
  QVERIFY(!w.isVisible());
  QVERIFY(!w.Timer1->isActive());
  QVERIFY(!w.ReceiveLogHandle.IsOpen());
  // The close handler leaves the device and its reader alone ...
  QVERIFY(UsbReader != nullptr);
  QVERIFY(UsbReader->DeviceHandle() != nullptr);
  // ... the destructor closes it and releases the reader.
  fixture.window.reset();
  QCOMPARE(UsbReader, nullptr);
  // The node is free again: a new opener gets it.
  os::UsbDevice* device = os::OpenUsbDevice(UmockdevPrinter::nodePath());
  QVERIFY(device);
  os::CloseUsbDevice(device);
}

void TestMainUsb::usbStepAtTheLogLimit_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("usbTicked");
  QTest::addColumn<bool>("taken");
  QTest::newRow("64 ticked: stay") << 64 << true << false;
  QTest::newRow("64 clear: stay") << 64 << false << false;
  QTest::newRow("63 ticked: taken") << 63 << true << true;
  QTest::newRow("63 clear: taken and dropped") << 63 << false << true;
}

void TestMainUsb::usbStepAtTheLogLimit() {
  QFETCH(int, count);
  QFETCH(bool, usbTicked);
  QFETCH(bool, taken);
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  const QString log = fixture.folder.file("Receive.tmp");
  const qint64 start = ReceiveLogLimit - 64;
  TFormMain& w = fixture.Start();
  // Grown after the start-up load, which need not show 15 MiB of zeros:
  // every write of the window goes to the log\'s end all the same.
  QVERIFY(GrowLog(log, start));
  w.Timer1->stop();
  QVERIFY(w.OpenUsbPort());
  w.CheckBoxUsbEnable->setChecked(usbTicked);
  printer.sendReply(QByteArray(count, 'u'));
  QVERIFY(WaitForRing(count));
  w.Timer1Timer(w.Timer1);
  QCOMPARE(UsbReader->BytesAvailable(), taken ? 0 : count);
  const bool logged = taken && usbTicked;
  QCOMPARE(FileSize(log), start + (logged ? count : 0));
  QCOMPARE(w.ReceivedBytes, logged ? count : 0);
  QCOMPARE(w.EditRLength->Text(), QByteArray::number(logged ? count : 0));
  if (logged) QCOMPARE(FileTail(log, count + 1), QByteArray(1, '\0') + QByteArray(count, 'u'));
  QVERIFY(fixture.dialogs.messages.size() == 1);  // COM1's only: the poll says nothing
}

void TestMainUsb::usbClearDropsTheRing() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QVERIFY(w.OpenUsbPort());
  w.CheckBoxUsbEnable->setChecked(false);
  printer.sendReply("dropped");
  QVERIFY(QTest::qWaitFor([&] { return printer.pendingReply() == 0 && UsbReader->BytesAvailable() == 0; }, 5000));
  QTest::qWait(60);
  QCOMPARE(w.ReceivedBytes, 0);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());
  QCOMPARE(w.RichEditRText->Text(), QByteArray());
  w.CheckBoxUsbEnable->setChecked(true);
  printer.sendReply("kept");
  QVERIFY(WaitForReceived(w, 4));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("kept"));
}

void TestMainUsb::oneTickTakesTcpThenUsbThenSerial() {
  UmockdevPrinter printer;
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  w.Timer1->stop();
  QVERIFY(w.OpenUsbPort());
  QVERIFY(peer.send("serial"));
  printer.sendReply("usb");
  AddTcpReply(w, "tcp");
  QVERIFY(WaitForRing(3));
  QVERIFY(WaitForSerialInput(w, 6));
  w.Timer1Timer(w.Timer1);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("tcpusbserial"));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("tcpusbserial"));
  QCOMPARE(w.ReceivedBytes, 12);
  QCOMPARE(w.TcpReceiveCount, 0);
}

QTEST_MAIN(TestMainUsb)
#include "test_main_usb.moc"
