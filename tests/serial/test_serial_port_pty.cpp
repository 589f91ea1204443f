// The serial port functions on real pseudo-terminals reached as COMn.
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "PtyPeer.h"
#include "SplitSpeeds.h"
#include "os/DeviceNames.h"
#include "os/SerialDevice.h"
#include "ports/SerialPort.h"
#include "support/TempFolder.h"

Q_DECLARE_METATYPE(SerialSettings)

namespace {
constexpr char kXoff = 0x13;
constexpr char kXon = 0x11;

// Settings that never hold output back on a pseudo-terminal.
constexpr SerialSettings kPlain{0, 5, 1, 0, 0, 0, 0};

SerialSettings With(SerialSettings settings, std::uint8_t comIndex) {
  settings.ComIndex = comIndex;
  return settings;
}

// Closes the port at the end of a test, whatever happens.
struct OpenPort {
  ComPortHandle handle = nullptr;
  ~OpenPort() {
    if (handle) CloseSerialPort(handle);
  }
  bool open(const SerialSettings& settings) { return OpenSerialPort(handle, settings); }
};

termios LineOf(ComPortHandle handle) {
  termios settings{};
  if (::tcgetattr(handle->Descriptor(), &settings) != 0) qWarning("tcgetattr failed");
  return settings;
}

// Reads through ReadSerial until `count` bytes or the deadline; FIONREAD and
// reads lag the peer's write by a few milliseconds.
QByteArray ReadFromPort(ComPortHandle handle, int count, int timeoutMs = 2000) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (got.size() < count && clock.elapsed() < timeoutMs) {
    char buffer[512];
    const std::int32_t n = ReadSerial(handle, buffer, sizeof buffer);
    if (n < 0) break;
    if (n == 0) QTest::qSleep(2);
    got.append(buffer, n);
  }
  return got;
}

QByteArray AllByteValues() {
  QByteArray bytes;
  for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
  return bytes;
}

bool Writable(int fd) {
  pollfd waiter{fd, POLLOUT, 0};
  return ::poll(&waiter, 1, 0) == 1 && (waiter.revents & POLLOUT);
}
}  // namespace

class TestSerialPortPty : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();

  void opensEveryComName_data();
  void opensEveryComName();
  void reopensAfterClose();
  void secondOpenFailsAndLeavesNothingOpen();
  void closingLetsOtherUsersOpenThePort();
  void portMarkedExclusiveByAnotherProgramIsHeld();
  void entriesThatAreNoPortFail_data();
  void entriesThatAreNoPortFail();
  void purgeDropsWhatThePeerSentBeforeTheOpen();

  void lineSettingsReadBack_data();
  void lineSettingsReadBack();
  void speedsReadBack_data();
  void speedsReadBack();
  void standardSpeedAfterExactSpeed();
  void standardSpeedAfterSplitSpeedsOfAnotherProgram();
  void oneAndAHalfStopBitsKeepThePreviousSettings();
  void fieldsOutsideTheTablesKeepTheirValues();

  void writeOfNothingSucceeds();
  void everyByteValuePassesBothWays();
  void xoffHoldsWritesUntilXon();
  void writeFailsWhenThePeerVanishes();
  void bytesWaitingAndReadDeliverWhatThePeerSent();
  void modemStatusOfAPortWithoutModemLines();

 private:
  TempFolder folder_;
};

void TestSerialPortPty::initTestCase() {
  QVERIFY(folder_.isValid());
  os::SetDeviceNameFolder(folder_.path());
}

void TestSerialPortPty::cleanupTestCase() { os::SetDeviceNameFolder(std::string()); }

void TestSerialPortPty::opensEveryComName_data() {
  QTest::addColumn<int>("index");
  for (int index : {0, 1, 8, 9, 10, 15, 22, 23}) QTest::addRow("COM%d", index + 1) << index;
}

void TestSerialPortPty::opensEveryComName() {
  QFETCH(int, index);
  const auto comIndex = static_cast<std::uint8_t>(index);
  PtyPeer peer(folder_.path(), SerialPortName(comIndex));
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(With(DefaultSerialSettings, comIndex)));
  QVERIFY(port.handle != nullptr);
  QVERIFY(WriteSerial(port.handle, "x", 1));
  QCOMPARE(peer.receive(1), QByteArray("x"));
}

void TestSerialPortPty::reopensAfterClose() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  // Closed and reopened at once, as the setup window does: what each session
  // wrote still reaches the device, none of it is dropped by the next open.
  QByteArray sent;
  for (int round = 0; round < 20; ++round) {
    ComPortHandle handle = nullptr;
    QVERIFY2(OpenSerialPort(handle, DefaultSerialSettings), qPrintable(QString::number(round)));
    const QByteArray bytes = "<" + QByteArray::number(round) + ">";
    QVERIFY(WriteSerial(handle, bytes.constData(), static_cast<std::int32_t>(bytes.size())));
    sent += bytes;
    QVERIFY(CloseSerialPort(handle));
  }
  QCOMPARE(peer.receive(static_cast<int>(sent.size())), sent);
}

void TestSerialPortPty::secondOpenFailsAndLeavesNothingOpen() {
  PtyPeer peer(folder_.path(), "COM2");
  QVERIFY(peer.isValid());
  OpenPort first;
  QVERIFY(first.open(With(kPlain, 1)));

  const int descriptorsBefore = OpenDescriptorCount();
  auto* const untouched = reinterpret_cast<ComPortHandle>(0x1);
  ComPortHandle second = untouched;
  QVERIFY(!OpenSerialPort(second, With(kPlain, 1)));
  QCOMPARE(second, untouched);
  QCOMPARE(OpenDescriptorCount(), descriptorsBefore);

  // Through the device's own path the port is just as held.
  QVERIFY(!os::SerialDevice::Open(peer.slavePath()));
  // The failed opens did not lift the first opener's exclusive mark.
  QCOMPARE(OpenAsUnprivilegedUser(peer.slavePath()), EBUSY);

  // The first opener is unharmed and, once it closes, the port opens again.
  QVERIFY(WriteSerial(first.handle, "1", 1));
  QCOMPARE(peer.receive(1), QByteArray("1"));
  QVERIFY(CloseSerialPort(first.handle));
  first.handle = nullptr;
  OpenPort again;
  QVERIFY(again.open(With(kPlain, 1)));
}

void TestSerialPortPty::closingLetsOtherUsersOpenThePort() {
  PtyPeer peer(folder_.path(), "COM4");
  QVERIFY(peer.isValid());
  ComPortHandle handle = nullptr;
  QVERIFY(OpenSerialPort(handle, With(kPlain, 3)));
  QCOMPARE(OpenAsUnprivilegedUser(peer.slavePath()), EBUSY);
  QVERIFY(CloseSerialPort(handle));
  // A pseudo-terminal keeps the exclusive mark while its far side is open.
  QCOMPARE(OpenAsUnprivilegedUser(peer.slavePath()), 0);
}

void TestSerialPortPty::portMarkedExclusiveByAnotherProgramIsHeld() {
  PtyPeer peer(folder_.path(), "COM3");
  QVERIFY(peer.isValid());
  // A terminal program holding the port with TIOCEXCL alone, no flock: as
  // root the kernel would let a second open through.
  const int other = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  QVERIFY(other >= 0);
  QCOMPARE(::ioctl(other, TIOCEXCL), 0);
  auto markOf = [](int fd) {
    int marked = -1;
    return ::ioctl(fd, TIOCGEXCL, &marked) == 0 ? marked : -1;
  };

  const int descriptorsBefore = OpenDescriptorCount();
  auto* const untouched = reinterpret_cast<ComPortHandle>(0x1);
  ComPortHandle handle = untouched;
  QVERIFY(!OpenSerialPort(handle, With(kPlain, 2)));
  QCOMPARE(handle, untouched);
  QCOMPARE(OpenDescriptorCount(), descriptorsBefore);
  os::Error error;
  QVERIFY(!os::SerialDevice::Open(peer.slavePath(), &error));
  QCOMPARE(error.status, os::Status::Busy);
  // The other program's mark survives the attempts.
  QCOMPARE(markOf(other), 1);
  QCOMPARE(OpenAsUnprivilegedUser(peer.slavePath()), EBUSY);

  // Once it lets the port go, the port opens, and closing it clears only
  // the mark this program set.
  QCOMPARE(::ioctl(other, TIOCNXCL), 0);
  ::close(other);
  QVERIFY(OpenSerialPort(handle, With(kPlain, 2)));
  QVERIFY(CloseSerialPort(handle));
  QCOMPARE(OpenAsUnprivilegedUser(peer.slavePath()), 0);
}

void TestSerialPortPty::entriesThatAreNoPortFail_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("regular file") << "file";
  QTest::newRow("folder") << "folder";
  QTest::newRow("link to nowhere") << "dangling";
  QTest::newRow("FIFO") << "fifo";
}

void TestSerialPortPty::entriesThatAreNoPortFail() {
  QFETCH(QString, kind);
  const QString entry = folder_.file("COM5");
  QFile::remove(entry);
  QDir(entry).removeRecursively();
  if (kind == "file") folder_.write("COM5", "not a port");
  if (kind == "folder") QVERIFY(QDir().mkdir(entry));
  if (kind == "dangling") QVERIFY(QFile::link(folder_.file("gone"), entry));
  if (kind == "fifo") QCOMPARE(::mkfifo(entry.toLocal8Bit().constData(), 0600), 0);

  const int descriptorsBefore = OpenDescriptorCount();
  ComPortHandle handle = nullptr;
  QVERIFY(!OpenSerialPort(handle, With(kPlain, 4)));
  QVERIFY(handle == nullptr);
  QCOMPARE(OpenDescriptorCount(), descriptorsBefore);

  QFile::remove(entry);
  QDir(entry).removeRecursively();
}

void TestSerialPortPty::purgeDropsWhatThePeerSentBeforeTheOpen() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  // Bytes waiting from an earlier session of the port, and from before this one.
  {
    OpenPort earlier;
    QVERIFY(earlier.open(kPlain));
    QVERIFY(peer.send("left over"));
  }
  QVERIFY(peer.send("stale"));

  OpenPort port;
  QVERIFY(port.open(kPlain));
  QTest::qSleep(50);  // time for anything in flight to arrive
  std::uint32_t waiting = 99;
  QVERIFY(SerialBytesWaiting(port.handle, waiting));
  QCOMPARE(waiting, 0u);
  char buffer[64];
  QCOMPARE(ReadSerial(port.handle, buffer, sizeof buffer), 0);

  QVERIFY(peer.send("fresh"));
  QCOMPARE(ReadFromPort(port.handle, 5), QByteArray("fresh"));
}

void TestSerialPortPty::lineSettingsReadBack_data() {
  QTest::addColumn<SerialSettings>("settings");
  QTest::addColumn<uint>("cflagSet");
  QTest::addColumn<uint>("cflagClear");
  QTest::addColumn<uint>("iflagSet");
  QTest::addColumn<uint>("iflagClear");
  // Every open: the receiver on, modem lines ignored for opening, DTR and
  // RTS left alone on closing; no input translation or flow control.
  const uint rawCflag = CLOCAL | CREAD;
  const uint rawIflagClear = ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT;
  QTest::newRow("plain") << kPlain << rawCflag << uint(HUPCL | CSTOPB | CRTSCTS) << 0u
                         << uint(rawIflagClear | IXON | IXOFF | INPCK);
  QTest::newRow("2 stop bits") << SerialSettings{0, 5, 1, 0, 2, 0, 0} << uint(rawCflag | CSTOPB)
                               << uint(HUPCL | CRTSCTS) << 0u << rawIflagClear;
  QTest::newRow("RTS has no CRTSCTS") << SerialSettings{0, 5, 1, 0, 0, 1, 0} << rawCflag
                                      << uint(HUPCL | CRTSCTS) << 0u << rawIflagClear;
  QTest::newRow("RTS/CTS") << SerialSettings{0, 5, 1, 0, 0, 2, 0} << uint(rawCflag | CRTSCTS)
                           << uint(HUPCL) << 0u << rawIflagClear;
  QTest::newRow("Xon/Xoff") << SerialSettings{0, 5, 1, 0, 0, 0, 1} << rawCflag << uint(HUPCL)
                            << uint(IXON | IXOFF) << rawIflagClear;
  // A pseudo-terminal reads PARENB back cleared; PARODD and INPCK stay.
  QTest::newRow("odd parity") << SerialSettings{0, 5, 1, 1, 0, 0, 0} << uint(rawCflag | PARODD)
                              << uint(HUPCL) << uint(INPCK) << rawIflagClear;
  QTest::newRow("even parity") << SerialSettings{0, 5, 1, 2, 0, 0, 0} << rawCflag
                               << uint(HUPCL | PARODD) << uint(INPCK) << rawIflagClear;
}

void TestSerialPortPty::lineSettingsReadBack() {
  QFETCH(SerialSettings, settings);
  QFETCH(uint, cflagSet);
  QFETCH(uint, cflagClear);
  QFETCH(uint, iflagSet);
  QFETCH(uint, iflagClear);
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(settings));
  const termios line = LineOf(port.handle);
  QCOMPARE(line.c_cflag & cflagSet, cflagSet);
  QCOMPARE(line.c_cflag & cflagClear, 0u);
  QCOMPARE(line.c_iflag & iflagSet, iflagSet);
  QCOMPARE(line.c_iflag & iflagClear, 0u);
  QCOMPARE(line.c_lflag & uint(ECHO | ICANON | ISIG | IEXTEN), 0u);
  QCOMPARE(line.c_oflag & uint(OPOST), 0u);
  QCOMPARE(int(line.c_cc[VMIN]), 0);
  QCOMPARE(int(line.c_cc[VTIME]), 0);
}

void TestSerialPortPty::speedsReadBack_data() {
  QTest::addColumn<int>("baudIndex");
  QTest::addColumn<uint>("baud");
  QTest::newRow("300") << 0 << 300u;
  QTest::newRow("14400 has no Bnnn") << 6 << 14400u;
  QTest::newRow("56000 has no Bnnn") << 9 << 56000u;
  QTest::newRow("115200") << 11 << 115200u;
  QTest::newRow("921600") << 14 << 921600u;
  QTest::newRow("out of table") << 200 << 9600u;
}

void TestSerialPortPty::speedsReadBack() {
  QFETCH(int, baudIndex);
  QFETCH(uint, baud);
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  SerialSettings settings = kPlain;
  settings.BaudIndex = static_cast<std::uint8_t>(baudIndex);
  QVERIFY(port.open(settings));
  const auto speeds = port.handle->Speeds();
  QVERIFY(speeds.has_value());
  QCOMPARE(speeds->output, baud);
  QCOMPARE(speeds->input, baud);
}

void TestSerialPortPty::standardSpeedAfterExactSpeed() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(SerialSettings{0, 9, 1, 0, 0, 0, 0}));  // 56000
  QCOMPARE(port.handle->Speeds()->output, 56000u);
  QVERIFY(ApplySerialSettings(port.handle, SerialSettings{0, 5, 1, 0, 0, 0, 0}));
  QCOMPARE(port.handle->Speeds()->output, 9600u);
  QCOMPARE(port.handle->Speeds()->input, 9600u);
  // The next open starts from the exact speed the port was left with.
  CloseSerialPort(port.handle);
  port.handle = nullptr;
  QVERIFY(port.open(SerialSettings{0, 6, 1, 0, 0, 0, 0}));  // 14400
  QVERIFY(ApplySerialSettings(port.handle, SerialSettings{0, 11, 1, 0, 0, 0, 0}));
  QCOMPARE(port.handle->Speeds()->input, 115200u);
  QCOMPARE(port.handle->Speeds()->output, 115200u);
}

void TestSerialPortPty::standardSpeedAfterSplitSpeedsOfAnotherProgram() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  {
    const int fd = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QVERIFY(SetSplitExactSpeeds(fd, 14400, 56000));
    ::close(fd);
  }
  OpenPort port;
  QVERIFY(port.open(SerialSettings{0, 7, 1, 0, 0, 0, 0}));  // 19200
  QCOMPARE(port.handle->Speeds()->output, 19200u);
  QCOMPARE(port.handle->Speeds()->input, 19200u);
}

void TestSerialPortPty::oneAndAHalfStopBitsKeepThePreviousSettings() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  const SerialSettings before{0, 9, 1, 0, 2, 2, 1};  // 56000, 2 stop bits, RTS/CTS, Xon/Xoff
  QVERIFY(port.open(before));
  const termios previous = LineOf(port.handle);

  QVERIFY(!ApplySerialSettings(port.handle, SerialSettings{0, 11, 1, 1, 1, 0, 0}));
  const termios after = LineOf(port.handle);
  QCOMPARE(after.c_cflag, previous.c_cflag);
  QCOMPARE(after.c_iflag, previous.c_iflag);
  QCOMPARE(port.handle->Speeds()->output, 56000u);
  QVERIFY(after.c_cflag & CSTOPB);
  QVERIFY(after.c_cflag & CRTSCTS);

  // The open itself still succeeds with such a record.
  CloseSerialPort(port.handle);
  port.handle = nullptr;
  QVERIFY(port.open(SerialSettings{0, 5, 1, 0, 1, 0, 0}));
  QVERIFY(WriteSerial(port.handle, "k", 1));
  QCOMPARE(peer.receive(1), QByteArray("k"));
}

void TestSerialPortPty::fieldsOutsideTheTablesKeepTheirValues() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  // The port as another program left it: its own flow characters and IXANY.
  termios custom{};
  {
    const int fd = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QCOMPARE(::tcgetattr(fd, &custom), 0);
    custom.c_cc[VSTART] = 0x05;
    custom.c_cc[VSTOP] = 0x06;
    custom.c_cc[VEOF] = 0x07;
    custom.c_iflag |= IXANY;
    QCOMPARE(::tcsetattr(fd, TCSANOW, &custom), 0);
    ::close(fd);
  }
  OpenPort port;
  QVERIFY(port.open(SerialSettings{0, 11, 0, 2, 2, 2, 1}));
  const termios line = LineOf(port.handle);
  QCOMPARE(int(line.c_cc[VSTART]), 0x05);
  QCOMPARE(int(line.c_cc[VSTOP]), 0x06);
  QCOMPARE(int(line.c_cc[VEOF]), 0x07);
  QVERIFY(line.c_iflag & IXANY);
}

void TestSerialPortPty::writeOfNothingSucceeds() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(kPlain));
  QVERIFY(WriteSerial(port.handle, nullptr, 0));
  QVERIFY(WriteSerial(port.handle, "x", 0));
  QVERIFY(!WriteSerial(port.handle, "x", -1));
  QVERIFY(!WriteSerial(nullptr, "x", 1));
  QCOMPARE(peer.drain(30), QByteArray());
}

void TestSerialPortPty::everyByteValuePassesBothWays() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(kPlain));
  // Several rounds of all 256 values: CR, LF, ^C, ^S, ^Q, DEL and 0xFF must
  // all pass as they are.
  QByteArray block;
  for (int i = 0; i < 8; ++i) block += AllByteValues();
  QVERIFY(WriteSerial(port.handle, block.constData(), static_cast<std::int32_t>(block.size())));
  QCOMPARE(peer.receive(static_cast<int>(block.size())), block);

  QVERIFY(peer.send(block));
  QCOMPARE(ReadFromPort(port.handle, static_cast<int>(block.size())), block);
}

void TestSerialPortPty::xoffHoldsWritesUntilXon() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(SerialSettings{0, 5, 1, 0, 0, 0, 1}));

  QVERIFY(peer.send(QByteArray(1, kXoff)));
  QTRY_VERIFY_WITH_TIMEOUT(!Writable(port.handle->Descriptor()), 2000);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(!WriteSerial(port.handle, "h", 1));
  // It waited for the write's time-out (110 ms) rather than failing at once.
  QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));

  QVERIFY(peer.send(QByteArray(1, kXon)));
  QVERIFY(WriteSerial(port.handle, "after", 5));
  QCOMPARE(peer.receive(5), QByteArray("after"));
  // The flow characters were taken by the port, not delivered as data.
  char buffer[16];
  QCOMPARE(ReadSerial(port.handle, buffer, sizeof buffer), 0);
}

void TestSerialPortPty::writeFailsWhenThePeerVanishes() {
  auto peer = std::make_unique<PtyPeer>(folder_.path(), "COM1");
  QVERIFY(peer->isValid());
  OpenPort port;
  QVERIFY(port.open(kPlain));
  QVERIFY(!SerialPortHungUp(port.handle));
  peer->vanish();
  // Seen at once, before any read or write fails.
  QVERIFY(SerialPortHungUp(port.handle));

  QVERIFY(!WriteSerial(port.handle, "x", 1));
  QVERIFY(!WriteSerial(port.handle, "a longer block", 14));
  os::Error error;
  QVERIFY(!port.handle->Write("x", 1, std::chrono::milliseconds(5000), &error));
  QCOMPARE(error.status, os::Status::Closed);  // at once, not at the time-out

  char buffer[16];
  QVERIFY(ReadSerial(port.handle, buffer, sizeof buffer) <= 0);
  std::uint32_t waiting = 0;
  QVERIFY(!SerialBytesWaiting(port.handle, waiting));
  // Nothing is connected any more: no line shows raised (a pseudo-terminal
  // still there shows CTS, DSR and CD; see modemStatusOfAPortWithoutModemLines).
  QCOMPARE(GetModemStatus(port.handle), 0u);
  QVERIFY(SerialPortHungUp(port.handle));
  QVERIFY(CloseSerialPort(port.handle));
  port.handle = nullptr;
}

void TestSerialPortPty::bytesWaitingAndReadDeliverWhatThePeerSent() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  QVERIFY(port.open(DefaultSerialSettings));
  QVERIFY(peer.send("reply\r\n"));

  std::uint32_t waiting = 0;
  QTRY_VERIFY_WITH_TIMEOUT(SerialBytesWaiting(port.handle, waiting) && waiting == 7, 2000);
  char buffer[64] = {};
  QCOMPARE(ReadSerial(port.handle, buffer, 3), 3);
  QCOMPARE(QByteArray(buffer, 3), QByteArray("rep"));
  QVERIFY(SerialBytesWaiting(port.handle, waiting));
  QCOMPARE(waiting, 4u);
  QCOMPARE(ReadSerial(port.handle, buffer, sizeof buffer), 4);
  QCOMPARE(QByteArray(buffer, 4), QByteArray("ly\r\n"));
  QCOMPARE(ReadSerial(port.handle, buffer, sizeof buffer), 0);
  QCOMPARE(ReadSerial(port.handle, buffer, 0), 0);
  QVERIFY(SerialBytesWaiting(port.handle, waiting));
  QCOMPARE(waiting, 0u);
}

void TestSerialPortPty::modemStatusOfAPortWithoutModemLines() {
  PtyPeer peer(folder_.path(), "COM1");
  QVERIFY(peer.isValid());
  OpenPort port;
  // DTR and RTS cannot be set on a pseudo-terminal; the open succeeds anyway.
  QVERIFY(port.open(SerialSettings{0, 5, 1, 0, 0, 2, 0}));
  QVERIFY(!SetDtr(port.handle, true));
  QVERIFY(!SetRts(port.handle, false));
  QCOMPARE(GetModemStatus(port.handle), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
  // Under both handshakes the lines count as raised: output goes through.
  QVERIFY(WriteSerial(port.handle, "c", 1));
  QVERIFY(ApplySerialSettings(port.handle, DefaultSerialSettings));
  QVERIFY(WriteSerial(port.handle, "d", 1));
  QCOMPARE(peer.receive(2), QByteArray("cd"));
}

QTEST_GUILESS_MAIN(TestSerialPortPty)
#include "test_serial_port_pty.moc"
