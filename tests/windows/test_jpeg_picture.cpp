/*
 * Checks DecodeJpeg against three kinds of input: the logo file, a picture encoded here with
 * libjpeg, and damaged bytes. The first two must give the right size, pixel format and colours
 * within a tolerance, since JPEG is lossy; damaged bytes must give a null image. The helpers build
 * the input in memory, so the logo is the one file read.
 */
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <jpeglib.h>

#include "toolkit/JpegPicture.h"
#include "windows/LogoProbes.h"

namespace {
// A file that cannot be opened gives an empty array, so the tests that need the logo check for
// that first.
QByteArray LogoBytes() {
  QFile file(QStringLiteral(LOGO_FILE));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A colour JPEG made with libjpeg's encoder: left half red, right half blue.
QByteArray RedBlueJpeg(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The standard handler ends the process on an encoder error, so no return value is checked
  // below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and also reset the quality, so this call stands between
  // the two.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row serves for the whole picture. With width 32, pixels 0 to 15 are red and 16 to 31 blue;
  // green stays 0.
  QByteArray row(width * 3, '\0');
  for (int x = 0; x < width; ++x) {
    const bool red = x < width / 2;
    row[3 * x] = static_cast<char>(red ? 255 : 0);
    row[3 * x + 2] = static_cast<char>(red ? 0 : 255);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = reinterpret_cast<JSAMPROW>(row.data());
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  // Finishing flushes the last bytes and sets buffer and size, so both are read after it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  // jpeg_mem_dest allocated the buffer with malloc and leaves freeing it to the caller; out holds
  // its own copy.
  std::free(buffer);
  return out;
}

// The same seed gives the same bytes in each run, so a failure can be repeated.
QByteArray RandomBytes(int count, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray out(count, '\0');
  for (char& c : out) c = static_cast<char>(random.bounded(256));
  return out;
}
}  // namespace

class TestJpegPicture : public QObject {
  Q_OBJECT
 private slots:
  void logoDecodesAsDrawn();
  void colourPictureDecodesToRgb();
  void brokenDataGivesNullImage_data();
  void brokenDataGivesNullImage();
  void everyTruncationOfTheLogoIsRefused();
};

void TestJpegPicture::logoDecodesAsDrawn() {
  const QByteArray bytes = LogoBytes();
  QVERIFY(!bytes.isEmpty());
  const QImage image = DecodeJpeg(bytes);
  QCOMPARE(image.size(), QSize(LogoSize, LogoSize));
  QCOMPARE(image.format(), QImage::Format_Grayscale8);
  for (const LogoProbe& probe : LogoProbes) {
    // Grayscale8 has one byte per pixel, so x indexes the scan line directly.
    const int grey = image.constScanLine(probe.y)[probe.x];
    QVERIFY2(qAbs(grey - probe.grey) <= 8,
             qPrintable(QStringLiteral("pixel %1,%2 is %3, drawn %4").arg(probe.x).arg(probe.y).arg(grey).arg(probe.grey)));
  }
}

void TestJpegPicture::colourPictureDecodesToRgb() {
  const QImage image = DecodeJpeg(RedBlueJpeg(32, 16));
  QCOMPARE(image.size(), QSize(32, 16));
  QCOMPARE(image.format(), QImage::Format_RGB888);
  const auto near = [](QRgb pixel, int r, int g, int b) {
    return qAbs(qRed(pixel) - r) <= 24 && qAbs(qGreen(pixel) - g) <= 24 && qAbs(qBlue(pixel) - b) <= 24;
  };
  // Both probes lie well away from the edge at x = 16, where compression may blend the two
  // colours.
  QVERIFY(near(image.pixel(4, 8), 255, 0, 0));
  QVERIFY(near(image.pixel(27, 8), 0, 0, 255));
}

void TestJpegPicture::brokenDataGivesNullImage_data() {
  QTest::addColumn<QByteArray>("bytes");
  const QByteArray logo = LogoBytes();
  QTest::newRow("empty") << QByteArray();
  // The explicit length makes the array exactly these two bytes.
  QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
  QTest::newRow("header cut short") << logo.left(100);
  QTest::newRow("half the file") << logo.left(logo.size() / 2);
  QTest::newRow("random bytes") << RandomBytes(4096, 1);
  QTest::newRow("start marker, then random bytes") << QByteArray("\xFF\xD8", 2) + RandomBytes(4096, 2);
  QTest::newRow("text") << QByteArray("not a picture at all");
}

void TestJpegPicture::brokenDataGivesNullImage() {
  QFETCH(QByteArray, bytes);
  QVERIFY(DecodeJpeg(bytes).isNull());
}

// Each cut ends libjpeg at another place: header, tables, or scan data.
void TestJpegPicture::everyTruncationOfTheLogoIsRefused() {
  const QByteArray logo = LogoBytes();
  QVERIFY(!logo.isEmpty());
  // The steps cut at 0, 37, 74 and so on; the cut after the loop lacks just the last two bytes.
  for (qsizetype length = 0; length < logo.size(); length += 37)
    QVERIFY2(DecodeJpeg(logo.left(length)).isNull(), qPrintable(QStringLiteral("cut at %1").arg(length)));
  QVERIFY(DecodeJpeg(logo.left(logo.size() - 2)).isNull());
  // The whole file must still decode, or the refusals above would prove nothing.
  QVERIFY(!DecodeJpeg(logo).isNull());
}

// QImage needs no GUI application, so a core application is enough here.
QTEST_GUILESS_MAIN(TestJpegPicture)
#include "test_jpeg_picture.moc"
