/*
 * Connects to an IPv4 host and moves bytes over the socket, polling against a steady-clock
 * deadline fixed once per call, so retries do not stretch the wait. Connect resolves the name and
 * hands the addresses in turn to ConnectOne until one gives a descriptor. Write and Read try the
 * system call first and go to PollUntil only when it would block, then try again. The object owns
 * its descriptor, and -1 marks it as closed or moved from.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineIn(int timeoutMs) {
  // A negative time-out counts as zero, which leaves one immediate look instead of a wait.
  return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

// Rounded up: a wait of 10 ms must not come back after 9.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Must not go below zero: poll takes a negative time-out as no limit at all.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Polls for `events` until the deadline: 1 when ready (or the connection has
// failed, which poll always reports), 0 on time-out, -1 when poll itself fails.
// Signals do not shorten the wait.
int PollUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, MsLeft(deadline));
    if (rc >= 0) return rc > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
}

std::int64_t Failed(Error* out, Error error) {
  Fail(out, error);
  return -1;
}

Error LookupError(int code) {
  // EAI_SYSTEM means the reason is in errno, which Connect zeroes before the lookup so that a
  // stale value is not reported here.
  if (code == EAI_SYSTEM && errno != 0) return ErrorFromErrno(errno);
  // Resolver codes are not errno values; the status alone says it.
  return Error{code == EAI_AGAIN ? Status::TimedOut : Status::NotFound, 0};
}

// Connects one socket to one address within the deadline.
int ConnectOne(const sockaddr_in& address, Clock::time_point deadline, Error& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = ErrorFromErrno(errno);
    return -1;
  }
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A non-blocking connect usually answers EINPROGRESS, and one interrupted by a signal also
  // carries on in the background. Calling connect again is not needed; the socket turns writable
  // when the attempt ends.
  if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    int ready = PollUntil(fd, POLLOUT, deadline);
    if (ready <= 0) {
      // Recorded before the close, which may overwrite errno.
      error = ready == 0 ? Error{Status::TimedOut, ETIMEDOUT} : ErrorFromErrno(errno);
      ::close(fd);
      return -1;
    }
    // Writable says only that the attempt is over; SO_ERROR holds its outcome. It is copied to
    // errno so that, say, a late ECONNREFUSED leaves through the same branch below as a connect
    // that failed at once.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    errno = soError;
    rc = soError == 0 ? 0 : -1;
  }
  if (rc != 0) {
    error = ErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, since overwriting it would leak it.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpSocket TcpSocket::Connect(const std::string& host, int port, int timeoutMs, Error* error) {
  if (port < 1 || port > 65535) {
    Fail(error, Error{Status::Unsupported, EINVAL});
    return TcpSocket();
  }
  if (host.empty()) {
    Fail(error, Error{Status::NotFound, 0});
    return TcpSocket();
  }
  // Set before the lookup, so time spent resolving shortens what is left for the connects. A
  // request for 30000 ms is cut to 20000.
  const auto deadline = DeadlineIn(std::min(timeoutMs, TcpConnectTimeoutMs));

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  errno = 0;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    Fail(error, LookupError(rc));
    return TcpSocket();
  }
  // Stands when no entry is usable; otherwise each failed ConnectOne replaces it, so the caller
  // sees the error of the last address tried.
  Error last{Status::NotFound, 0};
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    // The lookup was given no service, so the port is filled in here, on a copy that outlasts
    // nothing but this attempt.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    fd = ConnectOne(address, deadline, last);
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    Fail(error, last);
    return TcpSocket();
  }
  if (error) *error = Error{};
  return TcpSocket(fd);
}

std::int64_t TcpSocket::Write(const void* data, std::size_t n, int timeoutMs, Error* error) {
  if (fd_ < 0) return Failed(error, Error{Status::Closed, EBADF});
  const auto deadline = DeadlineIn(timeoutMs);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = ::send(fd_, bytes + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put >= 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Failed(error, ErrorFromErrno(errno));
    // A broken connection wakes the poll too; the next send reports it.
    int ready = PollUntil(fd_, POLLOUT, deadline);
    if (ready < 0) return Failed(error, ErrorFromErrno(errno));
    // Running out of time is not an error: with 600 of 1000 bytes taken the result is 600 and
    // *error is cleared.
    if (ready == 0) break;
  }
  if (error) *error = Error{};
  return static_cast<std::int64_t>(done);
}

bool TcpSocket::WaitReadable(int timeoutMs) {
  return fd_ >= 0 && PollUntil(fd_, POLLIN, DeadlineIn(timeoutMs)) > 0;
}

std::int64_t TcpSocket::Read(void* buffer, std::size_t n, int timeoutMs, bool* peerClosed, Error* error) {
  if (peerClosed) *peerClosed = false;
  if (fd_ < 0) return Failed(error, Error{Status::Closed, EBADF});
  if (error) *error = Error{};
  // Must come before recv, which returns 0 for an empty buffer as well and would be mistaken for
  // the peer closing.
  if (n == 0) return 0;
  const auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    // Tried before any wait, so data already queued is returned even with a time-out of 0.
    ssize_t got = ::recv(fd_, buffer, n, MSG_DONTWAIT);
    if (got > 0) return got;
    if (got == 0) {
      if (peerClosed) *peerClosed = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Failed(error, ErrorFromErrno(errno));
    int ready = PollUntil(fd_, POLLIN, deadline);
    if (ready < 0) return Failed(error, ErrorFromErrno(errno));
    if (ready == 0) return 0;
  }
}

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second Close harmless; the system may already have given the old number to another
    // file.
    fd_ = -1;
  }
}

}  // namespace os
