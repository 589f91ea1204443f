// What the two receive views must hold for a run of received bytes, written
// out independently of the program's own formatter, and a way to receive.
#pragma once

#include <QByteArray>
#include <QTest>
#include <algorithm>
#include <cstring>

#include "Main.h"

// Two upper-case digits and a blank per byte, CR LF after a line feed's blank.
inline QByteArray ExpectedHexView(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size() * 3 + bytes.count('\n') * 2);
  for (char c : bytes) {
    const auto byte = std::uint8_t(c);
    out += "0123456789ABCDEF"[byte >> 4];
    out += "0123456789ABCDEF"[byte & 15];
    out += ' ';
    if (c == '\n') out += "\r\n";
  }
  return out;
}

// The bytes without their zero bytes.
inline QByteArray ExpectedTextView(QByteArray bytes) { return bytes.replace('\0', QByteArray()); }

// Hands bytes to the poll as a TCP reply would (the TCP receive buffer and its
// count), and waits until the tick has taken them.
inline bool ReceiveOverTcp(TFormMain& window, const QByteArray& bytes) {
  if (window.TcpReceiveCount + bytes.size() > TcpReceiveBufferSize) return false;
  std::memcpy(window.TcpReceiveBuffer.data() + window.TcpReceiveCount, bytes.constData(),
              std::size_t(bytes.size()));
  window.TcpReceiveCount += std::int32_t(bytes.size());
  return QTest::qWaitFor([&] { return window.TcpReceiveCount == 0; }, 5000);
}
