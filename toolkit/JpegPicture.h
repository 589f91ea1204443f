// Decodes a JPEG picture held in memory with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>

// Greyscale pictures come back as Format_Grayscale8, all others as
// Format_RGB888. Data that libjpeg cannot decode cleanly (empty, truncated,
// damaged, or a colour space it cannot turn into RGB) gives a null image;
// it never ends the program.
QImage DecodeJpeg(const QByteArray& jpegBytes);
