// The RS-232 send path: one byte per write, each retried until the port takes
// it or the transfer is cancelled, with the window's messages run in between.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "Main.h"
#include "toolkit/ProcessMessages.h"

namespace {
using Clock = std::chrono::steady_clock;

// The write time-out of one byte (100 ms plus 10 ms a byte).
constexpr std::chrono::milliseconds kOneByteWriteTimeout{110};

// Lets messages run until `done` holds or `deadline` passes, sleeping in the
// event loop in between rather than spinning: a timer wakes the wait at the
// deadline, and any event (a click, a tick) ends one round of it.
template <typename Done>
void RunMessagesUntil(Clock::time_point deadline, Done done) {
  ProcessMessagesFully();
  if (done()) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return;
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(left);
  while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The cancel check after each byte. Every delivery of the queue repaints the
// progress edit, which costs many times the byte's own write; so the queue
// is delivered once at least 10 ms have passed since the last time. A click
// still takes effect within those 10 ms, and the progress is redrawn a
// hundred times a second, more often than a screen shows it.
class ByteCancelCheck {
 public:
  ByteCancelCheck() { sinceDelivery_.start(); }
  bool operator()(const bool& cancelFlag) {
    if (sinceDelivery_.nsecsElapsed() >= kDeliverEveryNs) {
      ProcessMessagesFully();
      sinceDelivery_.restart();
    }
    return cancelFlag;
  }

 private:
  static constexpr qint64 kDeliverEveryNs = 10000000;
  QElapsedTimer sinceDelivery_;
};
}  // namespace

void TFormMain::TransmitRs232(std::int32_t count, const std::uint8_t* bytes) {
  if (!ComOpen) {
    ShowMessage(" RS232 port not open");
    return;
  }
  OpenTransferFrame();
  std::int32_t remaining = count;
  std::int32_t sent = 0;
  const std::uint8_t* next = bytes;
  ByteCancelCheck cancelCheck;
  while (remaining > 0) {
    // The port may be closed or reopened by handlers run in between: read
    // ComOpen and ComHandle afresh at every attempt.
    for (;;) {
      const Clock::time_point attemptStart = Clock::now();
      const ComPortHandle port = ComOpen ? ComHandle : nullptr;
      if (port != nullptr && WriteSerial(port, next, 1)) break;
      if (port != nullptr) {
        // A failed attempt on an open port takes at least the write
        // time-out: one that failed at once (the far side gone, a write
        // error) waits out the rest with messages running, so the loop
        // cannot spin. A reopen during the wait tries the new port at once.
        RunMessagesUntil(attemptStart + kOneByteWriteTimeout,
                         [&] { return CancelTransmit || !ComOpen || ComHandle != port; });
      } else {
        // Closed: only a handler (the switch, the setup window, a cancel or
        // the close) can change anything, so the loop sleeps until an event
        // comes.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      if (CancelTransmit) break;
    }
    --remaining;
    ++next;
    ++sent;
    SetProgressText(sent, count);
    if (cancelCheck(CancelTransmit)) break;
  }
  CloseTransferFrame();
  StatusBar1->SetPanelText(0, "Transmit data finished");
}
