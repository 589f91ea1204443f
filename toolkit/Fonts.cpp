/*
 * Picks an installed family for a requested name, trying a fixed list of replacements looked up by
 * the lower-cased name, and builds a font of the given pixel height from it.
 */
#include "toolkit/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QStringList StandIns(const QString& family) {
  const QString f = family.toLower();
  if (f == u"courier new" || f == u"courier")
    return {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")};
  if (f == u"tahoma" || f == u"ms sans serif" || f == u"arial" || f == u"microsoft sans serif")
    return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
  if (f == u"times new roman")
    return {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")};
  return {};
}

}  // namespace

QString ResolveFamily(const QString& family) {
  if (QFontDatabase::hasFamily(family)) return family;
  const QStringList standIns = StandIns(family);
  for (const QString& s : standIns)
    if (QFontDatabase::hasFamily(s)) return s;
  // Generic names are resolved by the font configuration itself.
  return standIns.isEmpty() ? family : standIns.last();
}

QFont UiFont(const QString& family, int pixelSize) {
  QFont font(ResolveFamily(family));
  const QString f = family.toLower();
  // The hint goes by the requested name, not the resolved one, so Courier New shown in Liberation
  // Mono still asks for a monospace fallback.
  if (f == u"courier new" || f == u"courier") font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixelSize);
  return font;
}

QFont ViewFont() { return UiFont(QStringLiteral("Courier New"), 13); }
