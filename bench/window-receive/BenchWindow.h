// The main window for a benchmark: offscreen, in a fresh temporary working
// folder, dialogs answered, first activation done. Plus the process's memory
// and the calling thread's CPU time.
#pragma once

#include <time.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

#include "support/MainWindowFixture.h"

// Resident set now and at its peak, in MiB (from /proc/self/status).
struct Memory {
  double residentMiB = 0;
  double peakMiB = 0;
};

inline Memory ReadMemory() {
  Memory m;
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return m;
  const QString text = QString::fromLatin1(status.readAll());
  auto field = [&](const char* name) {
    const QRegularExpression re(QStringLiteral("%1:\\s+(\\d+) kB").arg(name));
    const auto match = re.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
  };
  m.residentMiB = field("VmRSS");
  m.peakMiB = field("VmHWM");
  return m;
}

// Resets the peak resident set to the current one (Linux 4.0 and later).
inline void ResetPeakMemory() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline void UseOffscreenPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}
