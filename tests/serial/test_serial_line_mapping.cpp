// Settings records to line settings and port names, without any device.
#include <QTest>

#include "os/DeviceNames.h"
#include "ports/SerialLineMapping.h"
#include "ports/SerialPort.h"
#include "support/TempFolder.h"

// Lets the record types be columns of a data table and be read back by QFETCH.
Q_DECLARE_METATYPE(SerialSettings)
Q_DECLARE_METATYPE(os::SerialLineSettings)

namespace {
// One readable line per record, so a failed comparison shows the field.
QByteArray Describe(const os::SerialLineSettings& line) {
  const char* parity = line.parity == os::Parity::None  ? "none"
                       : line.parity == os::Parity::Odd ? "odd"
                                                        : "even";
  const char* stop = line.stopBits == os::StopBits::One          ? "1"
                     : line.stopBits == os::StopBits::OneAndHalf ? "1.5"
                                                                 : "2";
  return QByteArray::number(line.baud) + " baud, " + QByteArray::number(line.dataBits) +
         " bits, parity " + parity + ", stop " + stop +
         (line.rtsCtsHandshake ? ", crtscts" : "") + (line.outputWaitsForCts ? ", waits cts" : "") +
         (line.outputWaitsForDsr ? ", waits dsr" : "") + (line.xonXoff ? ", xon/xoff" : "");
}

// Leaves the handshake fields at their defaults; the two helpers below switch them on in a copy.
os::SerialLineSettings Line(std::uint32_t baud, int bits, os::Parity parity, os::StopBits stop) {
  os::SerialLineSettings line;
  line.baud = baud;
  line.dataBits = bits;
  line.parity = parity;
  line.stopBits = stop;
  return line;
}

// A single `waits` sets both CTS and DSR, since the handshakes expected here wait for both lines
// or for neither.
os::SerialLineSettings WithHandshake(os::SerialLineSettings line, bool crtscts, bool waits) {
  line.rtsCtsHandshake = crtscts;
  line.outputWaitsForCts = waits;
  line.outputWaitsForDsr = waits;
  return line;
}

os::SerialLineSettings WithXonXoff(os::SerialLineSettings line) {
  line.xonXoff = true;
  return line;
}
}  // namespace

class TestSerialLineMapping : public QObject {
  Q_OBJECT
 private slots:
  void baudRates_data();
  void baudRates();
  void lineSettings_data();
  void lineSettings();
  void portNames_data();
  void portNames();
  void devicePaths_data();
  void devicePaths();
};

void TestSerialLineMapping::baudRates_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<uint>("baud");
  // The position is the record's baud index: 5 is 9600 and 11 is 115200. Reordering changes what
  // the index means.
  const uint table[] = {300,   600,   1200,  2400,   4800,   9600,   14400, 19200,
                        38400, 56000, 57600, 115200, 230400, 460800, 921600};
  for (int i = 0; i < 15; ++i) QTest::addRow("index %d", i) << i << table[i];
  // 15 is the first index past the table and 255 the largest a byte holds.
  for (int i : {15, 16, 100, 255}) QTest::addRow("index %d falls back", i) << i << 9600u;
}

void TestSerialLineMapping::baudRates() {
  QFETCH(int, index);
  QFETCH(uint, baud);
  // The rate is checked alone and again through a whole record, so the two functions cannot drift
  // apart.
  QCOMPARE(BaudRateFor(static_cast<std::uint8_t>(index)), baud);
  SerialSettings settings{0, static_cast<std::uint8_t>(index), 1, 0, 0, 0, 0};
  QCOMPARE(LineSettingsFor(settings).baud, baud);
}

void TestSerialLineMapping::lineSettings_data() {
  using os::Parity;
  using os::StopBits;
  QTest::addColumn<SerialSettings>("settings");
  QTest::addColumn<os::SerialLineSettings>("expected");
  // The expected line for most rows. A record lists port, baud, data bits, parity, stop bits,
  // hardware handshake and Xon/Xoff, so {0, 5, 1, 0, 0, 0, 0} gives 9600 baud, 8 bits, no parity
  // and one stop bit.
  const auto plain = Line(9600, 8, Parity::None, StopBits::One);

  QTest::newRow("defaults: RTS waits for CTS and DSR")
      << DefaultSerialSettings << WithHandshake(plain, false, true);
  // Zero is a real choice in each field: baud index 0 is 300 and data bits 0 is 7, so an empty
  // record is not the default one.
  QTest::newRow("all zero") << SerialSettings{} << Line(300, 7, Parity::None, StopBits::One);

  QTest::newRow("7 data bits") << SerialSettings{0, 5, 0, 0, 0, 0, 0}
                               << Line(9600, 7, Parity::None, StopBits::One);
  // Only 0 selects 7 data bits; other values, here 2 and 255, give 8.
  QTest::newRow("data bits 2") << SerialSettings{0, 5, 2, 0, 0, 0, 0} << plain;
  QTest::newRow("data bits 255") << SerialSettings{0, 5, 255, 0, 0, 0, 0} << plain;

  QTest::newRow("odd") << SerialSettings{0, 5, 1, 1, 0, 0, 0}
                       << Line(9600, 8, Parity::Odd, StopBits::One);
  QTest::newRow("even") << SerialSettings{0, 5, 1, 2, 0, 0, 0}
                        << Line(9600, 8, Parity::Even, StopBits::One);
  // Parity values past the known ones mean none, and stop bit values past theirs mean one.
  QTest::newRow("parity 3") << SerialSettings{0, 5, 1, 3, 0, 0, 0} << plain;
  QTest::newRow("parity 255") << SerialSettings{0, 5, 1, 255, 0, 0, 0} << plain;

  QTest::newRow("1.5 stop bits") << SerialSettings{0, 5, 1, 0, 1, 0, 0}
                                 << Line(9600, 8, Parity::None, StopBits::OneAndHalf);
  QTest::newRow("2 stop bits") << SerialSettings{0, 5, 1, 0, 2, 0, 0}
                               << Line(9600, 8, Parity::None, StopBits::Two);
  QTest::newRow("stop bits 3") << SerialSettings{0, 5, 1, 0, 3, 0, 0} << plain;
  QTest::newRow("stop bits 255") << SerialSettings{0, 5, 1, 0, 255, 0, 0} << plain;

  QTest::newRow("no handshake") << SerialSettings{0, 5, 1, 0, 0, 0, 0} << plain;
  // Value 1 makes output wait for CTS and DSR but leaves crtscts off; value 2 sets both.
  QTest::newRow("RTS") << SerialSettings{0, 5, 1, 0, 0, 1, 0} << WithHandshake(plain, false, true);
  QTest::newRow("RTS/CTS") << SerialSettings{0, 5, 1, 0, 0, 2, 0} << WithHandshake(plain, true, true);
  // Unknown values go the other way here than for parity: from 2 upwards they all expect the
  // strongest handshake, not none.
  QTest::newRow("handshake 3 is RTS/CTS")
      << SerialSettings{0, 5, 1, 0, 0, 3, 0} << WithHandshake(plain, true, true);
  QTest::newRow("handshake 255 is RTS/CTS")
      << SerialSettings{0, 5, 1, 0, 0, 255, 0} << WithHandshake(plain, true, true);

  QTest::newRow("Xon/Xoff") << SerialSettings{0, 5, 1, 0, 0, 0, 1} << WithXonXoff(plain);
  // Only exactly 1 switches Xon/Xoff on, so this field must not be tested as a plain non-zero
  // flag.
  QTest::newRow("software handshake 2") << SerialSettings{0, 5, 1, 0, 0, 0, 2} << plain;
  QTest::newRow("software handshake 255") << SerialSettings{0, 5, 1, 0, 0, 0, 255} << plain;

  QTest::newRow("port index does not matter") << SerialSettings{23, 5, 1, 0, 0, 0, 0} << plain;
  // Field by field: 11 is 115200 baud, 0 is 7 bits, 2 is even, 2 is two stop bits, 2 is RTS/CTS
  // and 1 is Xon/Xoff.
  QTest::newRow("everything at once")
      << SerialSettings{2, 11, 0, 2, 2, 2, 1}
      << WithXonXoff(WithHandshake(Line(115200, 7, Parity::Even, StopBits::Two), true, true));
  // Shows the fallbacks together: 9600 baud, 8 bits, no parity, one stop bit and no Xon/Xoff, yet
  // RTS/CTS on.
  QTest::newRow("every field 255")
      << SerialSettings{255, 255, 255, 255, 255, 255, 255} << WithHandshake(plain, true, true);
}

void TestSerialLineMapping::lineSettings() {
  QFETCH(SerialSettings, settings);
  QFETCH(os::SerialLineSettings, expected);
  // Comes first for its readable message; the == after it also covers whatever Describe() does not
  // print.
  QCOMPARE(Describe(LineSettingsFor(settings)), Describe(expected));
  QVERIFY(LineSettingsFor(settings) == expected);
}

void TestSerialLineMapping::portNames_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::newRow("first") << 0 << "COM1";
  QTest::newRow("ninth") << 8 << "COM9";
  // The name is the index plus one without padding, so 9 gives COM10.
  QTest::newRow("tenth") << 9 << "COM10";
  QTest::newRow("last") << 23 << "COM24";
}

void TestSerialLineMapping::portNames() {
  QFETCH(int, index);
  QFETCH(QString, name);
  QCOMPARE(QString::fromStdString(SerialPortName(static_cast<std::uint8_t>(index))), name);
}

void TestSerialLineMapping::devicePaths_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("entryInFolder");
  QTest::addColumn<QString>("expected");  // "@" stands for the folder
  // The fallback device counts from zero like the index, not like the name: COM10 is index 9 and
  // so /dev/ttyS9.
  QTest::newRow("COM1 without entry") << 0 << false << "/dev/ttyS0";
  QTest::newRow("COM10 without entry") << 9 << false << "/dev/ttyS9";
  QTest::newRow("COM24 without entry") << 23 << false << "/dev/ttyS23";
  QTest::newRow("COM1 entry") << 0 << true << "@/COM1";
  QTest::newRow("COM10 entry") << 9 << true << "@/COM10";
  QTest::newRow("COM24 entry") << 23 << true << "@/COM24";
}

void TestSerialLineMapping::devicePaths() {
  QFETCH(int, index);
  QFETCH(bool, entryInFolder);
  QFETCH(QString, expected);
  TempFolder folder;
  QVERIFY(folder.isValid());
  const QString name = QString::fromStdString(SerialPortName(static_cast<std::uint8_t>(index)));
  // A link to nowhere still names the user's choice.
  if (entryInFolder) QVERIFY(QFile::link("/nonexistent/ttyUSB7", folder.file(name)));
  // Rows without an entry use the empty folder too, so entries of the machine running the test
  // play no part.
  os::SetDeviceNameFolder(folder.path());
  const QString path = QString::fromStdString(SerialDevicePath(static_cast<std::uint8_t>(index)));
  // Done before the comparison, because a failing QCOMPARE returns at once and would leave the
  // folder set for the next row.
  os::SetDeviceNameFolder(std::string());
  // replace() changes its string in place, so it works on a copy. Rows for /dev/ttyS devices hold
  // no "@" and pass through unchanged.
  QCOMPARE(path, QString(expected).replace("@", folder.qpath()));
}

QTEST_APPLESS_MAIN(TestSerialLineMapping)
#include "test_serial_line_mapping.moc"
