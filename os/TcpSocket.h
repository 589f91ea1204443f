// An IPv4 TCP client connection over a non-blocking POSIX socket. Every wait
// has a time limit; a peer that goes away never raises SIGPIPE. Failures are
// results (os::Error), never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "OsError.h"

namespace os {

// The longest a connect waits. The platform the program was designed for
// gives up after about this long; Linux on its own would retry for minutes.
inline constexpr int TcpConnectTimeoutMs = 20000;

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Looks up `host` (a host name or a dotted IPv4 address) and connects to
  // `port`, trying each address found until one answers, within timeoutMs in
  // all (at most TcpConnectTimeoutMs). A port outside 1..65535 or an empty
  // host fails without any traffic. On failure the result is closed.
  static TcpSocket Connect(const std::string& host, int port, int timeoutMs = TcpConnectTimeoutMs,
                           Error* error = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Writes the n bytes, waiting at most timeoutMs in all for room to send.
  // Returns the bytes written: n when complete, fewer when the time ran out;
  // -1 when the connection is broken or reset (*error says why).
  std::int64_t Write(const void* data, std::size_t n, int timeoutMs, Error* error = nullptr);

  // True when the connection becomes readable within timeoutMs: data has
  // arrived, or the peer has closed or broken the connection.
  bool WaitReadable(int timeoutMs);

  // Reads up to n bytes, waiting at most timeoutMs for the first. Returns the
  // bytes read; 0 on time-out or when the peer has closed the connection, the
  // two told apart by *peerClosed; -1 when the read fails (*error).
  std::int64_t Read(void* buffer, std::size_t n, int timeoutMs, bool* peerClosed = nullptr,
                    Error* error = nullptr);

  void Close();

 private:
  explicit TcpSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace os
