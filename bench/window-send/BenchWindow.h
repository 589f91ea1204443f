// The main window for benchmarks: offscreen, in a temporary working folder,
// under the program's application object.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "support/MainWindowFixture.h"
#include "toolkit/Application.h"

// The route is whatever RadioGroupSend selects, so set its index before calling. The size is
// narrowed to 32 bits signed, so a block must stay below 2 GiB.
inline void SendThrough(TFormMain& window, const QByteArray& bytes) {
  window.TransmitData(static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.constData()));
}

// Expand once per executable, at file scope. The platform is set before Application is constructed
// because Qt reads it then; the final 0 keeps a value already in the environment.
#define VARNOLT_WINDOW_BENCHMARK_MAIN()                            \
  int main(int argc, char** argv) {                                \
    setenv("QT_QPA_PLATFORM", "offscreen", 0);                     \
    Application app(argc, argv);                                   \
    benchmark::Initialize(&argc, argv);                            \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                           \
    benchmark::Shutdown();                                         \
    return 0;                                                      \
  }
