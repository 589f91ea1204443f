// The RS-232 send path against a pseudo-terminal playing the device on COM1.
#include <QtTest>

#include "SendTestSupport.h"
#include "serial/PtyPeer.h"

namespace {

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

VARNOLT_SEND_TEST_MAIN(TestSendRs232)
#include "test_send_rs232.moc"
