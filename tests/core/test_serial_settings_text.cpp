/*
 * Checks SerialSettingsText, which renders the seven settings as one line: port, baud rate,
 * parity, data bits, stop bits and handshakes. The rows compare the whole string, so spaces count,
 * including the one at the end.
 */
#include <QTest>

#include "app/core/SerialSettingsText.h"

Q_DECLARE_METATYPE(SerialSettings)

class TestSerialSettingsText : public QObject {
  Q_OBJECT
 private slots:
  void text_data();
  void text();
};

void TestSerialSettingsText::text_data() {
  QTest::addColumn<SerialSettings>("settings");
  QTest::addColumn<QString>("expected");
  QTest::newRow("defaults") << DefaultSerialSettings << "COM1 9600,N,8,1 RTS ";
  // COM10, 115200, 7 data bits, even parity, 2 stop bits, no hardware handshake, Xon/Xoff.
  QTest::newRow("COM10 with Xon/Xoff") << SerialSettings{9, 11, 0, 2, 2, 0, 1}
                                       << "COM10 115200,E,7,2 None  Xon/Xoff ";
  // Port index 0 reads COM1, one higher than stored. Data bits are the third field but follow
  // parity in the text.
  QTest::newRow("lowest values") << SerialSettings{} << "COM1 300,N,7,1 None ";
  // The two spaces before Xon/Xoff are expected: one ends the hardware part, the other begins this
  // one.
  QTest::newRow("highest values") << SerialSettings{23, 14, 1, 2, 2, 2, 1}
                                  << "COM24 921600,E,8,2 RTS/CTS  Xon/Xoff ";
  QTest::newRow("odd parity, 1.5 stop bits") << SerialSettings{2, 6, 1, 1, 1, 1, 0}
                                             << "COM3 14400,O,8,1.5 RTS ";
}

void TestSerialSettingsText::text() {
  QFETCH(SerialSettings, settings);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(SerialSettingsText(settings)), expected);
}

QTEST_GUILESS_MAIN(TestSerialSettingsText)
#include "test_serial_settings_text.moc"
