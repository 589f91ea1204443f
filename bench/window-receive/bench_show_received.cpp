// The display step with one block the size of a full receive log (15 MiB),
// as the first activation hands it over: wall time, and the resident memory
// at its peak. Each kind of block runs in a process of its own so that the
// peaks do not mix.
//
//   bench_show_received            both kinds, one child process each
//   bench_show_received random     random bytes
//   bench_show_received lines      short text lines ("line 0000123 ok\r\n")
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchWindow.h"

namespace {

std::vector<std::uint8_t> RandomBlock(std::size_t size) {
  std::vector<std::uint8_t> block(size);
  std::mt19937 random(12345);
  for (std::uint8_t& b : block) b = static_cast<std::uint8_t>(random());
  return block;
}

std::vector<std::uint8_t> TextLines(std::size_t size) {
  std::vector<std::uint8_t> block;
  block.reserve(size);
  char line[64];
  for (unsigned n = 0; block.size() < size; ++n) {
    const int len = std::snprintf(line, sizeof line, "line %07u ok\r\n", n);
    for (int i = 0; i < len && block.size() < size; ++i) block.push_back(static_cast<std::uint8_t>(line[i]));
  }
  return block;
}

int RunOne(const QString& kind) {
  constexpr std::size_t kSize = ReceiveLogLimit;
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  w.Timer1->stop();
  const std::vector<std::uint8_t> block = kind == "random" ? RandomBlock(kSize) : TextLines(kSize);
  const Memory before = ReadMemory();
  ResetPeakMemory();
  QElapsedTimer clock;
  clock.start();
  w.ShowReceived(static_cast<std::uint32_t>(block.size()), block.data());
  const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
  const Memory after = ReadMemory();
  std::printf("%-7s %8.3f s   resident before %6.1f MiB, peak %6.1f MiB, after %6.1f MiB"
              "   (hex view %lld chars, text view %lld chars, lines %d)\n",
              qPrintable(kind), seconds, before.residentMiB, after.peakMiB, after.residentMiB,
              static_cast<long long>(w.RichEditRNum->Length()), static_cast<long long>(w.RichEditRText->Length()),
              w.ReceivedLines);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseOffscreenPlatform();
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (!args.isEmpty()) return RunOne(args.first());
  std::printf("ShowReceived of one %u-byte block (target: under 3 s, under 150 MB resident)\n",
              static_cast<unsigned>(ReceiveLogLimit));
  std::fflush(stdout);
  for (const char* kind : {"random", "lines"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(app.applicationFilePath(), {kind});
    child.waitForFinished(-1);
  }
  return 0;
}
