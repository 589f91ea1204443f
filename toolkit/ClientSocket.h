// The class library's client socket in blocking mode: an IPv4 TCP client
// connection to Host (or, while Host is empty, Address) and Port. Opening
// blocks until the connection stands or has failed.
#pragma once

#include <string>

#include "os/TcpSocket.h"

class ClientSocket {
 public:
  std::string Host, Address;
  int Port = 0;
  // The longest an opening waits for the connection.
  int ConnectTimeoutMs = os::TcpConnectTimeoutMs;

  bool Active() const { return connection_.IsOpen(); }
  // Connects; does nothing while already connected. Throws ESocketError when
  // both Host and Address are empty, the name cannot be looked up, the port
  // lies outside 1..65535 or nobody answers within ConnectTimeoutMs.
  void Open();
  void Close() { connection_.Close(); }

 private:
  friend class SocketStream;
  os::TcpSocket connection_;
};
