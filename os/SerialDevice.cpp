#include "SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include "TermiosLine.h"

namespace os {
namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a write held back by CTS or DSR looks at the lines again: there
// is no way to wait for a line change with a time-out.
constexpr milliseconds kModemLinePollInterval{5};

// The most a tty's line discipline holds and FIONREAD reports; a fast line
// has more queued behind it in the driver's buffers.
constexpr std::uint32_t kLineDisciplineCapacity = 4095;
// How long a poll for input waits for the line discipline to be refilled
// after a read emptied a full one (it takes tens of microseconds).
constexpr milliseconds kRefillWait{2};

int IoctlRetrying(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result != 0 && errno == EINTR);
  return result;
}

Error LastError() { return ErrorFromErrno(errno); }
}  // namespace

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, Error* error) {
  if (path.empty()) {
    Fail(error, Error{Status::NotFound, ENOENT});
    return nullptr;
  }
  // Non-blocking throughout: the open does not wait for carrier, reads never
  // wait, and writes wait in poll() with their own time-out.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, LastError());
    return nullptr;
  }
  std::unique_ptr<SerialDevice> device(new SerialDevice(fd));

  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    Fail(error, LastError());  // not a tty
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Fail(error, Error{Status::Busy, errno});
    return nullptr;
  }
  // Root passes another opener's TIOCEXCL, so the mark is read first: a
  // port that a terminal program holds this way is held, and its mark is
  // left as it is. (A kernel that cannot report the mark is not asked.)
  int markedExclusive = 0;
  if (IoctlRetrying(fd, TIOCGEXCL, &markedExclusive) == 0 && markedExclusive != 0) {
    Fail(error, Error{Status::Busy, EBUSY});
    return nullptr;
  }
  if (IoctlRetrying(fd, TIOCEXCL, nullptr) != 0) {
    Fail(error, LastError());
    return nullptr;
  }
  device->exclusive_ = true;

  MakeRaw(settings);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    Fail(error, LastError());
    return nullptr;
  }
  if (error) *error = Error{};
  return device;
}

SerialDevice::~SerialDevice() {
  // A pseudo-terminal keeps its exclusive mark while the other side stays
  // open, which would refuse the next non-root opener.
  if (exclusive_) IoctlRetrying(fd_, TIOCNXCL, nullptr);
  ::close(fd_);  // also releases the flock
}

bool SerialDevice::DiscardInput(Error* error) {
  if (::tcflush(fd_, TCIFLUSH) != 0) return Fail(error, LastError());
  return true;
}

bool SerialDevice::ApplyLineSettings(const SerialLineSettings& line, Error* error) {
  termios before{};
  if (::tcgetattr(fd_, &before) != 0) return Fail(error, LastError());
  termios after = before;
  if (!SetLineFields(after, line)) return Fail(error, Error{Status::Unsupported, EINVAL});
  if (::tcsetattr(fd_, TCSANOW, &after) != 0) return Fail(error, LastError());
  if (!StandardSpeed(line.baud)) {
    const Error speedError = SetExactLineSpeed(fd_, line.baud);
    if (!speedError.ok()) {
      // All or nothing: back to the record the port had.
      ::tcsetattr(fd_, TCSANOW, &before);
      return Fail(error, speedError);
    }
  }
  waitForCts_ = line.outputWaitsForCts;
  waitForDsr_ = line.outputWaitsForDsr;
  if (error) *error = Error{};
  return true;
}

bool SerialDevice::SetOutputLine(OutputLine line, bool raise, Error* error) {
  int bits = line == OutputLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
  if (IoctlRetrying(fd_, raise ? TIOCMBIS : TIOCMBIC, &bits) != 0) return Fail(error, LastError());
  return true;
}

std::optional<ModemLines> SerialDevice::ReadModemLines() const { return os::ReadModemLines(fd_); }

bool SerialDevice::OutputHeldByModemLines() const {
  if (!waitForCts_ && !waitForDsr_) return false;
  // A port that cannot report its lines is taken as wired without them.
  const auto lines = ReadModemLines();
  if (!lines) return false;
  return (waitForCts_ && !lines->cts) || (waitForDsr_ && !lines->dsr);
}

bool SerialDevice::Write(const void* data, std::size_t n, milliseconds timeout, Error* error) {
  const auto deadline = Clock::now() + timeout;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  bool refusedWithRoom = false;
  while (done < n) {
    const auto now = Clock::now();
    if (now >= deadline) return Fail(error, Error{Status::TimedOut, ETIMEDOUT});
    const auto left = std::chrono::ceil<milliseconds>(deadline - now);

    if (OutputHeldByModemLines()) {
      std::this_thread::sleep_for(std::min(left, kModemLinePollInterval));
      continue;
    }

    // Write first and wait for room only when the port refuses: a port
    // that takes the byte at once costs one call, not two.
    const ssize_t put = ::write(fd_, bytes + done, n - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      refusedWithRoom = false;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The room an earlier poll() saw was taken; wait a little instead of spinning.
      if (refusedWithRoom) std::this_thread::sleep_for(std::min(left, milliseconds{1}));
      pollfd waiter{fd_, POLLOUT, 0};
      // Capped: the bound of a very large write does not fit poll()'s int.
      const auto pollMs = std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max());
      const int ready = ::poll(&waiter, 1, static_cast<int>(pollMs));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Fail(error, LastError());
      }
      if (ready == 0) return Fail(error, Error{Status::TimedOut, ETIMEDOUT});
      if (waiter.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hungUp_ = true;
        return Fail(error, Error{Status::Closed, EIO});
      }
      refusedWithRoom = true;
      continue;
    }
    if (put == 0) return Fail(error, Error{Status::Failed, 0});
    NoteFailure(errno);
    return Fail(error, LastError());
  }
  if (error) *error = Error{};
  return true;
}

std::optional<std::uint32_t> SerialDevice::BytesWaiting(Error* error) const {
  auto query = [this, error]() -> std::optional<std::uint32_t> {
    int waiting = 0;
    if (IoctlRetrying(fd_, FIONREAD, &waiting) != 0) {
      NoteFailure(errno);
      Fail(error, LastError());
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::max(waiting, 0));
  };
  auto waiting = query();
  if (waiting && *waiting == 0 && behindFullBuffer_) {
    // The bytes queued behind a full line-discipline buffer are moved in by
    // a kernel worker a moment after a read has made room: wait for them
    // briefly rather than leave them to the next poll.
    pollfd waiter{fd_, POLLIN, 0};
    while (::poll(&waiter, 1, static_cast<int>(kRefillWait.count())) < 0 && errno == EINTR) {
    }
    waiting = query();
  }
  behindFullBuffer_ = waiting && *waiting >= kLineDisciplineCapacity;
  if (waiting && error) *error = Error{};
  return waiting;
}

std::int64_t SerialDevice::Read(void* buffer, std::size_t n, Error* error) {
  if (n == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    NoteFailure(errno);
    Fail(error, LastError());
    return -1;
  }
}

void SerialDevice::NoteFailure(int code) const {
  // EIO: a hung-up tty (every call on it fails so); ENXIO: its device is gone.
  if (code == EIO || code == ENXIO) hungUp_ = true;
}

bool SerialDevice::HungUp() const {
  if (hungUp_) return true;
  // No events asked for: a hang-up and an error are always reported.
  pollfd waiter{fd_, 0, 0};
  int ready;
  do {
    ready = ::poll(&waiter, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (waiter.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  return hungUp_;
}

}  // namespace os
