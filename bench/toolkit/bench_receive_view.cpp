// Showing a full receive log (15 MiB of random bytes) in the receive views:
// as one block (the log loaded at start) and in 4 KiB blocks (the poll), as
// a hexadecimal dump (3 characters a byte, CR LF after each 0x0A) and as
// text (zero bytes left out). The views keep their default maximum length
// of 10485760 characters, so the hex dump keeps only its newest 10 MiB.
//
// BM_OneView/<content>/<OneBlock|4K>: one text view receiving 10 MiB of
// random bytes, 80-character lines, "OK\r\n" lines, all LF or all CR bytes.
//
// Counters: peak_MB is the process's peak resident size (run one benchmark
// per process for a clean figure: --benchmark_filter=...), view_MB what the
// views hold once the input is freed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "toolkit/Fonts.h"
#include "toolkit/ReceiveView.h"
#include "support/LogContents.h"

namespace {

constexpr qsizetype kLogSize = 15 * 1024 * 1024;
constexpr qsizetype kBlock = 4096;

QByteArray RandomLog() {
  QByteArray b(kLogSize, Qt::Uninitialized);
  QRandomGenerator rng(1234);
  rng.fillRange(reinterpret_cast<quint32*>(b.data()), kLogSize / 4);
  return b;
}

void AppendHex(QByteArray& out, const char* bytes, qsizetype n) {
  static const char digits[] = "0123456789ABCDEF";
  for (qsizetype i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
    if (c == 0x0A) out += "\r\n";
  }
}

void AppendText(QByteArray& out, const char* bytes, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (bytes[i] != 0) out += bytes[i];
}

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double ResidentMB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Views {
  ReceiveView hex;
  ReceiveView text;
  Views() {
    for (ReceiveView* v : {&hex, &text}) {
      v->setFont(ViewFont());
      v->resize(321, 200);
      v->show();
    }
    QCoreApplication::processEvents();
  }
};

using Format = void (*)(QByteArray&, const char*, qsizetype);

// Each block: format it, then append under an update, scroll to the bottom
// and let the repaint run, as the display step does.
void Show(ReceiveView& view, const QByteArray& shown) {
  view.BeginUpdate();
  view.Append(shown);
  view.ScrollToBottom();
  view.EndUpdate();
}

void Run(benchmark::State& state, qsizetype block, std::vector<ReceiveView*> (*pick)(Views&),
         std::vector<Format> formats, bool paint = true) {
  const QByteArray log = RandomLog();
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentMB();
    auto views = std::make_unique<Views>();
    std::vector<ReceiveView*> targets = pick(*views);
    state.ResumeTiming();
    for (qsizetype at = 0; at < log.size(); at += block) {
      const qsizetype n = std::min(block, log.size() - at);
      for (std::size_t i = 0; i < targets.size(); ++i) {
        QByteArray shown;
        shown.reserve(n * 3 + 64);
        formats[i](shown, log.constData() + at, n);
        Show(*targets[i], shown);
      }
      if (paint) QCoreApplication::processEvents();  // the repaints, as the display step lets them run
    }
    state.PauseTiming();
    state.counters["view_MB"] = ResidentMB() - before;
    state.counters["hex_chars"] = static_cast<double>(views->hex.Length());
    state.counters["text_chars"] = static_cast<double>(views->text.Length());
    views.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = PeakMB();
}

std::vector<ReceiveView*> HexOnly(Views& v) { return {&v.hex}; }
std::vector<ReceiveView*> TextOnly(Views& v) { return {&v.text}; }
std::vector<ReceiveView*> Both(Views& v) { return {&v.hex, &v.text}; }

void BM_HexOneBlock(benchmark::State& s) { Run(s, kLogSize, HexOnly, {AppendHex}); }
void BM_TextOneBlock(benchmark::State& s) { Run(s, kLogSize, TextOnly, {AppendText}); }
void BM_BothOneBlock(benchmark::State& s) { Run(s, kLogSize, Both, {AppendHex, AppendText}); }
void BM_Hex4K(benchmark::State& s) { Run(s, kBlock, HexOnly, {AppendHex}); }
void BM_Text4K(benchmark::State& s) { Run(s, kBlock, TextOnly, {AppendText}); }
void BM_Both4K(benchmark::State& s) { Run(s, kBlock, Both, {AppendHex, AppendText}); }
// The same without the repaints: what the views' own bookkeeping costs.
void BM_Both4KNoPaint(benchmark::State& s) { Run(s, kBlock, Both, {AppendHex, AppendText}, false); }

// One view receiving 10 MiB of one kind of content, as text: the view keeps
// every byte, so line-feed-dense content makes millions of lines and rows.
void OneView(benchmark::State& state, const std::string& kind, qsizetype block) {
  const QByteArray input = LogContent(kind, 10 * 1024 * 1024);
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentMB();
    auto view = std::make_unique<ReceiveView>();
    view->setFont(ViewFont());
    view->resize(321, 217);
    view->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    qsizetype appends = 0;
    for (qsizetype at = 0; at < input.size(); at += block, ++appends) {
      view->BeginUpdate();
      view->Append(input.constData() + at, std::min(block, input.size() - at));
      view->ScrollToBottom();
      view->EndUpdate();
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    state.counters["view_MB"] = ResidentMB() - before;
    state.counters["index_KB"] = static_cast<double>(view->Store().IndexBytes()) / 1024.0;
    state.counters["rows"] = static_cast<double>(view->RowCount());
    state.counters["us_per_append"] =
        benchmark::Counter(static_cast<double>(appends), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    view.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = PeakMB();
}

}  // namespace

BENCHMARK(BM_HexOneBlock)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextOneBlock)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BothOneBlock)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Hex4K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Text4K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Both4K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Both4KNoPaint)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (const char* kind : LogContentKinds) {
    for (qsizetype block : {qsizetype{10 * 1024 * 1024}, kBlock}) {
      const std::string name = std::string("BM_OneView/") + kind + (block == kBlock ? "/4K" : "/OneBlock");
      benchmark::RegisterBenchmark(name.c_str(), [kind, block](benchmark::State& s) { OneView(s, kind, block); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
