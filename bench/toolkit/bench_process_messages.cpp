// What one call of the message pump costs when nothing is queued, beside
// Qt's own calls it is built from.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "toolkit/ProcessMessages.h"

static void BM_ProcessMessages(benchmark::State& state) {
  for (auto _ : state) ProcessMessages();
}
BENCHMARK(BM_ProcessMessages);

static void BM_ProcessMessagesFully(benchmark::State& state) {
  for (auto _ : state) ProcessMessagesFully();
}
BENCHMARK(BM_ProcessMessagesFully);

static void BM_QtSendPostedEvents(benchmark::State& state) {
  for (auto _ : state) QCoreApplication::sendPostedEvents();
}
BENCHMARK(BM_QtSendPostedEvents);

static void BM_QtProcessEvents(benchmark::State& state) {
  for (auto _ : state) QCoreApplication::processEvents();
}
BENCHMARK(BM_QtProcessEvents);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
