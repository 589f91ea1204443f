// Send paths through the window against real local far ends:
//  - RS-232 over a pseudo-terminal at 921600 baud, beside a plain loop of
//    one-byte write() calls on the same pseudo-terminal. The path must never
//    be what limits such a line: 92160 bytes/s or more.
//  - TCP to a local listener that answers nothing. Every 256-byte chunk
//    waits 10 ms for replies, so the bound is 256 bytes per (10 ms + the
//    time of one 256-byte write); the counter "of_bound" is the share of
//    that bound reached (target 0.95 or better).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "BenchWindow.h"
#include "support/LoopbackListener.h"
#include "serial/PtyPeer.h"

namespace {

// Reads everything the pseudo-terminal's device side gets, as a device at
// the line's speed would, until stopped.
class Drainer {
 public:
  explicit Drainer(PtyPeer& peer) : thread_([this, &peer] {
      while (!stop_) received_ += peer.drain(5).size();
    }) {}
  ~Drainer() {
    stop_ = true;
    thread_.join();
  }
  std::int64_t received() const { return received_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> received_{0};
  std::thread thread_;
};

constexpr int Rs232Block = 65536;

void Rs232SendPath(benchmark::State& state) {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  // COM1, 921600 baud, 8N1, no handshake.
  fixture.folder.write("Varnolt.dat", QByteArray("\x00\x0e\x01\x00\x00\x00\x00", 7));
  TFormMain& window = fixture.Start();
  if (!window.ComOpen) return state.SkipWithError("COM1 did not open");
  window.RadioGroupSend->setItemIndex(PortRs232);
  Drainer drainer(peer);
  const QByteArray block(Rs232Block, 'x');
  for (auto _ : state) SendThrough(window, block);
  state.SetBytesProcessed(state.iterations() * Rs232Block);
  state.counters["x_92160_Bps"] =
      benchmark::Counter(static_cast<double>(state.iterations() * Rs232Block) / 92160.0, benchmark::Counter::kIsRate);
}
BENCHMARK(Rs232SendPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void Rs232PlainWriteLoop(benchmark::State& state) {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  const int fd = ::open(peer.slavePath().c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) return state.SkipWithError("no pseudo-terminal");
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  Drainer drainer(peer);
  const char byte = 'x';
  for (auto _ : state) {
    for (int i = 0; i < Rs232Block; ++i) {
      if (::write(fd, &byte, 1) != 1) return state.SkipWithError("write failed");
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * Rs232Block);
}
BENCHMARK(Rs232PlainWriteLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A listener that takes every connection and reads all that comes.
class SilentListener {
 public:
  SilentListener() : thread_([this] {
      while (!stop_) {
        const int fd = listener_.accept(20);
        if (fd < 0) continue;
        char chunk[65536];
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
        ::close(fd);
      }
    }) {}
  ~SilentListener() {
    stop_ = true;
    thread_.join();
  }
  int port() const { return listener_.port(); }

 private:
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One 256-byte write on a loopback connection whose peer reads.
double LoopbackWriteSeconds(int port) {
  os::TcpSocket socket = os::TcpSocket::Connect("127.0.0.1", port);
  char chunk[256] = {};
  constexpr int rounds = 2000;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < rounds; ++i) socket.Write(chunk, sizeof chunk, 1000);
  return static_cast<double>(clock.nsecsElapsed()) * 1e-9 / rounds;
}

constexpr int TcpChunks = 100;

void TcpSendPath(benchmark::State& state) {
  SilentListener peer;
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.RadioGroupSend->setItemIndex(PortTcp);
  window.EditIPAddress->SetText("127.0.0.1");
  window.EditPort->SetText(QByteArray::number(peer.port()));
  window.CheckBoxEthernet->setChecked(false);  // no 3 s tail
  const double writeSeconds = LoopbackWriteSeconds(peer.port());
  const QByteArray block(256 * TcpChunks, 'x');
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    SendThrough(window, block);
    seconds += static_cast<double>(clock.nsecsElapsed()) * 1e-9;
  }
  const double bound = static_cast<double>(state.iterations()) * TcpChunks * (0.010 + writeSeconds);
  state.SetBytesProcessed(state.iterations() * block.size());
  state.counters["of_bound"] = bound / seconds;
  state.counters["write_us"] = writeSeconds * 1e6;
}
BENCHMARK(TcpSendPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

VARNOLT_WINDOW_BENCHMARK_MAIN()
