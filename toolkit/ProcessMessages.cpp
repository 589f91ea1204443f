#include "toolkit/ProcessMessages.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFullPassEvery = std::chrono::microseconds(1000);

// Reading the clock costs several times an empty delivery of posted events,
// so dense calls read it only every 16th time. Sparse calls (long work
// between them) read it every time, so input never waits much past a
// millisecond either way.
constexpr unsigned kMaxClockEvery = 16;
constexpr auto kDense = std::chrono::microseconds(50);
constexpr auto kSparse = std::chrono::microseconds(250);

Clock::time_point lastFullPass;
Clock::time_point lastClockRead;
unsigned clockEvery = kMaxClockEvery;
unsigned calls = 0;

}  // namespace

void ProcessMessagesFully() {
  QCoreApplication::processEvents();
  lastFullPass = lastClockRead = Clock::now();
  calls = 0;
}

void ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  if (++calls < clockEvery) return;
  calls = 0;
  const Clock::time_point now = Clock::now();
  const auto sinceRead = now - lastClockRead;
  lastClockRead = now;
  if (sinceRead > kSparse)
    clockEvery = std::max(1u, clockEvery / 2);
  else if (sinceRead < kDense)
    clockEvery = std::min(kMaxClockEvery, clockEvery * 2);
  if (now - lastFullPass >= kFullPassEvery) ProcessMessagesFully();
}
