// The TCP send path's sizes and time limits. The path reads its limits from
// the window's TcpLimits, whose defaults are the values below; tests give it
// shorter ones so that a stalled write or a reply tail is not waited out in
// full.
#pragma once

#include "os/TcpSocket.h"

inline constexpr int TcpChunkSize = 256;
inline constexpr int TcpReadSize = 4096;
inline constexpr int TcpStreamTimeout = 15000;  // ms for one write or one read
inline constexpr int TcpReplyWait = 10;         // ms of waiting for replies after each chunk
inline constexpr int TcpTailWait = 3000;        // ms without replies that end the reply tail

struct TcpLimits {
  int StreamTimeoutMs = TcpStreamTimeout;
  int ReplyWaitMs = TcpReplyWait;
  int TailWaitMs = TcpTailWait;
  int ConnectTimeoutMs = os::TcpConnectTimeoutMs;
};
