// The TCP send path against a peer on 127.0.0.1 played by the test.
#include <QTest>

#include <QElapsedTimer>

#include "SendTestSupport.h"
#include "TcpPeer.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Latin1.h"
#include "support/TestBytes.h"

namespace {

using test_bytes::LetterPattern;

// A reply tail that ends after this long without replies, in place of the
// system's 3 s: long enough for a peer on the same machine to answer.
constexpr int kTestTailWaitMs = 500;

struct TcpBench : SendBench {
  explicit TcpBench(int port, bool ethernet) {
    start(PortTcp);
    window->EditIPAddress->SetText("127.0.0.1");
    window->EditPort->SetText(QByteArray::number(port));
    window->CheckBoxEthernet->setChecked(ethernet);
    window->TcpTimeLimits.TailWaitMs = kTestTailWaitMs;
  }
  QByteArray logged() const { return fixture.folder.read("Receive.tmp"); }
};

// Reads what comes until the window closes the connection.
void Silent(TcpPeer& peer, int fd) { peer.readUntil(fd); }

}  // namespace

class TestSendTcp : public QObject {
  Q_OBJECT
 private slots:
  void limitsDefaultToTheSystemsValues();
  void chunksOf256WithProgressAndTheReplyTail_data();
  void chunksOf256WithProgressAndTheReplyTail();
  void countZeroConnectsAndWritesNothing();
  void repliesToEveryChunkReachTheViews();
  void repliesBeyondTheBufferStayInTheConnection();
  void repliesBeyondTheBufferWithEthernetClearStopAtItsSize();
  void tailEndsWhenTheBufferStaysFull();
  void laterTransferAppendsBehindWaitingReplies();
  void cancelStillRunsTheTail();
  void pollAndClicksRunAfterEveryChunkAndTailRead();
  void peerThatStopsReadingGivesSendDataError();
  void resetMidTransferReachesTheExceptionDisplay();
  void portTextThatIsNoNumberReachesTheExceptionDisplay_data();
  void portTextThatIsNoNumberReachesTheExceptionDisplay();
  void connectionThatCannotBeMadeGivesOpenSocketError_data();
  void connectionThatCannotBeMadeGivesOpenSocketError();
};

void TestSendTcp::limitsDefaultToTheSystemsValues() {
  QCOMPARE(TcpStreamTimeout, 15000);
  QCOMPARE(TcpReplyWait, 10);
  QCOMPARE(TcpTailWait, 3000);
  QCOMPARE(os::TcpConnectTimeoutMs, 20000);
  QCOMPARE(TcpChunkSize, 256);
  QCOMPARE(TcpReadSize, 4096);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QCOMPARE(window.TcpTimeLimits.StreamTimeoutMs, TcpStreamTimeout);
  QCOMPARE(window.TcpTimeLimits.ReplyWaitMs, TcpReplyWait);
  QCOMPARE(window.TcpTimeLimits.TailWaitMs, TcpTailWait);
  QCOMPARE(window.TcpTimeLimits.ConnectTimeoutMs, os::TcpConnectTimeoutMs);
  QCOMPARE(window.ClientSocket1.ConnectTimeoutMs, os::TcpConnectTimeoutMs);
}

void TestSendTcp::chunksOf256WithProgressAndTheReplyTail_data() {
  QTest::addColumn<bool>("ethernet");
  QTest::newRow("Ethernet ticked: the reply tail") << true;
  QTest::newRow("Ethernet clear: no tail") << false;
}

void TestSendTcp::chunksOf256WithProgressAndTheReplyTail() {
  QFETCH(bool, ethernet);
  TcpPeer peer(Silent);
  TcpBench bench(peer.port(), ethernet);
  constexpr int tailMs = 300;
  bench.window->TcpTimeLimits.TailWaitMs = tailMs;
  ProgressRecorder progress(*bench.window);
  QStringList frames;
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged,
                   [&] { frames.append(FrameButtons(*bench.window) + bench.status()); });
  const QByteArray block = LetterPattern(600);
  QElapsedTimer clock;
  clock.start();
  bench.send(block);
  const qint64 took = clock.elapsed();
  QCOMPARE(progress.texts, (QStringList{"256/600", "512/600", "600/600"}));
  QCOMPARE(frames, QStringList(3, Transferring + "Transmit data..."));
  QVERIFY(bench.window->EditTLength->updatesEnabled());  // drawn again once the chunks are sent
  QVERIFY(peer.waitForReceived(600));
  QCOMPARE(peer.received(), block);
  QVERIFY(WaitUntil([&] { return peer.closedBySender() == 1; }, 2000));  // closed at the end
  QCOMPARE(bench.progress(), QString("600/600"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  // With the tail the send waits out the tail's limit after the last chunk;
  // without it, it ends after three 10 ms waits.
  if (ethernet) {
    QVERIFY2(took >= tailMs, qPrintable(QString("took %1 ms").arg(took)));
  } else {
    QVERIFY2(took < tailMs * 2 / 3, qPrintable(QString("took %1 ms").arg(took)));
  }
}

void TestSendTcp::countZeroConnectsAndWritesNothing() {
  TcpPeer peer(Silent);
  TcpBench bench(peer.port(), /*ethernet=*/true);
  bench.window->TcpTimeLimits.TailWaitMs = 200;
  bench.send({});
  QCOMPARE(peer.connections(), 1);
  QVERIFY(WaitUntil([&] { return peer.closedBySender() == 1; }, 2000));
  QCOMPARE(peer.received(), QByteArray());
  QCOMPARE(bench.progress(), QString("0/0"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
}

void TestSendTcp::repliesToEveryChunkReachTheViews() {
  // The device answers every chunk with the chunk itself, and hangs up once
  // it has everything: the tail ends at the hang-up, not 3 s later.
  const QByteArray block = LetterPattern(1500);
  TcpPeer peer([&](TcpPeer& p, int fd) {
    qsizetype answered = 0;
    while (answered < block.size() && !p.readUntil(fd, answered + 1)) {
      const QByteArray got = p.received();
      p.sendAll(fd, got.mid(answered));
      answered = got.size();
    }
  });
  TcpBench bench(peer.port(), /*ethernet=*/true);
  bench.window->TcpTimeLimits.TailWaitMs = 2000;
  QElapsedTimer clock;
  clock.start();
  bench.send(block);
  QVERIFY2(clock.elapsed() < 1000, "the tail waited on after the peer had hung up");
  QVERIFY(WaitUntil([&] { return bench.logged().size() >= block.size(); }));
  QCOMPARE(bench.logged(), block);
  QCOMPARE(bench.window->RichEditRText->Text(), block);
  QCOMPARE(bench.window->TcpReceiveCount, 0);
}

void TestSendTcp::repliesBeyondTheBufferStayInTheConnection() {
  // 40000 bytes of replies while "Ethernet" is clear: the buffer takes
  // 32768 and the rest waits in the connection. Ticking "Ethernet" while
  // the transfer still runs lets the poll empty the buffer; then the rest
  // is read, and all 40000 arrive in order, none dropped or overwritten.
  const QByteArray replies = LetterPattern(40000, 7);
  const QByteArray block = LetterPattern(256 * 60);
  TcpPeer peer([&](TcpPeer& p, int fd) {
    p.sendAll(fd, replies);
    p.readUntil(fd, block.size());
  });
  TcpBench bench(peer.port(), /*ethernet=*/false);
  TFormMain& w = *bench.window;
  std::int32_t countWhenFull = 0;
  QObject::connect(w.EditTLength, &QLineEdit::textChanged, [&] {
    if (countWhenFull != 0 || w.TcpReceiveCount < TcpReceiveBufferSize) return;
    countWhenFull = w.TcpReceiveCount;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.TcpReceiveBuffer.data()), TcpReceiveBufferSize),
             replies.left(TcpReceiveBufferSize));
    w.CheckBoxEthernet->setChecked(true);
  });
  bench.send(block);
  QCOMPARE(countWhenFull, TcpReceiveBufferSize);
  QVERIFY(WaitUntil([&] { return bench.logged().size() >= replies.size(); }));
  QCOMPARE(bench.logged(), replies);
  QCOMPARE(peer.received(), block);
}

void TestSendTcp::repliesBeyondTheBufferWithEthernetClearStopAtItsSize() {
  const QByteArray replies = LetterPattern(40000, 3);
  TcpPeer peer([&](TcpPeer& p, int fd) {
    p.sendAll(fd, replies);
    p.readUntil(fd);
  });
  TcpBench bench(peer.port(), /*ethernet=*/false);
  TFormMain& w = *bench.window;
  bench.send(LetterPattern(256 * 12));
  QCOMPARE(w.TcpReceiveCount, TcpReceiveBufferSize);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.TcpReceiveBuffer.data()), TcpReceiveBufferSize),
           replies.left(TcpReceiveBufferSize));
  QTest::qWait(100);
  QCOMPARE(bench.logged(), QByteArray());  // the poll leaves them while "Ethernet" is clear
  w.CheckBoxEthernet->setChecked(true);
  QVERIFY(WaitUntil([&] { return w.TcpReceiveCount == 0; }));
  QCOMPARE(bench.logged(), replies.left(TcpReceiveBufferSize));
  QCOMPARE(w.ReceivedBytes, TcpReceiveBufferSize);
}

void TestSendTcp::tailEndsWhenTheBufferStaysFull() {
  // A send started inside a poll tick runs with the timer stopped: nothing
  // empties the buffer, and the replies that do not fit keep the
  // connection readable. The tail must still end.
  const QByteArray replies = LetterPattern(40000, 5);
  TcpPeer peer([&](TcpPeer& p, int fd) {
    p.sendAll(fd, replies);
    p.readUntil(fd);
  });
  TcpBench bench(peer.port(), /*ethernet=*/true);
  bench.window->Timer1->stop();
  bench.send("x");
  QCOMPARE(bench.window->TcpReceiveCount, TcpReceiveBufferSize);
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QVERIFY(WaitUntil([&] { return peer.closedBySender() == 1; }, 2000));
  bench.window->Timer1->start();
  QVERIFY(WaitUntil([&] { return bench.window->TcpReceiveCount == 0; }));
  QCOMPARE(bench.logged(), replies.left(TcpReceiveBufferSize));
}

void TestSendTcp::laterTransferAppendsBehindWaitingReplies() {
  // Each connection is greeted at once; with "Ethernet" clear the greetings
  // wait in the buffer, the second behind the first.
  TcpPeer peer([](TcpPeer& p, int fd) {
    p.sendAll(fd, p.connections() == 1 ? "first;" : "second;");
    p.readUntil(fd);
  });
  TcpBench bench(peer.port(), /*ethernet=*/false);
  TFormMain& w = *bench.window;
  bench.send(LetterPattern(256 * 5));
  bench.send(LetterPattern(256 * 5));
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.TcpReceiveBuffer.data()), w.TcpReceiveCount),
           QByteArray("first;second;"));
  w.CheckBoxEthernet->setChecked(true);
  QVERIFY(WaitUntil([&] { return bench.logged() == "first;second;"; }));
  QCOMPARE(w.TcpReceiveCount, 0);
}

void TestSendTcp::cancelStillRunsTheTail() {
  // The device answers once it has two chunks and then hangs up; "Cancel
  // Transmit" after the second chunk ends the loop, the tail takes the answer.
  TcpPeer peer([&](TcpPeer& p, int fd) {
    p.readUntil(fd, 512);
    p.sendAll(fd, "ANSWER");
  });
  TcpBench bench(peer.port(), /*ethernet=*/true);
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged, [&](const QString& text) {
    if (text == "512/2560") bench.window->ButtonCancel->click();
  });
  bench.send(LetterPattern(2560));
  QCOMPARE(bench.progress(), QString("2560/2560"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QVERIFY(WaitUntil([&] { return bench.logged() == "ANSWER"; }));
  QVERIFY(peer.waitForReceived(512));
  QTest::qWait(50);
  QCOMPARE(peer.received().size(), 512);
}

void TestSendTcp::pollAndClicksRunAfterEveryChunkAndTailRead() {
  // What a user sees during a transfer: timer ticks and input (not only
  // posted events) are taken at every cancel check and after every read of
  // the tail. The views have just shown a block, as happens while replies
  // come in, so the message pump starts out in its state for dense calls.
  TFormMain* w = nullptr;
  auto showBlock = [&] {
    const QByteArray earlier(4096, 'e');
    w->ShowReceived(static_cast<std::uint32_t>(earlier.size()),
                    reinterpret_cast<const std::uint8_t*>(earlier.constData()));
  };

  // The tail: the device answers three times, each answer sent 60 ms (three
  // timer periods) after the one before has reached the receive log, or
  // after 1.5 s.
  std::atomic<int> loggedInTime{0};
  QString log;
  TcpPeer answering([&](TcpPeer& p, int fd) {
    QByteArray sent;
    for (const char* answer : {"R1;", "R2;", "R3;"}) {
      ::usleep(60000);
      p.sendAll(fd, answer);
      sent += answer;
      QDeadlineTimer deadline(1500);
      while (!deadline.hasExpired()) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().endsWith(sent)) {
          ++loggedInTime;
          break;
        }
        ::usleep(2000);
      }
    }
    p.readUntil(fd);
  });
  {
    TcpBench bench(answering.port(), /*ethernet=*/true);
    bench.window->TcpTimeLimits.TailWaitMs = 300;  // some times the answers' spacing
    w = bench.window;
    log = bench.fixture.folder.file("Receive.tmp");
    showBlock();
    bench.send({});
    QCOMPARE(loggedInTime.load(), 3);
    QVERIFY(bench.logged().endsWith("R1;R2;R3;"));
  }

  // The loop: a "Cancel Transmit" click that a timer delivers 30 ms into the
  // transfer ends it within a few 10 ms chunks, not eight or more.
  TcpPeer silent(Silent);
  TcpBench bench(silent.port(), /*ethernet=*/false);
  w = bench.window;
  showBlock();
  QTimer::singleShot(30, w->ButtonCancel, [w] { w->ButtonCancel->click(); });
  bench.send(LetterPattern(256 * 64));
  QVERIFY(WaitUntil([&] { return silent.closedBySender() == 1; }, 2000));
  QVERIFY2(silent.received().size() <= 256 * 6, qPrintable(QString::number(silent.received().size())));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
}

void TestSendTcp::peerThatStopsReadingGivesSendDataError() {
  // The device takes nothing and its receive buffer is small; the window's
  // send buffer is made small too, so the stall comes after a few chunks.
  // The write that stalls fails once the stream's limit has passed: the
  // message comes that long after the last chunk written, not sooner and
  // not after some other limit.
  std::atomic<bool> release{false};
  std::atomic<bool> shrunk{false};
  TcpPeer peer(
      [&](TcpPeer& p, int fd) {
        shrunk = TcpPeer::shrinkSenderBuffer(fd, 4096);
        while (!release && !p.stopping()) ::usleep(1000);
        p.readUntil(fd);
      },
      /*receiveBuffer=*/4096);
  TcpBench bench(peer.port(), /*ethernet=*/false);
  constexpr int limitMs = 400;
  bench.window->TcpTimeLimits.StreamTimeoutMs = limitMs;
  bench.window->TcpTimeLimits.ReplyWaitMs = 1;  // the chunks before the stall go quickly
  QElapsedTimer sinceLastChunk;
  sinceLastChunk.start();
  QObject::connect(bench.window->EditTLength, &QLineEdit::textChanged, [&] { sinceLastChunk.restart(); });
  QString atMessage;
  qint64 stalledFor = -1;
  bool progressDrawnAtMessage = false;
  bench.fixture.dialogs.onMessage = [&](const QString&) {
    stalledFor = sinceLastChunk.elapsed();
    atMessage = FrameButtons(*bench.window) + bench.status() + "|" + bench.progress();
    progressDrawnAtMessage = bench.window->EditTLength->updatesEnabled();
  };
  const QByteArray block = LetterPattern(256 * 400);
  bench.send(block);
  release = true;
  QVERIFY(shrunk);
  // The last chunk's reply wait and cancel check come before the stalled write.
  QVERIFY2(stalledFor >= limitMs && stalledFor < limitMs + 450, qPrintable(QString("%1 ms").arg(stalledFor)));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Send Data Error"});
  QVERIFY2(atMessage.startsWith(Transferring + "Transmit data...|"), qPrintable(atMessage));
  QVERIFY(progressDrawnAtMessage);
  const QString sentBefore = atMessage.section('|', 1);
  QVERIFY2(sentBefore.endsWith("/102400") && sentBefore != "102400/102400", qPrintable(sentBefore));
  QCOMPARE(bench.progress(), QString("102400/102400"));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QCOMPARE(FrameButtons(*bench.window), Idle);
  // Nothing after the failed chunk was written.
  const qsizetype counted = sentBefore.section('/', 0, 0).toLongLong();
  QVERIFY(WaitUntil([&] { return peer.closedBySender() == 1; }));
  QVERIFY(peer.received().size() < counted + 256 + 1);
  QCOMPARE(peer.received(), block.left(peer.received().size()));
}

void TestSendTcp::resetMidTransferReachesTheExceptionDisplay() {
  TcpPeer peer([](TcpPeer& p, int fd) {
    if (p.connections() == 1) {
      p.readUntil(fd, 512);
      p.resetConnection(fd);
    } else {
      p.readUntil(fd);
    }
  });
  TcpBench bench(peer.port(), /*ethernet=*/true);
  TFormMain& w = *bench.window;
  const QByteArray block = LetterPattern(256 * 40);
  w.RichEditTText->SetText(block);
  w.EditHexData->setFocus();
  ClickLater(w.ButtonSendData);
  QVERIFY(WaitUntil([&] { return !bench.fixture.dialogs.messages.isEmpty(); }));
  QCOMPARE(bench.fixture.dialogs.messages.size(), 1);
  QVERIFY2(bench.fixture.dialogs.messages[0].startsWith("Socket error"),
           qPrintable(bench.fixture.dialogs.messages[0]));
  QCOMPARE(FrameButtons(w), Idle);
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  QVERIFY(!w.ClientSocket1.Active());
  QVERIFY(WaitUntil([&] { return w.RichEditTText->hasFocus(); }, 2000));

  // The next send opens a new connection and goes through.
  bench.fixture.dialogs.messages.clear();
  w.CheckBoxEthernet->setChecked(false);
  bench.send("again");
  QCOMPARE(peer.connections(), 2);
  QVERIFY(WaitUntil([&] { return peer.received().endsWith("again"); }));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());

  // Called directly, the path lets the error go after closing everything.
  TcpPeer resetter([](TcpPeer& p, int fd) {
    p.readUntil(fd, 256);
    p.resetConnection(fd);
  });
  w.EditPort->SetText(QByteArray::number(resetter.port()));
  QVERIFY_THROWS_EXCEPTION(ESocketError, bench.send(block));
  QCOMPARE(FrameButtons(w), Idle);
  QVERIFY(w.EditTLength->updatesEnabled());
  QVERIFY(!w.ClientSocket1.Active());
}

void TestSendTcp::portTextThatIsNoNumberReachesTheExceptionDisplay_data() {
  QTest::addColumn<QByteArray>("port");
  QTest::newRow("letters") << QByteArray("abc");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("8-bit characters") << QByteArray("91\xe9\xb0");
}

void TestSendTcp::portTextThatIsNoNumberReachesTheExceptionDisplay() {
  QFETCH(QByteArray, port);
  TcpPeer peer(Silent);
  TcpBench bench(peer.port(), /*ethernet=*/true);
  bench.window->EditPort->SetText(port);
  bench.window->RichEditTText->SetText("abc");
  ClickLater(bench.window->ButtonSendData);
  QVERIFY(WaitUntil([&] { return !bench.fixture.dialogs.messages.isEmpty(); }));
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{QString("'%1' is not a valid integer value").arg(FromLatin1(port))});
  QTest::qWait(100);
  QCOMPARE(peer.connections(), 0);
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(bench.status(), QString());
}

void TestSendTcp::connectionThatCannotBeMadeGivesOpenSocketError_data() {
  QTest::addColumn<QByteArray>("address");
  QTest::addColumn<int>("port");
  QTest::newRow("empty address") << QByteArray() << 9100;
  QTest::newRow("nobody listening") << QByteArray("127.0.0.1") << UnusedLoopbackPort();
}

void TestSendTcp::connectionThatCannotBeMadeGivesOpenSocketError() {
  QFETCH(QByteArray, address);
  QFETCH(int, port);
  TcpBench bench(port, /*ethernet=*/true);
  bench.window->EditIPAddress->SetText(address);
  bench.send("abc");
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Open Socket Error"});
  QCOMPARE(FrameButtons(*bench.window), Idle);
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(bench.status(), QString());
}

VARNOLT_SEND_TEST_MAIN(TestSendTcp)
#include "test_send_tcp.moc"
