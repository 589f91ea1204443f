// Fonts by the names the windows were designed with. Where a family is not
// installed, a metric-compatible one stands in so that layouts keep their size.
#pragma once

#include <QFont>
#include <QString>

// The installed family for a design name: the family itself when present,
// else its stand-in (Courier New -> Liberation Mono -> monospace; Tahoma and
// MS Sans Serif -> Liberation Sans -> DejaVu Sans -> sans-serif).
QString ResolveFamily(const QString& family);

// A font of the resolved family with its height set in pixels.
QFont UiFont(const QString& family, int pixelSize);

// The text views' font: Courier New, 13 pixels.
QFont ViewFont();
