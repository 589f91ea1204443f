// The receive poll: every 20 ms the TCP buffer, the USB reader's ring and the
// serial port's input are logged, counted and shown, in that order.
#include <algorithm>
#include <limits>
#include <vector>

#include "Main.h"
#include "app/core/ReceiveFormat.h"
#include "app/core/ViewTrim.h"
#include "toolkit/ProcessMessages.h"

TFormMain::TickScope::TickScope(TFormMain& window) : window_(window) { window_.tickRunning_ = true; }

TFormMain::TickScope::~TickScope() {
  // Also when an exception leaves the tick (it is shown, and polling goes on).
  window_.tickRunning_ = false;
  if (!window_.closed_) window_.Timer1->start();
}

void TFormMain::Timer1Timer(QObject*) {
  // A handler that restarts the timer inside a display step must not start a
  // second tick: the running tick restarts the timer when it ends.
  if (tickRunning_) return;
  Timer1->stop();
  if (!activatedOnce_) {  // the saved state and the old log come first
    if (!closed_) Timer1->start();
    return;
  }
  TickScope tick(*this);
  ReceiveTcpStep();
  ReceiveUsbStep();
  ReceiveSerialStep();
}

// The counters are 32-bit, and TCP input is not held back by the log limit:
// past 2 GiB they stay at their largest value rather than turn negative,
// which would also make the show limit let blocks through again.
static std::int32_t AddToCounter(std::int32_t counter, std::uint32_t add) {
  const std::int64_t sum = static_cast<std::int64_t>(counter) + add;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void TFormMain::LogAndShow(const std::uint8_t* bytes, std::uint32_t count) {
  // Log writes are not judged: a failed write passes and the counts go on.
  if (ReceiveLogHandle.IsOpen()) ReceiveLogHandle.Write(bytes, count);
  ReceivedBytes = AddToCounter(ReceivedBytes, count);
  if (CheckBoxMore->isChecked() || ReceivedBytes <= ReceiveShowLimit) ShowReceived(count, bytes);
  ShowReceiveCounters();
}

void TFormMain::ShowReceiveCounters() {
  // Both counters are written after every block, by the display step and the
  // poll: an edit is set, and repainted, only when its number has changed.
  auto show = [](LineEdit& edit, std::int32_t value) {
    const QByteArray text = QByteArray::number(value);
    if (edit.Text() != text) edit.SetText(text);
  };
  show(*EditRLength, ReceivedBytes);
  show(*EditRLine, ReceivedLines);
}

void TFormMain::ReceiveTcpStep() {
  if (!CheckBoxEthernet->isChecked() || TcpReceiveCount == 0) return;
  // Only the bytes waiting now are taken; a send run from the display step
  // appends behind them, and those stay for the next tick.
  const std::int32_t taken = TcpReceiveCount;
  std::vector<std::uint8_t> block(TcpReceiveBuffer.begin(), TcpReceiveBuffer.begin() + taken);
  LogAndShow(block.data(), static_cast<std::uint32_t>(taken));
  const std::int32_t added = TcpReceiveCount - taken;
  std::copy(TcpReceiveBuffer.begin() + taken, TcpReceiveBuffer.begin() + taken + added, TcpReceiveBuffer.begin());
  TcpReceiveCount = added;
}

// The whole size: TCP input can take the log past 4 GiB, and a size cut to
// 32 bits would then let USB and serial input in again.
static std::uint64_t LogSize(const os::File& log) {
  if (!log.IsOpen()) return 0;  // no log: the limit never holds input back
  return log.Size().value_or(0);
}

void TFormMain::ReceiveUsbStep() {
  if (!UsbOpen) return;
  const int n = UsbReader->BytesAvailable();
  if (n == 0) return;
  if (static_cast<std::uint64_t>(n) + LogSize(ReceiveLogHandle) >= ReceiveLogLimit) return;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(n) + 1);
  const int moved = UsbReader->ReadBytes(block.data(), n);
  if (CheckBoxUsbEnable->isChecked()) LogAndShow(block.data(), static_cast<std::uint32_t>(moved));
}

// The port's driver input queue: the most one tick takes from the port.
static constexpr std::uint32_t SerialInputQueueSize = 32768;

void TFormMain::ReceiveSerialStep() {
  if (!ComOpen || ComHandle == nullptr) return;
  ShowModemStatus();
  const bool logged = CheckBoxRs232Enable->isChecked() && ReceiveLogHandle.IsOpen();
  const std::uint64_t logSize = LogSize(ReceiveLogHandle);
  // A pseudo-terminal reports at most 4095 waiting bytes at a time, so the
  // step reads what waits until nothing is left or the queue's worth has
  // been taken. The log-limit test comes before each read, over the bytes
  // about to be taken: a read cannot be put back.
  std::vector<std::uint8_t> block;
  std::uint32_t taken = 0;
  bool atLimit = false;
  while (taken < SerialInputQueueSize) {
    std::uint32_t waiting = 0;
    if (!SerialBytesWaiting(ComHandle, waiting) || waiting == 0) break;
    waiting = std::min(waiting, SerialInputQueueSize - taken);
    const std::uint64_t logAfter = logSize + (logged ? taken : 0) + waiting;
    if (logAfter >= ReceiveLogLimit) {
      atLimit = true;  // the bytes still waiting are lost with the closed port
      break;
    }
    if (block.empty()) block.resize(SerialInputQueueSize + 1);
    // Only the bytes the read delivered count; a failed read delivers none.
    const std::int32_t got = ReadSerial(ComHandle, block.data() + taken, static_cast<std::int32_t>(waiting));
    if (got <= 0) break;
    taken += static_cast<std::uint32_t>(got);
  }
  // Closed before the display step lets handlers run, which may reopen the
  // port or close it themselves.
  if (atLimit || SerialPortHungUp(ComHandle)) ClosePortFromPoll();
  if (taken > 0 && CheckBoxRs232Enable->isChecked()) LogAndShow(block.data(), taken);
}

void TFormMain::ClosePortFromPoll() {
  // No message: the lamp turns red and the switch shows OFF.
  SetComState(false);
  CloseComHandle();
}

void TFormMain::ShowReceived(std::uint32_t count, const std::uint8_t* bytes) {
  // Queued messages run before each byte while the dump is formatted; after
  // that nothing runs until the counters are written, so the text block can
  // be made once the dump has gone into its view, and the two large blocks
  // of a whole log are never held at the same time. A large block goes into
  // the views in slices with the queued messages run between them; a
  // "Clear" among those counts as coming after this display step.
  bool shown = true;
  {
    std::string hex;
    std::int64_t lineFeeds = 0;
    // Each line feed counts once its byte is done, before the messages of the
    // next byte run: a "Clear" among them keeps only the lines that follow.
    std::uint32_t next = 0;
    // The head of a dump that the view would drop at once, with all it
    // holds, is never made: for a whole log of line feeds it is most of 79 MB.
    const std::int64_t dropped = DroppedFromHexDump(bytes, count, RichEditRNum->MaxLength());
    FormatReceivedHex(
        bytes, count, hex, lineFeeds,
        [&] {
          if (next > 0 && bytes[next - 1] == 0x0A) ReceivedLines = AddToCounter(ReceivedLines, 1);
          ++next;
          ProcessMessages();
        },
        static_cast<std::size_t>(dropped));
    if (count > 0 && bytes[count - 1] == 0x0A) ReceivedLines = AddToCounter(ReceivedLines, 1);
    RichEditRNum->BeginUpdate();
    const auto length = static_cast<qsizetype>(hex.size());
    // The dump's only line breaks are its CR LF after each line feed.
    shown = dropped > 0 ? AppendInSlices(*RichEditRNum, hex.data(), length, /*replacesOldText=*/true)
                        : AppendToView(*RichEditRNum, hex.data(), length, /*linesEndAtLfOnly=*/true);
    RichEditRNum->ScrollToBottom();
    RichEditRNum->EndUpdate();
  }
  if (shown) {
    std::string text;
    FormatReceivedText(bytes, count, text);
    RichEditRText->BeginUpdate();
    AppendToView(*RichEditRText, text.data(), static_cast<qsizetype>(text.size()), /*linesEndAtLfOnly=*/false);
    RichEditRText->ScrollToBottom();
    RichEditRText->EndUpdate();
  }
  ShowReceiveCounters();
}
