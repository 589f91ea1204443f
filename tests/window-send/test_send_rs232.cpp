// The RS-232 send path against a pseudo-terminal playing the device on COM1.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "SendTestSupport.h"
#include "serial/PtyPeer.h"
#include "toolkit/Colors.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process (every thread), user and system.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's share of one core from construction to Share().
class CpuShare {
 public:
  CpuShare() : cpu_(ProcessCpuSeconds()), wall_(Clock::now()) {}
  double Share() const { return (ProcessCpuSeconds() - cpu_) / (MillisecondsSince(wall_) / 1000.0); }

 private:
  double cpu_;
  Clock::time_point wall_;
};

// The device reading everything that arrives on a thread of its own, so a
// fast transfer never finds the pseudo-terminal full.
class Drainer {
 public:
  explicit Drainer(int master) : master_(master), thread_([this] { Run(); }) {}
  ~Drainer() {
    stop_ = true;
    thread_.join();
  }
  Drainer(const Drainer&) = delete;
  Drainer& operator=(const Drainer&) = delete;
  long long received() const { return received_; }

 private:
  void Run() {
    char buffer[8192];
    while (!stop_) {
      pollfd waiter{master_, POLLIN, 0};
      if (::poll(&waiter, 1, 5) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) received_ += n;
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> received_{0};
  std::thread thread_;
};

// Text of `n` letters.
QByteArray Letters(int n) {
  QByteArray text;
  for (int i = 0; i < n; ++i) text.append(static_cast<char>('A' + i % 26));
  return text;
}

constexpr char XOFF = 0x13;
constexpr char XON = 0x11;

// A window whose COM1 is the peer's pseudo-terminal, "RS232" chosen.
struct Rs232Bench : SendBench {
  explicit Rs232Bench(bool xonXoff = false) : peer(fixture.folder.path(), "COM1") {
    if (xonXoff) {
      // COM1, 9600, 8 data bits, no parity, 1 stop bit, no RTS, Xon/Xoff.
      fixture.folder.write("Varnolt.dat", QByteArray("\x00\x05\x01\x00\x00\x00\x01", 7));
    }
    start(PortRs232);
  }
  void sendText(const QByteArray& text) {
    window->RichEditTText->SetText(text);
    window->ButtonSendDataClick(window->ButtonSendData);
  }

  PtyPeer peer;
};

}  // namespace

class TestSendRs232 : public QObject {
  Q_OBJECT
 private slots:
  void bytesGoOutInOrderWithProgressPerByte();
  void countZeroOpensAndClosesTheFrame();
  void xoffStallsUntilCancelCountingTheStalledByte();
  void cancelBetweenBytesAndTheNextSendIsWhole();
  void switchOffAndOnMidTransferCarriesOnThroughTheNewPort();
  void editsDuringTheTransferChangeNothingSent();
  void closedPortGivesOnlyTheMessage();
  void closingTheWindowEndsAStalledTransfer();
  void queuedCancelAndTickRunPromptlyDuringAFastTransfer();
  void peerGoneDuringSendIsShownClosedAndTheSendCarriesOnWhenItReturns();
  void sendToAGonePeerWaitsWithoutSpinningAndCancels_data();
  void sendToAGonePeerWaitsWithoutSpinningAndCancels();
};

void TestSendRs232::bytesGoOutInOrderWithProgressPerByte() {
  Rs232Bench bench;
  QVERIFY(bench.window->ComOpen);
  ProgressRecorder progress(*bench.window);
  QStringList frames;
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged,
                   [&] { frames.append(FrameButtons(*bench.window) + bench.window->StatusBar1->PanelText(0)); });
  bench.sendText("abc");
  QCOMPARE(progress.texts, (QStringList{"1/3", "2/3", "3/3"}));
  QCOMPARE(frames, QStringList(3, Transferring + "Transmit data..."));
  QCOMPARE(bench.peer.receive(3), QByteArray("abc"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.window->StatusBar1->PanelText(0), QString("Transmit data finished"));

  // Every byte value, in order, through the raw line.
  QByteArray all;
  for (int i = 0; i < 512; ++i) all.append(static_cast<char>(i));
  std::uint8_t copy[512];
  std::copy(all.begin(), all.end(), copy);
  bench.window->TransmitData(512, copy);
  QCOMPARE(bench.peer.receive(512), all);
  QCOMPARE(bench.window->EditTLength->text(), QString("512/512"));
}

void TestSendRs232::countZeroOpensAndClosesTheFrame() {
  Rs232Bench bench;
  ProgressRecorder progress(*bench.window);
  bench.sendText("");
  QVERIFY(progress.texts.isEmpty());
  QCOMPARE(bench.window->EditTLength->text(), QString("0"));
  QCOMPARE(bench.window->StatusBar1->PanelText(0), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.peer.drain(100), QByteArray());
}

void TestSendRs232::xoffStallsUntilCancelCountingTheStalledByte() {
  Rs232Bench bench(/*xonXoff=*/true);
  QVERIFY(bench.window->ComOpen);
  QCOMPARE(bench.window->ComSetting.SoftHsIndex, 1);
  QVERIFY(bench.peer.send(QByteArray(1, XOFF)));
  QTest::qWait(50);  // the line takes the XOFF in

  // While the first byte stalls the window keeps handling events: the
  // receive poll logs what the device sends, and a timer sees the frame
  // open, then clicks "Cancel Transmit".
  QVERIFY(bench.peer.send("ping"));
  QString seenDuringStall;
  QTimer::singleShot(300, bench.window, [&] {
    seenDuringStall = FrameButtons(*bench.window) + bench.window->EditTLength->text() + "|" +
                      QString::fromLatin1(bench.fixture.folder.read("Receive.tmp"));
    bench.window->ButtonCancel->click();
  });
  bench.sendText("abc");
  QCOMPARE(seenDuringStall, Transferring + "0|ping");
  QCOMPARE(bench.window->EditTLength->text(), QString("1/3"));
  QCOMPARE(bench.window->StatusBar1->PanelText(0), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QVERIFY(bench.peer.send(QByteArray(1, XON)));
  QCOMPARE(bench.peer.drain(200), QByteArray());  // nothing was written
}

void TestSendRs232::cancelBetweenBytesAndTheNextSendIsWhole() {
  Rs232Bench bench;
  // The click lands in the cancel check after byte 2: byte 2 is the last.
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged, [&](const QString& text) {
    if (text == "2/5") bench.window->ButtonCancel->click();
  });
  bench.sendText("12345");
  QCOMPARE(bench.window->EditTLength->text(), QString("2/5"));
  QCOMPARE(bench.peer.receive(2), QByteArray("12"));
  QCOMPARE(bench.peer.drain(100), QByteArray());
  QVERIFY(bench.window->CancelTransmit);  // stays set until the next send

  bench.sendText("xyz");
  QCOMPARE(bench.window->EditTLength->text(), QString("3/3"));
  QCOMPARE(bench.peer.receive(3), QByteArray("xyz"));
}

void TestSendRs232::switchOffAndOnMidTransferCarriesOnThroughTheNewPort() {
  Rs232Bench bench;
  const QByteArray text = "0123456789";
  QByteArray received;
  QString whileOff;
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged, [&](const QString& progress) {
    received += bench.peer.drain(0);
    if (progress != "4/10") return;
    // Switched OFF in the cancel check after byte 4, as a click there would;
    // the transfer then waits for the port, so the timer fires inside it.
    bench.window->RadioGroupRs232Switch->setItemIndex(1);
    QTimer::singleShot(200, bench.window, [&] {
      received += bench.peer.drain(0);
      whileOff = QString::number(bench.window->ComOpen) + FrameButtons(*bench.window) +
                 bench.window->EditTLength->text();
      bench.window->RadioGroupRs232Switch->setItemIndex(0);  // ON again
    });
  });
  bench.sendText(text);
  QCOMPARE(whileOff, "0" + Transferring + "4/10");
  QVERIFY(bench.window->ComOpen);
  received += bench.peer.receive(static_cast<int>(text.size() - received.size()));
  QCOMPARE(received, text);
  QCOMPARE(bench.window->EditTLength->text(), QString("10/10"));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
}

void TestSendRs232::editsDuringTheTransferChangeNothingSent() {
  Rs232Bench bench;
  TFormMain& w = *bench.window;
  // Halfway through, the user rewrites the view, switches transmit buffer and
  // hex row and edits the hex row: each command keeps sending what it took.
  auto meddleAt = [&](const QString& when) {
    return QObject::connect(w.EditTLength, &QLineEdit::textChanged, [&w, when](const QString& progress) {
      if (progress != when) return;
      w.RichEditTText->SetText("changed");
      w.EditHexData->SetText("FF FF");
      w.RadioGroupSelect->setItemIndex((w.RadioGroupSelect->itemIndex() + 1) % 12);
      w.RadioGroupHexData->setItemIndex((w.RadioGroupHexData->itemIndex() + 1) % 3);
    });
  };
  const QByteArray text = "original text";
  auto c1 = meddleAt("3/13");
  bench.sendText(text);
  QObject::disconnect(c1);
  QCOMPARE(bench.peer.receive(static_cast<int>(text.size())), text);

  w.EditHexData->SetText("41 42 43 44");
  auto c2 = meddleAt("1/4");
  w.ButtonSendHexDataClick(w.ButtonSendHexData);
  QObject::disconnect(c2);
  QCOMPARE(bench.peer.receive(4), QByteArray("ABCD"));
  QCOMPARE(bench.peer.drain(100), QByteArray());
}

void TestSendRs232::closedPortGivesOnlyTheMessage() {
  MainWindowFixture fixture;  // COM1 leads nowhere: the port stays closed
  TFormMain& window = fixture.Start();
  window.RadioGroupSend->setItemIndex(PortRs232);
  fixture.dialogs.messages.clear();
  window.RichEditTText->SetText("abc");
  window.ButtonSendDataClick(window.ButtonSendData);
  QCOMPARE(fixture.dialogs.messages, QStringList{" RS232 port not open"});
  QCOMPARE(FrameButtons(window), Idle);
  QCOMPARE(window.StatusBar1->PanelText(0), QString());
  QCOMPARE(window.EditTLength->text(), QString("0"));
}

void TestSendRs232::closingTheWindowEndsAStalledTransfer() {
  // The close runs nested inside the stalled send: it closes the port under
  // the loop, which must end at its next check without writing through it.
  Rs232Bench bench(/*xonXoff=*/true);
  QVERIFY(bench.peer.send(QByteArray(1, XOFF)));
  QTest::qWait(50);
  QTimer::singleShot(200, bench.window, [&] { bench.fixture.CloseAnsweringYes(); });
  bench.sendText("abc");
  QVERIFY(bench.window->CancelTransmit);
  QVERIFY(!bench.window->ComOpen);
  QCOMPARE(bench.window->EditTLength->text(), QString("1/3"));
  QCOMPARE(bench.window->StatusBar1->PanelText(0), QString("Transmit data finished"));
  QVERIFY(bench.fixture.folder.exists("Save.dat"));
  QVERIFY(bench.peer.send(QByteArray(1, XON)));
  QCOMPARE(bench.peer.drain(200), QByteArray());
}

void TestSendRs232::queuedCancelAndTickRunPromptlyDuringAFastTransfer() {
  // Bytes that go through at once: messages must still run between them. A
  // poll tick and a click on "Cancel Transmit" are posted to the event queue
  // during the transfer and must be handled within 20 ms of being posted
  // (the margin covers a loaded machine, not the design).
  constexpr double kBoundMs = 20 + 30;
  Rs232Bench bench;
  TFormMain& w = *bench.window;
  QVERIFY(w.ComOpen);
  Drainer device(bench.peer.masterDescriptor());
  QVERIFY(bench.peer.send("reply"));
  const int count = 100000;
  const QByteArray text = Letters(count);

  Clock::time_point tickPosted, cancelPosted;
  double tickMs = -1, cancelMs = -1;
  int sentAtCancel = -1;
  QObject::connect(w.EditTLength, &QLineEdit::textChanged, [&](const QString& progress) {
    if (progress == "2000/100000") {
      tickPosted = Clock::now();
      QMetaObject::invokeMethod(
          &w,
          [&] {
            tickMs = MillisecondsSince(tickPosted);
            w.Timer1Timer(w.Timer1);
          },
          Qt::QueuedConnection);
    } else if (progress == "4000/100000") {
      cancelPosted = Clock::now();
      QMetaObject::invokeMethod(w.ButtonCancel, [&] { w.ButtonCancel->click(); }, Qt::QueuedConnection);
    }
  });
  QObject::connect(w.ButtonCancel, &QPushButton::clicked, [&] {
    cancelMs = MillisecondsSince(cancelPosted);
    sentAtCancel = w.EditTLength->text().split('/').value(0).toInt();
  });
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto start = Clock::now();
  w.TransmitData(count, bytes.data());
  const double transferMs = MillisecondsSince(start);

  QVERIFY2(tickMs >= 0 && tickMs <= kBoundMs, qPrintable(QString::number(tickMs)));
  QVERIFY2(cancelMs >= 0 && cancelMs <= kBoundMs, qPrintable(QString::number(cancelMs)));
  QCOMPARE(w.ReceivedBytes, 5);  // the posted tick took the device's reply
  // The transfer ended at the cancel, long before its end.
  QCOMPARE(w.EditTLength->text(), QString::number(sentAtCancel) + "/100000");
  QVERIFY(sentAtCancel < count);
  qInfo("%d bytes in %.0f ms; tick after %.2f ms, cancel after %.2f ms", sentAtCancel, transferMs, tickMs,
        cancelMs);
}

void TestSendRs232::peerGoneDuringSendIsShownClosedAndTheSendCarriesOnWhenItReturns() {
  Rs232Bench bench;
  TFormMain& w = *bench.window;
  const QByteArray text = Letters(8000);
  const QString panel = w.StatusBar1->PanelText(1);
  double share = -1;
  QString whileGone;
  int sentAtReturn = -1;
  QObject::connect(w.EditTLength, &QLineEdit::textChanged, [&](const QString& progress) {
    if (progress != "2000/8000") return;
    bench.peer.vanish();  // the device is unplugged mid-transfer
    auto cpu = std::make_shared<CpuShare>();
    QTimer::singleShot(3000, &w, [&, cpu] {
      share = cpu->Share();
      whileGone = QString::number(w.ComOpen) + QString::number(w.ComHandle == nullptr) +
                  QString::number(w.RadioGroupRs232Switch->itemIndex()) + FrameButtons(w) + w.EditTLength->text();
      // Never shown closed: end the transfer, so the test fails, not hangs.
      if (w.ComOpen) w.ButtonCancel->click();
      // The device is back, behind the same name: the user switches ON.
      QVERIFY(bench.peer.returnAsNewPty());
      sentAtReturn = w.EditTLength->text().split('/').value(0).toInt();
      w.RadioGroupRs232Switch->setItemIndex(0);
    });
  });
  bench.sendText(text);

  QVERIFY2(share >= 0 && share < 0.25, qPrintable(QString::number(share)));
  // Closed by the poll with no message, the settings text kept.
  QCOMPARE(whileGone, "011" + Transferring + "2000/8000");
  QCOMPARE(w.StatusBar1->PanelText(1), panel);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  // The rest went out through the reopened port, the byte that failed first.
  QVERIFY(w.ComOpen);
  QCOMPARE(sentAtReturn, 2000);
  QCOMPARE(bench.peer.receive(8000 - sentAtReturn), text.mid(sentAtReturn));
  QCOMPARE(w.EditTLength->text(), QString("8000/8000"));
  QCOMPARE(w.StatusBar1->PanelText(0), QString("Transmit data finished"));
  qInfo("CPU while the peer was gone: %.1f %% of a core", 100 * share);
}

void TestSendRs232::sendToAGonePeerWaitsWithoutSpinningAndCancels_data() {
  QTest::addColumn<bool>("pollRuns");
  // The poll sees the hang-up and closes the port: the send waits as for a
  // closed port.
  QTest::newRow("closed by the poll") << true;
  // Without the poll the port stays open and every attempt fails at once:
  // each waits out the write time-out before the next.
  QTest::newRow("open, attempts failing at once") << false;
}

void TestSendRs232::sendToAGonePeerWaitsWithoutSpinningAndCancels() {
  QFETCH(bool, pollRuns);
  constexpr double kCancelBoundMs = 110 + 90;
  Rs232Bench bench;
  TFormMain& w = *bench.window;
  if (!pollRuns) w.Timer1->stop();
  double share = -1;
  bool openWhileGone = false;
  Clock::time_point clicked;
  QObject::connect(w.EditTLength, &QLineEdit::textChanged, [&](const QString& progress) {
    if (progress != "100/300") return;
    bench.peer.vanish();
    auto cpu = std::make_shared<CpuShare>();
    QTimer::singleShot(500, &w, [&, cpu] {
      share = cpu->Share();
      openWhileGone = w.ComOpen;
      clicked = Clock::now();
      w.ButtonCancel->click();
    });
  });
  bench.sendText(Letters(300));
  const double cancelMs = MillisecondsSince(clicked);

  QCOMPARE(openWhileGone, !pollRuns);
  QVERIFY2(share >= 0 && share < 0.25, qPrintable(QString::number(share)));
  QVERIFY2(cancelMs <= kCancelBoundMs, qPrintable(QString::number(cancelMs)));
  // The byte whose attempts the cancel stopped counts as sent.
  QCOMPARE(w.EditTLength->text(), QString("101/300"));
  QCOMPARE(FrameButtons(w), Idle);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  qInfo("CPU while the peer was gone: %.1f %% of a core; cancel took %.1f ms", 100 * share, cancelMs);
}

VARNOLT_SEND_TEST_MAIN(TestSendRs232)
#include "test_send_rs232.moc"
