// A device streaming into the running window over a pseudo-terminal at the
// byte rate of 921600 baud (92160 bytes a second, 10 bits a byte), with
// "Show All Data" ticked. Reports the bytes lost (every byte sent must be in
// Receive.tmp, in order), the ticks' durations, the window thread's CPU share
// and the cost of one ProcessMessages call.
//
//   bench_receive_stream [--seconds N] [--rate BYTES_PER_SECOND]
//
// The default run is 10 s; `--seconds 30` is the full run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "BenchWindow.h"
#include "toolkit/ProcessMessages.h"

namespace {

// Times every tick of the window's timer: the tick runs inside the filter.
class TickClock : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer || inside_) return false;
    inside_ = true;
    // From one tick's start to the next: how long input can wait for the poll.
    if (since_.isValid()) longestGapNs = std::max(longestGapNs, since_.nsecsElapsed());
    since_.start();
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendEvent(watched, event);
    const qint64 ns = clock.nsecsElapsed();
    inside_ = false;
    ++ticks;
    totalNs += ns;
    longestNs = std::max(longestNs, ns);
    return true;
  }
  qint64 ticks = 0;
  qint64 totalNs = 0;
  qint64 longestNs = 0;
  qint64 longestGapNs = 0;

 private:
  bool inside_ = false;
  QElapsedTimer since_;
};

// The device: writes a seeded random stream to the pty's master at a rate.
class Streamer {
 public:
  Streamer(int master, double rate, double seconds) : master_(master), rate_(rate), seconds_(seconds) {
    std::mt19937 random(2027);
    stream_.resize(static_cast<std::size_t>(rate * seconds) + 1);
    for (char& c : stream_) c = static_cast<char>(random());
  }
  void Run() {
    QElapsedTimer clock;
    clock.start();
    std::size_t sent = 0;
    while (sent < stream_.size()) {
      const double due = rate_ * static_cast<double>(clock.nsecsElapsed()) * 1e-9;
      const std::size_t target = std::min(stream_.size(), static_cast<std::size_t>(due));
      while (sent < target) {
        const ssize_t put = ::write(master_, stream_.data() + sent, target - sent);
        if (put > 0) {
          sent += static_cast<std::size_t>(put);
        } else {
          ++stalls;  // the pty is full: the window is not keeping up
          pollfd waiter{master_, POLLOUT, 0};
          ::poll(&waiter, 1, 5);
        }
      }
      this->sent = sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    done = true;
  }
  const std::string& stream() const { return stream_; }
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> done{false};
  std::atomic<long> stalls{0};
  double seconds = 0;

 private:
  int master_;
  double rate_;
  double seconds_;
  std::string stream_;
};

double ArgValue(const QStringList& args, const QString& name, double fallback) {
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1].toDouble() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  UseOffscreenPlatform();
  QApplication app(argc, argv);
  const double seconds = ArgValue(app.arguments(), "--seconds", 10);
  const double rate = ArgValue(app.arguments(), "--rate", 92160);

  int master = -1;
  int slave = -1;
  char slavePath[PATH_MAX] = {};
  if (::openpty(&master, &slave, slavePath, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  ::close(slave);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  MainWindowFixture fixture;
  fixture.LinkComPort(1, QString::fromLocal8Bit(slavePath));
  // COM1 at 921600 baud, 8 data bits, no parity, no handshake.
  fixture.folder.write("Varnolt.dat", QByteArray("\x00\x0e\x01\x00\x00\x00\x00", 7));
  TFormMain& w = fixture.Start();
  if (!w.ComOpen) {
    std::fprintf(stderr, "COM1 did not open\n");
    return 1;
  }
  TickClock ticks;
  w.Timer1->installEventFilter(&ticks);

  Streamer streamer(master, rate, seconds);
  const double cpuStart = ThreadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  std::thread device([&] { streamer.Run(); });
  {
    // The window's own message loop runs until the device is done.
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (streamer.done) loop.quit();
    });
    watch.start(50);
    loop.exec();
  }
  const double streamWall = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
  const double streamCpu = ThreadCpuSeconds() - cpuStart;
  device.join();
  // Let the last bytes come in.
  QElapsedTimer drain;
  drain.start();
  while (static_cast<std::size_t>(w.ReceivedBytes) < streamer.sent && drain.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  w.Timer1->removeEventFilter(&ticks);
  w.Timer1->stop();

  const QByteArray log = fixture.folder.read("Receive.tmp");
  const std::string& sent = streamer.stream();
  const std::size_t same =
      static_cast<std::size_t>(std::mismatch(sent.begin(), sent.end(), log.begin(), log.end()).first - sent.begin());
  const bool exact = static_cast<std::size_t>(log.size()) == sent.size() && same == sent.size();

  // One ProcessMessages call with the window up and nothing queued, as the
  // display step makes before every byte.
  constexpr int kCalls = 2'000'000;
  QElapsedTimer pm;
  pm.start();
  for (int i = 0; i < kCalls; ++i) ProcessMessages();
  const double nsPerCall = static_cast<double>(pm.nsecsElapsed()) / kCalls;

  std::printf("streamed %zu bytes in %.1f s (%.0f bytes/s; writer stalls on a full pty: %ld)\n", sent.size(),
              streamer.seconds, static_cast<double>(sent.size()) / streamer.seconds, streamer.stalls.load());
  std::printf("logged %lld bytes, in order: %s; bytes lost: %zu\n", static_cast<long long>(log.size()),
              exact ? "yes" : "NO", sent.size() - same);
  std::printf("ticks: %lld, mean %.2f ms, longest %.2f ms, longest from one tick's start to the next %.2f ms\n",
              static_cast<long long>(ticks.ticks),
              ticks.ticks ? static_cast<double>(ticks.totalNs) / static_cast<double>(ticks.ticks) * 1e-6 : 0.0,
              static_cast<double>(ticks.longestNs) * 1e-6, static_cast<double>(ticks.longestGapNs) * 1e-6);
  std::printf("window thread CPU: %.2f s of %.2f s wall (%.1f %%)\n", streamCpu, streamWall,
              100.0 * streamCpu / streamWall);
  std::printf("ProcessMessages with an empty queue: %.1f ns a call\n", nsPerCall);
  std::printf("views: hex %lld chars, text %lld chars\n", static_cast<long long>(w.RichEditRNum->Length()),
              static_cast<long long>(w.RichEditRText->Length()));
  ::close(master);
  return exact ? 0 : 2;
}
