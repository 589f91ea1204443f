// Modem-status lamps and the CTS/DSR waits of writes, with the modem lines
// played by the test (a pseudo-terminal has none of its own).
#include <QTest>

#include <atomic>
#include <thread>

#include "PtyPeer.h"
#include "os/DeviceNames.h"
#include "os/ModemLines.h"
#include "ports/SerialPort.h"
#include "support/TempFolder.h"

namespace {
// Lines the test sets; a write may read them from another thread's change.
class FakeModemLines : public os::ModemLineSource {
 public:
  // Ignores the descriptor, so any port sees these lines. The four flags are loaded one by one,
  // not as a single snapshot.
  std::optional<os::ModemLines> Read(int) override {
    if (!reportable.load()) return std::nullopt;
    return os::ModemLines{cts.load(), dsr.load(), ring.load(), carrier.load()};
  }
  void setAll(bool on) {
    // Each atomic assignment returns the plain bool, which is what lets the chain compile.
    cts = dsr = ring = carrier = on;
  }
  std::atomic<bool> reportable{true};
  std::atomic<bool> cts{true}, dsr{true}, ring{true}, carrier{true};
};

// Closes the port when a test ends early; whoever closes it by hand must clear `handle`, or it is
// closed twice.
struct OpenPort {
  ComPortHandle handle = nullptr;
  ~OpenPort() {
    if (handle) CloseSerialPort(handle);
  }
};
}  // namespace

class TestSerialModemLines : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void modemStatusWord_data();
  void modemStatusWord();
  void unreportableLinesLookLikeAThreeWireCable();
  void heldLinesFailAOneByteWrite_data();
  void heldLinesFailAOneByteWrite();
  void writeGoesOnWhenDsrRisesWithinTheTimeOut();

 private:
  bool openWith(std::uint8_t hardHsIndex);

  // Members are destroyed in reverse order, so the port goes before its peer, the lines and the
  // folder.
  TempFolder folder_;
  FakeModemLines lines_;
  std::unique_ptr<PtyPeer> peer_;
  OpenPort port_;
};

void TestSerialModemLines::initTestCase() {
  QVERIFY(folder_.isValid());
  os::SetDeviceNameFolder(folder_.path());
  os::SetModemLineSourceForTesting(&lines_);
}

void TestSerialModemLines::cleanupTestCase() {
  os::SetModemLineSourceForTesting(nullptr);
  os::SetDeviceNameFolder(std::string());
}

// Runs before every data row, so each starts with all lines raised and a new peer. COM3 must match
// port index 2 in openWith().
void TestSerialModemLines::init() {
  lines_.reportable = true;
  lines_.setAll(true);
  peer_ = std::make_unique<PtyPeer>(folder_.path(), "COM3");
  QVERIFY(peer_->isValid());
}

// Runs even after a failed check. The port is closed while its peer still exists.
void TestSerialModemLines::cleanup() {
  if (port_.handle) CloseSerialPort(port_.handle);
  port_.handle = nullptr;
  peer_.reset();
}

bool TestSerialModemLines::openWith(std::uint8_t hardHsIndex) {
  return OpenSerialPort(port_.handle, SerialSettings{2, 5, 1, 0, 0, hardHsIndex, 0});
}

void TestSerialModemLines::modemStatusWord_data() {
  QTest::addColumn<bool>("cts");
  QTest::addColumn<bool>("dsr");
  QTest::addColumn<bool>("ring");
  QTest::addColumn<bool>("carrier");
  QTest::addColumn<uint>("status");
  // One bit per line: 0x10 + 0x20 + 0x40 + 0x80 = 0xF0.
  QTest::newRow("all set") << true << true << true << true << 0xF0u;
  QTest::newRow("all clear") << false << false << false << false << 0u;
  QTest::newRow("CTS") << true << false << false << false << 0x10u;
  QTest::newRow("DSR") << false << true << false << false << 0x20u;
  QTest::newRow("RI") << false << false << true << false << 0x40u;
  QTest::newRow("CD") << false << false << false << true << 0x80u;
}

void TestSerialModemLines::modemStatusWord() {
  QFETCH(bool, cts);
  QFETCH(bool, dsr);
  QFETCH(bool, ring);
  QFETCH(bool, carrier);
  QFETCH(uint, status);
  QVERIFY(openWith(1));
  lines_.cts = cts;
  lines_.dsr = dsr;
  lines_.ring = ring;
  lines_.carrier = carrier;
  QCOMPARE(GetModemStatus(port_.handle), status);
}

void TestSerialModemLines::unreportableLinesLookLikeAThreeWireCable() {
  QVERIFY(openWith(2));
  lines_.reportable = false;
  // Ring is left out: a cable without modem lines looks connected but never ringing. By the rows
  // above this is 0x10 + 0x20 + 0x80 = 0xB0.
  QCOMPARE(GetModemStatus(port_.handle), MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
  // The port was opened with RTS/CTS, so this passes only because lines that cannot be read count
  // as raised.
  QVERIFY(WriteSerial(port_.handle, "w", 1));
  QCOMPARE(peer_->receive(1), QByteArray("w"));
  // No port at all gives 0, not the raised lines of a port that cannot report them.
  QCOMPARE(GetModemStatus(nullptr), 0u);
}

void TestSerialModemLines::heldLinesFailAOneByteWrite_data() {
  QTest::addColumn<int>("hardHs");
  QTest::addColumn<bool>("cts");
  QTest::addColumn<bool>("dsr");
  QTest::addColumn<bool>("written");
  QTest::newRow("None ignores low lines") << 0 << false << false << true;
  QTest::newRow("RTS, lines high") << 1 << true << true << true;
  // One low line is enough to hold output, whichever of the two it is.
  QTest::newRow("RTS, DSR low") << 1 << true << false << false;
  QTest::newRow("RTS, CTS low") << 1 << false << true << false;
  QTest::newRow("RTS/CTS, lines high") << 2 << true << true << true;
  QTest::newRow("RTS/CTS, DSR low") << 2 << true << false << false;
  QTest::newRow("RTS/CTS, CTS low") << 2 << false << true << false;
  QTest::newRow("handshake 9 is RTS/CTS") << 9 << true << false << false;
}

void TestSerialModemLines::heldLinesFailAOneByteWrite() {
  QFETCH(int, hardHs);
  QFETCH(bool, cts);
  QFETCH(bool, dsr);
  QFETCH(bool, written);
  QVERIFY(openWith(static_cast<std::uint8_t>(hardHs)));
  // Set after the open, so what is tested is the state at the time of the write.
  lines_.cts = cts;
  lines_.dsr = dsr;
  lines_.ring = false;
  lines_.carrier = false;  // RI and CD never hold output

  QElapsedTimer clock;
  clock.start();
  QCOMPARE(WriteSerial(port_.handle, "b", 1), written);
  if (written) {
    QCOMPARE(peer_->receive(1), QByteArray("b"));
  } else {
    // Held until the time-out of a one-byte write (110 ms), not refused at once.
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    // The byte of a failed write must not arrive late either.
    QCOMPARE(peer_->drain(30), QByteArray());
  }
}

void TestSerialModemLines::writeGoesOnWhenDsrRisesWithinTheTimeOut() {
  QVERIFY(openWith(1));
  lines_.dsr = false;
  std::thread raiser([this] {
    // 40 ms lets the write begin against a low DSR and still leaves most of its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    lines_.dsr = true;
  });
  // Fifty bytes may take 600 ms in all.
  const QByteArray block(50, 'z');
  const bool written = WriteSerial(port_.handle, block.constData(), 50);
  // Joins before the check: a failing QVERIFY returns, and destroying a thread that is still
  // joinable ends the program.
  raiser.join();
  QVERIFY(written);
  QCOMPARE(peer_->receive(50), block);
}

QTEST_GUILESS_MAIN(TestSerialModemLines)
#include "test_serial_modem_lines.moc"
