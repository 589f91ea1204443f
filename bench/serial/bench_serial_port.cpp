// The serial port's share of the window thread's time: one receive-poll
// read of an idle port (it must never wait) and a one-byte write that the
// far side takes at once (the RS-232 send path writes byte by byte).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "serial/PtyPeer.h"
#include "os/DeviceNames.h"
#include "ports/SerialPort.h"

namespace {
struct Bench {
  QTemporaryDir folder;
  std::unique_ptr<PtyPeer> peer;
  ComPortHandle handle = nullptr;

  Bench() {
    os::SetDeviceNameFolder(folder.path().toStdString());
    peer = std::make_unique<PtyPeer>(folder.path().toStdString(), "COM1");
    OpenSerialPort(handle, SerialSettings{0, 11, 1, 0, 0, 1, 0});
  }
  ~Bench() {
    if (handle) CloseSerialPort(handle);
  }
};

void ReceivePollOfAnIdlePort(benchmark::State& state) {
  Bench bench;
  if (!bench.handle) return state.SkipWithError("no pseudo-terminal");
  char buffer[4096];
  for (auto _ : state) {
    std::uint32_t waiting = 0;
    SerialBytesWaiting(bench.handle, waiting);
    benchmark::DoNotOptimize(ReadSerial(bench.handle, buffer, sizeof buffer));
  }
}
BENCHMARK(ReceivePollOfAnIdlePort);

void OneByteWrite(benchmark::State& state) {
  Bench bench;
  if (!bench.handle) return state.SkipWithError("no pseudo-terminal");
  std::int64_t sent = 0;
  for (auto _ : state) {
    if (!WriteSerial(bench.handle, "x", 1)) return state.SkipWithError("write failed");
    // The far side keeps up, as a device at the line's speed would.
    if (++sent % 1024 == 0) bench.peer->receive(1024, 1000);
  }
}
BENCHMARK(OneByteWrite);
}  // namespace

BENCHMARK_MAIN();
