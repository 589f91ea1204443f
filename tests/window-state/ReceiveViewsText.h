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
  for (char c : bytes) {
    out += QByteArray::number(std::uint8_t(c), 16).rightJustified(2, '0').toUpper() + ' ';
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
