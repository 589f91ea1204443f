// Against a real USB device, named by VARNOLT_TEST_USB_DEVICE (for example
// /dev/usb/lp0 or /dev/bus/usb/001/004); skipped when it is not set.
#include <QTest>

#include "os/UsbDevice.h"
#include "ports/UsbDeviceList.h"
#include "ports/UsbThread.h"

class TestUsbHardware : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void listsDevices();
  void sendsAndReadsTheDeviceId();

 private:
  std::string path_;
};

// Runs before each test function, so a skip here skips that function. An empty variable counts as
// unset.
void TestUsbHardware::init() {
  path_ = qEnvironmentVariable("VARNOLT_TEST_USB_DEVICE").toStdString();
  if (path_.empty()) QSKIP("set VARNOLT_TEST_USB_DEVICE to a USB device path to run");
}

// The comparison is by exact text, so the variable must spell the path as the list does; a
// symbolic link to the node would not match. The loop goes on after a match to log every device.
void TestUsbHardware::listsDevices() {
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  const int count = list.Enumerate();
  bool found = false;
  for (int i = 0; i < count; ++i) {
    qInfo("%d: %s  %s", i, list.PathAt(i).c_str(), list.NameAt(i).c_str());
    found = found || list.PathAt(i) == path_;
  }
  QVERIFY2(found, "the device is not in the list");
}

void TestUsbHardware::sendsAndReadsTheDeviceId() {
  os::Error error;
  os::UsbDevice* device = os::OpenUsbDevice(path_, &error);
  QVERIFY2(device, error.Message().c_str());
  UsbThread reader(true);
  reader.SetDeviceHandle(device);
  reader.SetPriority(ThreadPriority::Lowest);
  reader.Resume();

  const char reset[] = {0x1B, 0x40};  // ESC @: initialise, prints nothing
  QCOMPARE(reader.WriteBlock(reset, sizeof reset), static_cast<int>(sizeof reset));

  unsigned char id[255];
  std::size_t got = 0;
  // The result is checked only after the device is closed, because a failing QVERIFY returns at
  // once.
  const bool ok = os::QueryUsbDeviceId(device, id, sizeof id, &got, 5000, &error);
  // The reply starts with a two-byte length, which is skipped: 35 bytes received print as 33
  // characters. The precision is needed because the text has no terminating null.
  if (ok) qInfo("device ID: %.*s", static_cast<int>(got > 2 ? got - 2 : 0), id + 2);
  // Gives the reader time to gather a reply; the count is only logged, since a printer may send
  // nothing.
  QThread::msleep(500);
  qInfo("%d bytes came back", reader.BytesAvailable());

  // The reader must stop before its device is closed, and then lose the handle, which no longer
  // points to an open device.
  reader.Suspend();
  os::CloseUsbDevice(device);
  reader.SetDeviceHandle(nullptr);
  QVERIFY2(ok, error.Message().c_str());
  QVERIFY(got >= 2);
}

QTEST_GUILESS_MAIN(TestUsbHardware)
#include "test_usb_hardware.moc"
