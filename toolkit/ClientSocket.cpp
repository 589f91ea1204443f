/*
 * Prefers Host to Address and turns a failed connect into ESocketError; connection_ is then not
 * open, so Active() stays false and Open() can be called again.
 */
#include "ClientSocket.h"

#include "toolkit/Exceptions.h"

void ClientSocket::Open() {
  if (Active()) return;
  const std::string& target = Host.empty() ? Address : Host;
  if (target.empty()) throw ESocketError("Socket error: no host or address to connect to");
  os::Error error;
  connection_ = os::TcpSocket::Connect(target, Port, ConnectTimeoutMs, &error);
  if (!connection_.IsOpen())
    throw ESocketError("Socket error: " + error.Message() + ", on connect to " + target + ":" +
                       std::to_string(Port));
}
