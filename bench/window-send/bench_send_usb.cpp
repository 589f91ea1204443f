// The USB send path through the window to the emulated printer: blocks of
// 64 bytes per second, with the cancel check (the window's messages) after
// every block and the progress text every 16 blocks.
#include "BenchWindow.h"
#include "support/UmockdevPrinter.h"

namespace {

constexpr int UsbBlocks = 1024;

void UsbSendPath(benchmark::State& state) {
  UmockdevPrinter printer;  // before the window, which lists the devices
  if (!printer.isValid()) return state.SkipWithError("no umockdev test bed (run under umockdev-wrapper)");
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  fixture.dialogs.messages.clear();  // "Open COM port Error": no serial port here
  window.RadioGroupSend->setItemIndex(PortUsb);
  const QByteArray block(64 * UsbBlocks, 'x');
  for (auto _ : state) SendThrough(window, block);
  state.counters["blocks_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * UsbBlocks), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * block.size());
  if (!fixture.dialogs.messages.isEmpty()) state.SkipWithError(qPrintable(fixture.dialogs.messages.join("; ")));
}
BENCHMARK(UsbSendPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks written straight through the reader, with no window work
// in between: what the emulated device itself allows.
void UsbWriteBlockLoop(benchmark::State& state) {
  UmockdevPrinter printer;
  if (!printer.isValid()) return state.SkipWithError("no umockdev test bed (run under umockdev-wrapper)");
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  if (!window.OpenUsbPort()) return state.SkipWithError("the printer did not open");
  const QByteArray block(64, 'x');
  for (auto _ : state) {
    for (int i = 0; i < UsbBlocks; ++i) {
      if (UsbReader->WriteBlock(block.constData(), 64) != 64) return state.SkipWithError("a block failed");
    }
  }
  state.counters["blocks_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * UsbBlocks), benchmark::Counter::kIsRate);
}
BENCHMARK(UsbWriteBlockLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VARNOLT_WINDOW_BENCHMARK_MAIN()
