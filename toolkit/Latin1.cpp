/*
 * Converts between 8-bit texts and QString, one byte for one UTF-16 unit.
 */
#include "toolkit/Latin1.h"

QString FromLatin1(const QByteArray& bytes) { return QString::fromLatin1(bytes.constData(), bytes.size()); }

QString FromLatin1(const char* bytes, qsizetype n) { return QString::fromLatin1(bytes, n); }

QByteArray ToLatin1(const QString& text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  const QChar* in = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = in[i].unicode();
    // A character beyond U+FFFF is two units in a QString and so becomes two question marks.
    out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return out;
}
