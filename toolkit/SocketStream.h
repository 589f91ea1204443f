// The class library's socket stream over a connected ClientSocket: writes and
// reads that each wait at most the stream's time limit. Releasing the stream
// leaves the connection open.
#pragma once

#include "toolkit/ClientSocket.h"

class SocketStream {
 public:
  SocketStream(ClientSocket& socket, int timeoutMs) : socket_(socket), timeoutMs_(timeoutMs) {}

  // Writes all n bytes and returns n; 0 when they could not all be written
  // within the time limit. Throws ESocketError when the connection is closed,
  // broken or reset.
  int Write(const void* data, int n);
  // True when the connection becomes readable within ms: data, or the peer
  // has closed or broken the connection. False on a closed socket.
  bool WaitForData(int ms);
  // Reads up to n bytes: the count read; 0 on time-out or when the peer has
  // closed the connection. Throws ESocketError when the read fails.
  int Read(void* buffer, int n);
  // True once a read has seen the peer's orderly close or the connection has
  // failed: a connection that stays readable with nothing more to read.
  bool PeerClosed() const { return peerClosed_; }

 private:
  [[noreturn]] void Failed(const char* operation, const os::Error& error);

  ClientSocket& socket_;
  int timeoutMs_;
  bool peerClosed_ = false;
};
