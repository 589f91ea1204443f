/*
 * Exercises the TCP client classes against a listener on the loopback address in the same process.
 * A test connects, takes the listener's end as a raw descriptor, and then sends, stays silent,
 * closes or resets from there to see what the client side reports. ClientSocket and SocketStream
 * signal errors by throwing ESocketError, while os::TcpSocket reports through return values, a
 * closed flag and an os::Error. Connecting works before accept() because the kernel completes the
 * handshake for the listener's queue.
 */
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <vector>

#include "support/LoopbackListener.h"
#include "os/TcpSocket.h"
#include "toolkit/ClientSocket.h"
#include "toolkit/Exceptions.h"
#include "toolkit/SocketStream.h"

namespace {

// A failed QCOMPARE returns from this helper only; the calling test is marked as failed but runs
// on.
void SendAll(int fd, const QByteArray& bytes) { QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size())); }

// Collects n bytes over as many recv calls as it takes. It stops early when 2 seconds pass without
// data, at the end of the stream or on an error, and then returns just what arrived, so callers
// compare the whole result.
QByteArray Receive(int fd, int n) {
  QByteArray out;
  out.resize(n);
  qsizetype done = 0;
  while (done < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) break;
    ssize_t got = ::recv(fd, out.data() + done, size_t(n - done), 0);
    if (got <= 0) break;
    done += got;
  }
  // Cuts off the part of the buffer that was never filled.
  out.resize(done);
  return out;
}

ClientSocket Connected(int port) {
  ClientSocket socket;
  socket.Address = "127.0.0.1";
  socket.Port = port;
  socket.Open();
  return socket;
}

}  // namespace

class TestTcpSocket : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void exchangesBytes();
  void opensByHostOrAddress_data();
  void opensByHostOrAddress();
  void openFails_data();
  void openFails();
  void connectGivesUpAtItsLimit();
  void readTellsTimeOutFromClose();
  void writeReturnsZeroWhenPeerStopsReading();
  void streamWriteReturnsZeroWhenPeerStopsReading();
  void peerCloseEndsReading();
  void resetThrows_data();
  void resetThrows();
};

// Qt Test runs the slot of this name once, before all the others.
void TestTcpSocket::initTestCase() {
  // With the default action a single SIGPIPE ends this test run.
  std::signal(SIGPIPE, SIG_DFL);
}

void TestTcpSocket::exchangesBytes() {
  LoopbackListener listener;
  ClientSocket socket = Connected(listener.port());
  QVERIFY(socket.Active());
  const int peer = listener.accept();
  QVERIFY(peer >= 0);

  SocketStream stream(socket, 1000);
  QCOMPARE(stream.Write("hello", 5), 5);
  QCOMPARE(Receive(peer, 5), QByteArray("hello"));
  // The peer has sent nothing yet, so the wait must end with false.
  QVERIFY(!stream.WaitForData(20));

  SendAll(peer, "reply");
  QVERIFY(stream.WaitForData(1000));
  char buffer[4096];
  // The buffer takes 4096 bytes but 5 are there: a read returns what has arrived instead of
  // waiting to fill the buffer.
  QCOMPARE(stream.Read(buffer, sizeof buffer), 5);
  QCOMPARE(QByteArray(buffer, 5), QByteArray("reply"));
  QVERIFY(!stream.PeerClosed());

  // Reads never take more than asked for.
  SendAll(peer, "abcdef");
  QVERIFY(stream.WaitForData(1000));
  QCOMPARE(stream.Read(buffer, 4), 4);
  // Four of the six bytes are gone, so this read gets the remaining two although it asks for four.
  QCOMPARE(stream.Read(buffer + 4, 4), 2);
  QCOMPARE(QByteArray(buffer, 6), QByteArray("abcdef"));

  socket.Close();
  QVERIFY(!socket.Active());
  QCOMPARE(Receive(peer, 1), QByteArray());  // the peer sees the end
  // A stream over a closed socket neither waits nor touches a stale descriptor.
  QVERIFY(!stream.WaitForData(0));
  QVERIFY_THROWS_EXCEPTION(ESocketError, stream.Write("x", 1));
  QVERIFY_THROWS_EXCEPTION(ESocketError, stream.Read(buffer, 1));
  ::close(peer);
}

void TestTcpSocket::opensByHostOrAddress_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("address");
  QTest::newRow("address only") << "" << "127.0.0.1";
  QTest::newRow("host name localhost") << "localhost" << "";
  QTest::newRow("dotted host") << "127.0.0.1" << "";
  // Address counts only while Host is empty.
  QTest::newRow("host wins over a bad address") << "localhost" << "not an address";
}

void TestTcpSocket::opensByHostOrAddress() {
  QFETCH(QString, host);
  QFETCH(QString, address);
  LoopbackListener listener;
  ClientSocket socket;
  socket.Host = host.toStdString();
  socket.Address = address.toStdString();
  socket.Port = listener.port();
  socket.Open();
  QVERIFY(socket.Active());
  const int peer = listener.accept();
  QVERIFY(peer >= 0);
  ::close(peer);
}

void TestTcpSocket::openFails_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<int>("port");  // -1: a port nobody listens at
  QTest::newRow("nobody listening") << "127.0.0.1" << -1;
  QTest::newRow("empty host and address") << "" << 9100;
  QTest::newRow("port 0") << "127.0.0.1" << 0;
  QTest::newRow("negative port") << "127.0.0.1" << -9100;
  QTest::newRow("port 65536") << "127.0.0.1" << 65536;
  // 65536 + 9100 is 74636; cut to 16 bits it would become 9100, so the range must be checked
  // before the port is narrowed.
  QTest::newRow("port beyond 16 bits that wraps to a real one") << "127.0.0.1" << 65536 + 9100;
}

void TestTcpSocket::openFails() {
  QFETCH(QString, address);
  QFETCH(int, port);
  ClientSocket socket;
  socket.Address = address.toStdString();
  // The free port is looked up when the row runs; -1 in the table merely marks the row that needs
  // one.
  socket.Port = port == -1 ? UnusedLoopbackPort() : port;
  QVERIFY_THROWS_EXCEPTION(ESocketError, socket.Open());
  QVERIFY(!socket.Active());
}

void TestTcpSocket::connectGivesUpAtItsLimit() {
  // A backlog of 0 holds one unaccepted connection; SYNs beyond it are
  // dropped, so the next connect waits until its limit.
  LoopbackListener listener(0, 0);
  // Keeps the earlier connections open, so they go on occupying the listener's queue.
  std::vector<os::TcpSocket> queued;
  os::Error error;
  // Stops at the first error, after four attempts at most. The failed socket is stored as well,
  // which makes back() the one that timed out.
  for (int i = 0; i < 4 && error.ok(); ++i) queued.push_back(os::TcpSocket::Connect("127.0.0.1", listener.port(), 300, &error));
  QCOMPARE(error.status, os::Status::TimedOut);
  QVERIFY(!queued.back().IsOpen());
}

void TestTcpSocket::readTellsTimeOutFromClose() {
  LoopbackListener listener;
  os::TcpSocket socket = os::TcpSocket::Connect("127.0.0.1", listener.port());
  QVERIFY(socket.IsOpen());
  const int peer = listener.accept();
  char buffer[16];
  // Starts out as true so that the check below proves Read cleared it.
  bool closed = true;
  os::Error error;
  QCOMPARE(socket.Read(buffer, sizeof buffer, 30, &closed, &error), std::int64_t(0));
  QVERIFY(!closed);
  QVERIFY(error.ok());
  ::close(peer);
  // Both reads return 0 without an error; the closed flag alone tells an orderly close from a
  // time-out.
  QCOMPARE(socket.Read(buffer, sizeof buffer, 1000, &closed, &error), std::int64_t(0));
  QVERIFY(closed);
  QVERIFY(error.ok());
}

void TestTcpSocket::writeReturnsZeroWhenPeerStopsReading() {
  LoopbackListener listener(4096);
  os::TcpSocket socket = os::TcpSocket::Connect("127.0.0.1", listener.port());
  QVERIFY(socket.IsOpen());
  const int small = 4096;
  // A small send buffer makes the writes stall after few blocks.
  QCOMPARE(::setsockopt(socket.Descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  const int peer = listener.accept();  // and never read from
  const std::vector<char> block(65536, 'x');
  std::int64_t written = 0;
  int attempts = 0;
  // A stall shows as a short count, 0 included, but not as a negative one. The limit of 100
  // blocks, about 6.5 MB, keeps the loop finite should nothing stall.
  do {
    written = socket.Write(block.data(), block.size(), 50);
    QVERIFY(written >= 0);
  } while (written == std::int64_t(block.size()) && ++attempts < 100);
  QVERIFY2(written < std::int64_t(block.size()), "the writes never stalled");
  ::close(peer);
}

void TestTcpSocket::streamWriteReturnsZeroWhenPeerStopsReading() {
  LoopbackListener listener(4096);
  ClientSocket socket = Connected(listener.port());
  const int peer = listener.accept();
  SocketStream stream(socket, 50);
  const std::vector<char> block(256 * 1024, 'y');
  int result = 0, attempts = 0;
  // Partial counts keep this loop going; it ends when a call gets nothing out at all, or after 200
  // calls.
  do {
    result = stream.Write(block.data(), int(block.size()));
  } while (result != 0 && ++attempts < 200);
  QCOMPARE(result, 0);
  ::close(peer);
}

void TestTcpSocket::peerCloseEndsReading() {
  LoopbackListener listener;
  ClientSocket socket = Connected(listener.port());
  const int peer = listener.accept();
  SendAll(peer, "bye");
  ::close(peer);
  // The peer is already closed here, yet the three bytes sent before that must still be delivered.
  SocketStream stream(socket, 1000);
  char buffer[64];
  QVERIFY(stream.WaitForData(1000));
  QCOMPARE(stream.Read(buffer, sizeof buffer), 3);
  // The close becomes known through the read that returns 0, not through the one that fetches the
  // last data.
  QVERIFY(!stream.PeerClosed());
  // A closed connection stays readable with nothing to read.
  QVERIFY(stream.WaitForData(1000));
  QCOMPARE(stream.Read(buffer, sizeof buffer), 0);
  QVERIFY(stream.PeerClosed());
  QVERIFY(stream.WaitForData(0));
}

void TestTcpSocket::resetThrows_data() {
  QTest::addColumn<bool>("readFirst");
  QTest::newRow("read after reset") << true;
  QTest::newRow("write after reset") << false;
}

void TestTcpSocket::resetThrows() {
  QFETCH(bool, readFirst);
  LoopbackListener listener;
  ClientSocket socket = Connected(listener.port());
  LoopbackListener::closeWithReset(listener.accept());
  SocketStream stream(socket, 1000);
  // A reset also makes the socket readable, so the wait succeeds and the error surfaces in the
  // call that follows.
  QVERIFY(stream.WaitForData(1000));
  char buffer[256] = {};
  if (readFirst) {
    QVERIFY_THROWS_EXCEPTION(ESocketError, stream.Read(buffer, sizeof buffer));
    QVERIFY(stream.PeerClosed());
  }
  // Writing to the dead connection keeps failing, and never by SIGPIPE.
  for (int i = 0; i < 3; ++i) QVERIFY_THROWS_EXCEPTION(ESocketError, stream.Write(buffer, sizeof buffer));
  QVERIFY(stream.PeerClosed());
}

QTEST_GUILESS_MAIN(TestTcpSocket)
#include "test_tcp_socket.moc"
