// One open serial port (a tty device) over a non-blocking descriptor.
//
// Opening takes the port exclusively (TIOCEXCL, and an exclusive flock,
// which also holds against root, whom TIOCEXCL lets through) and puts it
// into raw mode; see MakeRaw in TermiosLine.h. A port that another program
// has marked exclusive is refused as held, also when root could open it. Writes wait for room within a
// time-out and, under the applied handshake, for CTS and DSR, which are read
// through ModemLines.h so tests can stand in for the lines.
//
// One thread at a time uses an object; it holds no locks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ModemLines.h"
#include "OsError.h"
#include "SerialLineSettings.h"
#include "Termios2Speed.h"

namespace os {

class SerialDevice {
 public:
  // Opens the tty at `path` (a symlink is followed). Fails, with nothing left
  // open, when the path is missing, another opener holds the port (its flock
  // or its exclusive mark), or the path is not a tty.
  static std::unique_ptr<SerialDevice> Open(const std::string& path, Error* error = nullptr);

  ~SerialDevice();  // closes; DTR and RTS stay as they are
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  int Descriptor() const { return fd_; }

  // Drops whatever waits in the input queue, so nothing received before this
  // point is ever read. The output queue is left alone: at an open it can only
  // hold an earlier session's bytes, which a real port has already sent on
  // closing, and flushing a pseudo-terminal's output drops bytes already
  // handed to its far side.
  bool DiscardInput(Error* error = nullptr);

  // Applies the line settings as a whole: on failure the port keeps the line
  // settings it had and writes keep their previous handshake.
  bool ApplyLineSettings(const SerialLineSettings& line, Error* error = nullptr);
  std::optional<LineSpeeds> Speeds() const { return ReadLineSpeeds(fd_); }

  enum class OutputLine { Dtr, Rts };
  bool SetOutputLine(OutputLine line, bool raise, Error* error = nullptr);
  // nullopt when the port cannot report its modem lines.
  std::optional<ModemLines> ReadModemLines() const;

  // Writes all n bytes within `timeout`, or fails: TimedOut when flow control
  // (XOFF, CTS, DSR) or a full queue held the bytes back until then, Closed
  // when the far side has gone. Some of the bytes may have gone out on
  // failure.
  bool Write(const void* data, std::size_t n, std::chrono::milliseconds timeout,
             Error* error = nullptr);

  // Bytes waiting in the input queue, as far as the line discipline holds
  // them (at most 4095 on Linux). After the caller has read a full line
  // discipline's worth, a query that finds nothing waits up to 2 ms for the
  // bytes queued behind it, so a reader that reads what this reports until
  // it reports nothing takes everything that had arrived.
  std::optional<std::uint32_t> BytesWaiting(Error* error = nullptr) const;
  // Reads up to n waiting bytes without waiting: the count read, 0 when
  // nothing waits, -1 on error (Closed when the far side has gone).
  std::int64_t Read(void* buffer, std::size_t n, Error* error = nullptr);

  // True once the far side has gone (the line hung up, a USB adapter pulled,
  // a pseudo-terminal's other end closed): the port reports a hang-up, or a
  // read, write or query failed as only a vanished port does. Such a port
  // never works again; only a new open can reach the device.
  bool HungUp() const;

 private:
  explicit SerialDevice(int fd) : fd_(fd) {}
  bool OutputHeldByModemLines() const;
  // Notes a failure that only a port whose far side has gone gives.
  void NoteFailure(int code) const;

  int fd_ = -1;
  bool exclusive_ = false;  // we set TIOCEXCL, so it is ours to clear on closing
  mutable bool hungUp_ = false;
  mutable bool behindFullBuffer_ = false;  // the last query found the line discipline full
  bool waitForCts_ = false;
  bool waitForDsr_ = false;
};

}  // namespace os
