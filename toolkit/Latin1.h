// Texts of the program are 8-bit: one byte is one character, 0x00-0xFF both
// ways. These two functions are the only crossing between bytes and QString.
#pragma once

#include <QByteArray>
#include <QString>

QString FromLatin1(const QByteArray& bytes);
QString FromLatin1(const char* bytes, qsizetype n);
// Characters beyond U+00FF become '?'.
QByteArray ToLatin1(const QString& text);
