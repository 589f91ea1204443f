// Starts the main window over a full receive log (15728640 bytes) and times:
//  - load: from construction until the first activation has shown the whole
//    log in both views;
//  - click: from then until a click posted to a button has been handled;
//  - the longest gap between two beats of a 10 ms timer from the start until
//    a second after the load (how long the window would leave a click
//    waiting);
// plus the peak resident memory of the process. Each log content runs in a
// child process of its own so that the peaks do not mix.
//
//   bench_start_up_log [random|lines80|ok|lf|cr|lines|all] [bytes]
//
// The window runs on QT_QPA_PLATFORM, offscreen when it is not set.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Main.h"
#include "support/LogContents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "window-state/ReceiveViewsText.h"

namespace {

long PeakMemoryKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunOne(const char* kind, qsizetype size, int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TempFolder folder;
  QDir::setCurrent(folder.qpath());
  QFile::link("/nonexistent/serial-port", folder.file("COM1"));  // never a real port
  const QByteArray log = LogContent(kind, size);
  folder.write("Receive.tmp", log);
  ScriptedDialogs dialogs;  // answers "Open COM port Error" without a box
  const long memoryBefore = PeakMemoryKib();

  QElapsedTimer clock;
  qint64 lastBeat = -1, longestGap = 0, longestGapEnd = 0;
  QTimer heartbeat;
  heartbeat.setInterval(10);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (lastBeat >= 0 && now - lastBeat > longestGap) {
      longestGap = now - lastBeat;
      longestGapEnd = now;
    }
    lastBeat = now;
  });

  clock.start();
  heartbeat.start();
  auto window = std::make_unique<TFormMain>();
  window->show();
  // The load runs inside one event of the queue, the first activation: once
  // an outer pass finds it begun, it has also ended.
  const QByteArray lines = QByteArray::number(log.count('\n'));
  while (!window->FirstActivationDone()) {
    if (clock.elapsed() > 600000) {
      std::fprintf(stderr, "the log was not shown within 10 minutes\n");
      return 1;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const qint64 loaded = clock.elapsed();
  if (window->EditRLine->Text() != lines) {
    std::fprintf(stderr, "the line count is not that of the log\n");
    return 1;
  }
  // "Save", whose dialog the scripted provider cancels: the click has run
  // once the dialog was asked for.
  QPushButton* button = window->ButtonSave;
  const QPoint centre = button->rect().center();
  const QPoint global = button->mapToGlobal(centre);
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
  while (dialogs.saveDialogs.isEmpty()) {
    if (clock.elapsed() - loaded > 60000) {
      std::fprintf(stderr, "the click was not answered within a minute\n");
      return 1;
    }
    QCoreApplication::processEvents();
  }
  const qint64 answered = clock.elapsed();
  // The window goes on beating for a second after the load: what follows the
  // load (the views' first paint and relayout) may hold it up as well.
  while (clock.elapsed() < loaded + 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  heartbeat.stop();
  // Both views end with the log's last bytes (their limit trims the top).
  const QByteArray tail = log.right(1000);
  if (!window->RichEditRText->Text().endsWith(ExpectedTextView(tail)) ||
      !window->RichEditRNum->Text().endsWith(ExpectedHexView(tail))) {
    std::fprintf(stderr, "the views do not end with the log\n");
    return 1;
  }

  std::printf("%-7s %9lld bytes  load %6lld ms  click +%4lld ms (answered at %5lld ms)  longest gap %4lld ms (ending at %5lld ms)  "
              "peak %6.1f MB (%5.1f MB before the window)\n",
              kind, static_cast<long long>(log.size()), static_cast<long long>(loaded),
              static_cast<long long>(answered - loaded), static_cast<long long>(answered),
              static_cast<long long>(longestGap), static_cast<long long>(longestGapEnd), PeakMemoryKib() * 1024.0 / 1e6, memoryBefore * 1024.0 / 1e6);
  std::fflush(stdout);
  window.reset();  // destroyed without the close question: Save.dat stays untouched
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* which = argc > 1 ? argv[1] : "all";
  const qsizetype size = argc > 2 ? std::atoll(argv[2]) : qsizetype(ReceiveLogLimit);
  if (std::strcmp(which, "all") != 0) return RunOne(which, size, argc, argv);
  int status = 0;
  for (const char* kind : LogContentKinds) {
    const pid_t child = fork();
    if (child == 0) _exit(RunOne(kind, size, argc, argv));
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
  }
  return status;
}
