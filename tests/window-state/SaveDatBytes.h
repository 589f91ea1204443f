// Building and reading "Save.dat" bytes in tests: signed 32-bit little-endian
// words, a 532-byte header of indices and lengths, the bodies behind it.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

inline QByteArray Word(std::int32_t value) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
  return out;
}

inline std::int32_t WordAt(const QByteArray& bytes, int offset) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(bytes[offset + i])) << (8 * i);
  return std::int32_t(u);
}

// The header with the given stored indices and body lengths (the rest 0).
inline QByteArray SaveDatHeader(std::int32_t buffer, std::int32_t hexRow, std::int32_t send,
                                const QList<std::int32_t>& lengths = {}) {
  QByteArray out = Word(83) + Word(15) + Word(buffer) + Word(hexRow) + Word(send);
  for (int i = 0; i < 128; ++i) out += Word(i < lengths.size() ? lengths[i] : 0);
  return out;
}

// A well-formed file holding these fifteen (or fewer, the rest empty) bodies.
inline QByteArray SaveDatFile(std::int32_t buffer, std::int32_t hexRow, std::int32_t send,
                              const QList<QByteArray>& bodies) {
  QList<std::int32_t> lengths;
  QByteArray tail;
  for (const QByteArray& body : bodies) {
    lengths << std::int32_t(body.size());
    tail += body;
  }
  return SaveDatHeader(buffer, hexRow, send, lengths) + tail;
}
