// Receive-log contents that load the views in different ways, for tests and
// benchmarks alike:
//   random   uniformly random bytes (zero bytes, a line feed every 256 bytes)
//   lines80  lines of 78 printable characters and CR LF
//   ok       "OK" CR LF lines
//   lf       line feeds only
//   cr       carriage returns only
//   lines    printable lines of 20 to 100 characters and CR LF
#pragma once

#include <QByteArray>

#include <random>
#include <string_view>

inline constexpr const char* LogContentKinds[] = {"random", "lines80", "ok", "lf", "cr"};

inline QByteArray LogContent(std::string_view kind, qsizetype size, unsigned seed = 1) {
  QByteArray out;
  out.reserve(size + 100);
  std::mt19937 random(seed);
  if (kind == "lf" || kind == "cr") {
    out.fill(kind == "lf" ? '\n' : '\r', size);
  } else if (kind == "ok") {
    while (out.size() < size) out += "OK\r\n";
  } else if (kind == "lines80" || kind == "lines") {
    while (out.size() < size) {
      const int length = kind == "lines" ? 20 + int(random() % 81) : 78;
      for (int i = 0; i < length; ++i) out += char('!' + random() % 94);
      out += "\r\n";
    }
  } else {
    out.resize(size);
    for (qsizetype i = 0; i < size; ++i) out[i] = char(random() & 0xFF);
  }
  out.truncate(size);
  return out;
}
