#include "toolkit/ProcessMessages.h"

#include <QCoreApplication>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFullPassEvery = std::chrono::microseconds(1000);
// Reading the clock costs about as much as delivering an empty queue, so it is
// read only every few calls.
constexpr unsigned kClockEvery = 16;

Clock::time_point lastFullPass;
unsigned calls = 0;

}  // namespace

void ProcessMessagesFully() {
  QCoreApplication::processEvents();
  lastFullPass = Clock::now();
  calls = 0;
}

void ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  if (++calls < kClockEvery) return;
  calls = 0;
  if (Clock::now() - lastFullPass >= kFullPassEvery) ProcessMessagesFully();
}
