#include "toolkit/JpegPicture.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoder, which then gives up on the picture.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf escape;
};

[[noreturn]] void EscapeOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->escape, 1);
}

// Warnings (level -1) mean libjpeg is patching up damaged data, for example
// filling in the rest of a truncated file: such a picture counts as broken.
void EscapeOnWarning(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0) EscapeOnError(cinfo);
}

// Kept outside the function that calls setjmp, so its contents are still
// valid after the jump.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager err{};
  bool created = false;
};

// Refuses pictures whose pixels would need more memory than this, so a
// damaged header cannot ask for gigabytes.
constexpr std::size_t MaxPictureBytes = 256u * 1024u * 1024u;

// Holds no objects with destructors, so jumping out of libjpeg into it is safe;
// the picture goes to *image, which lives in the caller.
bool Decode(Decoder* d, const QByteArray* bytes, QImage* image) {
  if (setjmp(d->err.escape)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(bytes->constData()),
               static_cast<unsigned long>(bytes->size()));
  if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  const bool grey = d->cinfo.jpeg_color_space == JCS_GRAYSCALE;
  d->cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d->cinfo);
  const std::size_t width = d->cinfo.output_width;
  const std::size_t height = d->cinfo.output_height;
  const std::size_t components = static_cast<std::size_t>(d->cinfo.output_components);
  if (components != (grey ? 1u : 3u) || width * height * components > MaxPictureBytes) return false;
  *image = QImage(static_cast<int>(width), static_cast<int>(height),
                  grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (image->isNull()) return false;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW row = image->scanLine(static_cast<int>(d->cinfo.output_scanline));
    jpeg_read_scanlines(&d->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& jpegBytes) {
  if (jpegBytes.isEmpty()) return {};
  Decoder decoder;
  decoder.cinfo.err = jpeg_std_error(&decoder.err.pub);
  decoder.err.pub.error_exit = EscapeOnError;
  decoder.err.pub.emit_message = EscapeOnWarning;
  QImage image;
  const bool decoded = Decode(&decoder, &jpegBytes, &image);
  if (decoder.created) jpeg_destroy_decompress(&decoder.cinfo);
  return decoded ? image : QImage();
}
