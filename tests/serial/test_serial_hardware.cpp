// A real serial port, named by VARNOLT_TEST_SERIAL_PORT (e.g. /dev/ttyUSB0);
// skipped without it. Nothing needs to be connected to the port.
#include <QTest>

#include "os/DeviceNames.h"
#include "ports/SerialPort.h"
#include "support/TempFolder.h"

class TestSerialHardware : public QObject {
  Q_OBJECT
 private slots:
  void openWriteAndModemStatus();
};

void TestSerialHardware::openWriteAndModemStatus() {
  const QByteArray device = qgetenv("VARNOLT_TEST_SERIAL_PORT");
  if (device.isEmpty()) QSKIP("VARNOLT_TEST_SERIAL_PORT names no serial device");
  TempFolder folder;
  QVERIFY(folder.isValid());
  QVERIFY(QFile::link(QString::fromLocal8Bit(device), folder.file("COM7")));
  os::SetDeviceNameFolder(folder.path());

  // No handshake, so the write does not wait for lines nobody drives.
  ComPortHandle handle = nullptr;
  QVERIFY(OpenSerialPort(handle, SerialSettings{6, 11, 1, 0, 0, 0, 0}));
  ComPortHandle second = nullptr;
  QVERIFY(!OpenSerialPort(second, SerialSettings{6, 11, 1, 0, 0, 0, 0}));
  QVERIFY(SetDtr(handle, true));
  QVERIFY(SetRts(handle, true));
  QVERIFY(WriteSerial(handle, "Varnolt\r\n", 9));
  const std::uint32_t status = GetModemStatus(handle);
  qInfo("modem status 0x%02x", status);
  QCOMPARE(status & ~(MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON), 0u);
  QVERIFY(CloseSerialPort(handle));
  QVERIFY(OpenSerialPort(handle, SerialSettings{6, 5, 1, 0, 2, 0, 1}));
  QVERIFY(CloseSerialPort(handle));
  os::SetDeviceNameFolder(std::string());
}

QTEST_GUILESS_MAIN(TestSerialHardware)
#include "test_serial_hardware.moc"
