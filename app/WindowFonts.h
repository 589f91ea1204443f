// The font of the setup and About windows: "MS Sans Serif" where it is
// installed, otherwise the nearest sans serif faces a Linux desktop has.
#pragma once

#include <QFont>
#include <QStringList>

inline QFont MsSansSerifFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixelSize);
  return font;
}
