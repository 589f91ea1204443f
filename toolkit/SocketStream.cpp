/*
 * Turns the connection's negative results into ESocketError and remembers in peerClosed_, which is
 * never reset here, that the connection has ended.
 */
#include "SocketStream.h"

#include <string>

#include "toolkit/Exceptions.h"

void SocketStream::Failed(const char* operation, const os::Error& error) {
  // Set before the throw, so a caller that catches the error finds PeerClosed() true.
  peerClosed_ = true;
  throw ESocketError(std::string("Socket error: ") + error.Message() + ", on " + operation);
}

int SocketStream::Write(const void* data, int n) {
  if (n <= 0) return 0;
  os::Error error;
  const auto written = socket_.connection_.Write(data, static_cast<std::size_t>(n), timeoutMs_, &error);
  if (written < 0) Failed("send", error);
  // Part of a block is no use to the caller, which counts whole chunks.
  return written == n ? n : 0;
}

bool SocketStream::WaitForData(int ms) { return socket_.connection_.WaitReadable(ms); }

int SocketStream::Read(void* buffer, int n) {
  if (n <= 0) return 0;
  os::Error error;
  bool closed = false;
  const auto got = socket_.connection_.Read(buffer, static_cast<std::size_t>(n), timeoutMs_, &closed, &error);
  if (got < 0) Failed("recv", error);
  // An orderly close does not throw; this flag tells it from a time-out.
  if (closed) peerClosed_ = true;
  return static_cast<int>(got);
}
