// The RS-232 send path: one byte per write, each retried until the port takes
// it or the transfer is cancelled, with the window's messages run in between.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "Main.h"
#include "toolkit/ProcessMessages.h"

namespace {
// Between two attempts at a byte. A failed attempt on an open port has
// mostly waited out the write time-out (flow control holding the line), so a
// full pass over the queue costs nothing by comparison and keeps clicks and
// ticks coming at once. While the
// port is closed only a handler (the switch, the setup window, a cancel or
// the close) can change anything, so the loop sleeps until an event comes
// instead of spinning.
void BetweenAttempts(bool portOpen) {
  if (portOpen) {
    ProcessMessagesFully();
  } else {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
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
    auto attempt = [&] { return ComOpen && WriteSerial(ComHandle, next, 1); };
    while (!attempt()) {
      BetweenAttempts(ComOpen);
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
