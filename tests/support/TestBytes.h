// Byte blocks the tests send, store and compare.
#pragma once

#include <QByteArray>

#include <initializer_list>

namespace test_bytes {

// Every byte value, in a sequence whose period lines up with no block, packet
// or ring size, so a byte lost, doubled or moved shows in a comparison.
inline QByteArray Pattern(int size, int seed = 0) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return bytes;
}

// Letters only, for paths that carry text.
inline QByteArray LetterPattern(int size, int seed = 0) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (i + seed + i / 26) % 26);
  return bytes;
}

inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

}  // namespace test_bytes
